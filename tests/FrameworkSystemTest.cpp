// GUID texts and the clock of the framework.
#include "fw/Clock.h"
#include "fw/Guid.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

TEST(GuidText, RandomVersionFourLowerCaseThirtySixCharactersWithoutBraces)
{
    constexpr int kCount = 20000;
    std::set<std::string> seen;
    for (int i = 0; i < kCount; ++i)
    {
        CString s;
        ASSERT_TRUE(FwCreateGuidText(s));
        std::string t = Str(s);
        // Asserted first, because the checks below index up to position 19 and rely on the full
        // length.
        ASSERT_EQ(36u, t.size()) << t;
        for (size_t k = 0; k < t.size(); ++k)
        {
            // The dashes split the text into groups of 8, 4, 4, 4 and 12 digits, so positions 14
            // and 19 open the third and fourth groups.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                ASSERT_EQ('-', t[k]) << t;
            else
                ASSERT_TRUE((t[k] >= '0' && t[k] <= '9') || (t[k] >= 'a' && t[k] <= 'f')) << t;
        }
        ASSERT_EQ('4', t[14]) << t;                                         // version 4: random
        ASSERT_NE(std::string::npos, std::string("89ab").find(t[19])) << t; // the standard variant
        seen.insert(t);
    }
    // A repeated text would leave the set smaller than the number of calls.
    EXPECT_EQ(static_cast<size_t>(kCount), seen.size());
}

TEST(GuidText, TheTextGivesTheGuidsBytesInOrder)
{
    // The first three fields are written as numbers, highest digit first, and the last eight bytes
    // in the order they are stored.
    GUID guid = {0x0123abcdu, 0x4567u, 0x89efu, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
    RPC_CSTR pText = nullptr;
    ASSERT_EQ(RPC_S_OK, UuidToStringA(&guid, &pText));
    EXPECT_STREQ("0123abcd-4567-89ef-fedc-ba9876543210", reinterpret_cast<const char*>(pText));
    // The text was allocated by the RPC runtime and must go back through its own function, after
    // the last read.
    RpcStringFreeA(&pText);
}

TEST(Clock, TheTestSeamReplacesTheClockAndGivesItBack)
{
    {
        CTestClock clock(1234567890);
        EXPECT_EQ(1234567890, FwGetCurrentTime());
        clock.Advance(30);
        EXPECT_EQ(1234567920, FwGetCurrentTime());
    }
    // The bound lies far above the test clock's 1234567920, so passing it shows that the end of
    // the block restored the real clock.
    EXPECT_GT(FwGetCurrentTime(), 1700000000);
}

TEST(Clock, LocalConversionsRoundTripInTheTestZone)
{
    FwTime64 t = LocalSeconds(2024, 3, 5, 9, 30, 0);
    // Dates and times are packed as decimal digits: 2024 * 10000 + 3 * 100 + 5, and 9 * 10000 + 30
    // * 100 + 0 = 93000.
    EXPECT_EQ(20240305, LocalDate(t));
    EXPECT_EQ(93000, LocalTimeOfDay(t));
    struct tm calendar = {};
    ASSERT_TRUE(FwLocalTime(t, &calendar));
    EXPECT_EQ("2024-03-05 09:30:00", Str(FwFormatTime("%Y-%m-%d %H:%M:%S", calendar)));
    EXPECT_EQ(1709602200, t); // 01:30 UTC: the test zone is UTC+8
    // A day past the end of the month is carried into the next.
    EXPECT_EQ(LocalSeconds(2024, 3, 2, 9, 0, 0), LocalSeconds(2024, 2, 31, 9, 0, 0));
}
