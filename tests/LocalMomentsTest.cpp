// Local moments derived from a few conversions: every send time of a list gets exactly the moment that its
// own C run-time conversion gives, across daylight-saving changes, midnight and the year's end, for lists
// in order at any spacing and for lists that jump about, while a list in order costs a conversion only
// every few hours of send times and where the offset changes.
#include "task/LocalMoments.h"

#include "fw/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// The zones of the send-time tests, with their rules in the TZ text itself.
const char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
const char kLordHowe[] = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"; // half an hour of daylight saving
const char kTaipei[] = "CST-8";

// Every moment of the list against its own conversion; the first mismatch is reported.
void ExpectEveryMomentConverted(const std::vector<FwTime64>& times, CLocalMoments& moments)
{
    for (size_t i = 0; i < times.size(); ++i)
    {
        const std::int64_t nExpected = CLocalMoments::Convert(times[i]);
        const std::int64_t nMoment = moments.MomentOf(times[i]);
        if (nMoment != nExpected)
        {
            ADD_FAILURE() << "send time " << times[i] << " (index " << i << "): moment " << nMoment
                          << ", its conversion " << nExpected;
            return;
        }
    }
}

struct RunCase
{
    const char* pszName;
    const char* pszZone;
    int nYear, nMonth, nDay, nHour, nMinute; // local time of the first send time
    int nCount;
    FwTime64 nStep;
    int nMostConversions; // a list in order converts this many times at most
};

void PrintTo(const RunCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class LocalMomentRuns : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(LocalMomentRuns, EveryMomentIsItsConversion)
{
    const RunCase& c = GetParam();
    CTimeZone zone(c.pszZone);
    const FwTime64 tStart = LocalSeconds(c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute, 0);
    std::vector<FwTime64> times;
    for (int i = 0; i < c.nCount; ++i)
        times.push_back(tStart + i * c.nStep);
    CLocalMoments moments;
    ExpectEveryMomentConverted(times, moments);
    EXPECT_LE(moments.GetConversionCount(), c.nMostConversions);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalMomentRuns,
    ::testing::Values(
        // 01:00 to 02:00 comes twice, second by second and at odd spacings.
        RunCase{"NewYorkFallBackEverySecond", kNewYork, 2024, 11, 3, 0, 0, 4 * 3600, 1, 40},
        RunCase{"NewYorkFallBackEverySevenSeconds", kNewYork, 2024, 11, 3, 0, 0, 2000, 7, 40},
        // 02:00 to 03:00 never comes.
        RunCase{"NewYorkSpringForwardEverySecond", kNewYork, 2024, 3, 10, 0, 30, 3 * 3600, 1, 40},
        RunCase{"NewYorkSpringForwardEveryFiveMinutes", kNewYork, 2024, 3, 10, 0, 30, 40, 300, 40},
        // 01:30 to 02:00 comes twice; in October 02:00 to 02:30 never comes.
        RunCase{"LordHoweHalfHourBackEverySecond", kLordHowe, 2024, 4, 7, 0, 0, 4 * 3600, 1, 40},
        RunCase{"LordHoweHalfHourForwardEverySecond", kLordHowe, 2024, 10, 6, 0, 0, 4 * 3600, 1, 40},
        // Midnight and the year's end in a zone without daylight saving.
        RunCase{"WithoutDaylightSavingAcrossTheYear", kTaipei, 2024, 12, 31, 23, 0, 2 * 3600, 1, 5},
        RunCase{"WithoutDaylightSavingEveryHalfMinute", kTaipei, 2024, 3, 5, 23, 40, 6000, 30, 15},
        // A year hour by hour: both changes found, nothing converted per send time.
        RunCase{"NewYorkAYearHourByHour", kNewYork, 2024, 1, 1, 0, 0, 366 * 24, 3600, 1500},
        // Far apart: each send time beyond the look-ahead is converted, and that is all.
        RunCase{"NewYorkDayByDay", kNewYork, 2024, 1, 1, 9, 30, 400, 86400, 400}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.pszName); });

// Lists that go back and forth, jump by years, cross 1970 and hold times without any local time.
TEST(LocalMoments, ListsOutOfOrderGetEachTimesOwnMoment)
{
    CTimeZone zone(kNewYork);
    const FwTime64 tFallBack = LocalSeconds(2024, 11, 3, 0, 30, 0);
    std::vector<FwTime64> times;
    for (int i = 0; i < 200; ++i)
        times.push_back(tFallBack + (i % 2 == 0 ? i * 60 : 7200 - i * 30));
    const FwTime64 kMax = std::numeric_limits<FwTime64>::max();
    const FwTime64 kMin = std::numeric_limits<FwTime64>::min();
    const std::vector<FwTime64> jumps = {0,
                                         -1,
                                         -86400 * 400,
                                         86399,
                                         tFallBack + 10 * 366 * 86400,
                                         tFallBack,
                                         kMax,
                                         kMax - 5,
                                         kMin,
                                         tFallBack + 3600,
                                         kMax / 2,
                                         tFallBack + 3601,
                                         4102444800,
                                         32503680000,
                                         32503680000 + 3600};
    for (FwTime64 t : jumps)
        times.push_back(t);
    CLocalMoments moments;
    ExpectEveryMomentConverted(times, moments);
}

// A send time without a local calendar time, before or after ones that have one.
TEST(LocalMoments, ATimeWithoutLocalTimeHasNone)
{
    CTimeZone zone(kTaipei);
    CLocalMoments moments;
    EXPECT_EQ(CLocalMoments::kNoLocalTime, moments.MomentOf(std::numeric_limits<FwTime64>::max()));
    EXPECT_EQ(20240305LL * CLocalMoments::kMomentsPerDay + 93000,
              moments.MomentOf(LocalSeconds(2024, 3, 5, 9, 30, 0)));
    EXPECT_EQ(CLocalMoments::kNoLocalTime, moments.MomentOf(std::numeric_limits<FwTime64>::max() - 1));
    EXPECT_EQ(CLocalMoments::Convert(std::numeric_limits<FwTime64>::min()),
              moments.MomentOf(std::numeric_limits<FwTime64>::min()));
}

// With the zone's leap seconds (a zone file that counts them, where installed), 23:59:60 comes once and
// the seconds after it keep their own moments.
TEST(LocalMoments, ALeapSecondKeepsItsOwnMoment)
{
    CTimeZone zone("right/UTC");
    const FwTime64 tBefore = 1483228800 + 26 - 30; // 30 s before the leap second of 2016-12-31, counted
    struct tm local = {};
    if (!FwLocalTime(tBefore + 30, &local) || local.tm_sec != 60)
        GTEST_SKIP() << "the C run-time counts no leap seconds here";
    std::vector<FwTime64> times;
    for (int i = 0; i < 90; ++i)
        times.push_back(tBefore + i);
    CLocalMoments moments;
    ExpectEveryMomentConverted(times, moments);
}
} // namespace
