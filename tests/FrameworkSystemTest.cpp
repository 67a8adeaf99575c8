// GUID texts and the clock of the framework.
#include "fw/Clock.h"
#include "fw/Guid.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

TEST(GuidText, LowerCaseThirtySixCharactersWithoutBraces)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        CString s;
        ASSERT_TRUE(FwCreateGuidText(s));
        std::string t = Str(s);
        ASSERT_EQ(36u, t.size()) << t;
        for (size_t k = 0; k < t.size(); ++k)
        {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ('-', t[k]) << t;
            else
                EXPECT_TRUE((t[k] >= '0' && t[k] <= '9') || (t[k] >= 'a' && t[k] <= 'f')) << t;
        }
        seen.insert(t);
    }
    EXPECT_EQ(50u, seen.size());
}

TEST(Clock, TheTestSeamReplacesTheClockAndGivesItBack)
{
    {
        CTestClock clock(1234567890);
        EXPECT_EQ(1234567890, FwGetCurrentTime());
        clock.Advance(30);
        EXPECT_EQ(1234567920, FwGetCurrentTime());
    }
    EXPECT_GT(FwGetCurrentTime(), 1700000000);
}

TEST(Clock, LocalConversionsRoundTripInTheTestZone)
{
    FwTime64 t = LocalSeconds(2024, 3, 5, 9, 30, 0);
    EXPECT_EQ(20240305, LocalDate(t));
    EXPECT_EQ(93000, LocalTimeOfDay(t));
    struct tm calendar = {};
    ASSERT_TRUE(FwLocalTime(t, &calendar));
    EXPECT_EQ("2024-03-05 09:30:00", Str(FwFormatTime("%Y-%m-%d %H:%M:%S", calendar)));
    EXPECT_EQ(1709602200, t); // 01:30 UTC: the test zone is UTC+8
    // A day past the end of the month is carried into the next.
    EXPECT_EQ(LocalSeconds(2024, 3, 2, 9, 0, 0), LocalSeconds(2024, 2, 31, 9, 0, 0));
}
