// Local moments derived from a few conversions: every send time of a list gets exactly the moment that its
// own C run-time conversion gives, across daylight-saving changes, midnight and the year's end, for lists
// in order at any spacing and for lists that jump about, while a list in order costs a conversion only
// every few hours of send times and where the offset changes.
#include "task/LocalMoments.h"

#include "fw/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The fewest C run-time conversions a list in order can cost: each run of one offset needs a second of
// its own converted, and a conversion vouches for the offset of no more than the look-ahead's seconds from
// the send time it serves first. A count that misses conversions falls below it.
int LeastConversions(const std::vector<FwTime64>& times)
{
    int nLeast = 0;
    FwTime64 tVouched = 0;
    std::int64_t nOffset = 0;
    for (size_t i = 0; i < times.size(); ++i)
    {
        struct tm local = {};
        const std::int64_t nThis =
            FwLocalTime(times[i], &local) ? CLocalMoments::CalendarSeconds(local) - times[i] : 0;
        if (i == 0 || times[i] > tVouched || nThis != nOffset)
        {
            ++nLeast;
            tVouched = times[i] + CLocalMoments::kLookAhead;
        }
        nOffset = nThis;
    }
    return nLeast;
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
    EXPECT_GE(moments.GetConversionCount(), LeastConversions(times));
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
                                         32503680000 + 3600,
                                         -70000000000, // the third century before the year 0
                                         -70000000000 + 86400};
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

// The span form against each time's own conversion: a table of zones and spans, each span filled whole and
// again in pieces by one reader (as a schedule fills the slices that each call finds new).
struct SpanCase
{
    const char* pszName;
    const char* pszZone;
    int nYear, nMonth, nDay, nHour, nMinute; // local time of the first send time
    int nCount;
    FwTime64 nStep;
    int nRepeat;      // each send time this many times in a row
    bool bBackwards;  // the span from its last send time to its first
    int nNoTimeEvery; // every so many entries, one that stands for no send time (0: none)
};

void PrintTo(const SpanCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

std::vector<FwTime64> SpanTimes(const SpanCase& c)
{
    const FwTime64 tStart = LocalSeconds(c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute, 0);
    std::vector<FwTime64> times;
    for (int i = 0; i < c.nCount; ++i)
    {
        const FwTime64 t = tStart + (c.bBackwards ? c.nCount - 1 - i : i) * c.nStep;
        for (int k = 0; k < c.nRepeat; ++k)
            times.push_back(t);
        if (c.nNoTimeEvery > 0 && i % c.nNoTimeEvery == c.nNoTimeEvery - 1)
            times.push_back(CLocalMoments::kNoSendTime);
    }
    return times;
}

// The moments that Fill gives, piece by piece, against each time's own conversion; the first mismatch is
// reported.
void ExpectFilledAsConverted(const std::vector<FwTime64>& times, size_t nPiece)
{
    CLocalMoments reader;
    std::vector<std::int64_t> moments(times.size(), 0);
    for (size_t nFrom = 0; nFrom < times.size(); nFrom += nPiece)
    {
        const size_t nCount = std::min(nPiece, times.size() - nFrom);
        reader.Fill(times.data() + nFrom, moments.data() + nFrom, static_cast<INT_PTR>(nCount));
    }
    for (size_t i = 0; i < times.size(); ++i)
    {
        const std::int64_t nExpected = CLocalMoments::Convert(times[i]);
        if (moments[i] != nExpected)
        {
            ADD_FAILURE() << "pieces of " << nPiece << ": send time " << times[i] << " (index " << i
                          << "): moment " << moments[i] << ", its conversion " << nExpected;
            return;
        }
    }
}

class LocalMomentSpans : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(LocalMomentSpans, EveryMomentIsItsConversion)
{
    const SpanCase& c = GetParam();
    CTimeZone zone(c.pszZone);
    const std::vector<FwTime64> times = SpanTimes(c);
    for (size_t nPiece : {times.size(), size_t{1}, size_t{7}, size_t{1000}})
        ExpectFilledAsConverted(times, nPiece);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalMomentSpans,
    ::testing::Values(
        SpanCase{"NewYorkFallBackEverySecond", kNewYork, 2024, 11, 3, 0, 0, 4 * 3600, 1, 1, false, 0},
        SpanCase{"NewYorkFallBackBackwards", kNewYork, 2024, 11, 3, 0, 0, 4 * 3600, 1, 1, true, 0},
        SpanCase{"NewYorkSpringForwardEachTwiceEverySevenSeconds", kNewYork, 2024, 3, 10, 0, 30, 2000, 7, 2,
                 false, 0},
        SpanCase{"NewYorkSpringForwardWithoutTimes", kNewYork, 2024, 3, 10, 1, 0, 3 * 3600, 1, 1, false, 997},
        SpanCase{"LordHoweHalfHourBackEverySecond", kLordHowe, 2024, 4, 7, 0, 0, 4 * 3600, 1, 1, false, 0},
        SpanCase{"LordHoweHalfHourForwardBackwards", kLordHowe, 2024, 10, 6, 0, 0, 4 * 3600, 1, 1, true, 0},
        SpanCase{"LordHoweEveryThirteenSecondsWithoutTimes", kLordHowe, 2024, 10, 6, 0, 0, 1500, 13, 1, false,
                 50},
        SpanCase{"WithoutDaylightSavingAcrossTheYear", kTaipei, 2024, 12, 31, 23, 0, 2 * 3600, 1, 1, false,
                 0},
        SpanCase{"WithoutDaylightSavingAcross1970", kTaipei, 1970, 1, 1, 7, 0, 2 * 3600, 1, 3, false, 0},
        SpanCase{"NewYorkBefore1970Backwards", kNewYork, 1969, 12, 31, 18, 0, 2 * 3600, 1, 1, true, 0},
        SpanCase{"NewYorkAYearHourByHour", kNewYork, 2024, 1, 1, 0, 0, 366 * 24, 3600, 1, false, 0},
        SpanCase{"NewYorkDayByDayBackwards", kNewYork, 2024, 1, 1, 9, 30, 400, 86400, 1, true, 0},
        SpanCase{"NewYorkOnlyEqualTimes", kNewYork, 2024, 11, 3, 1, 30, 1, 0, 500, false, 0}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.pszName); });

// Times that jump about: far apart, before 1970, at the ends of the range and without local time, mixed
// with entries that stand for no send time.
TEST(LocalMoments, FillOfTimesThatJumpAboutGivesEachTimesOwnMoment)
{
    CTimeZone zone(kNewYork);
    const FwTime64 tFallBack = LocalSeconds(2024, 11, 3, 0, 30, 0);
    const FwTime64 kMax = std::numeric_limits<FwTime64>::max();
    const FwTime64 kMin = std::numeric_limits<FwTime64>::min();
    std::vector<FwTime64> times = {CLocalMoments::kNoSendTime,
                                   tFallBack,
                                   CLocalMoments::kNoSendTime,
                                   tFallBack + 1,
                                   0,
                                   -1,
                                   -86400 * 400,
                                   kMax - 5,
                                   kMin,
                                   kMin,
                                   tFallBack + 3600,
                                   tFallBack + 3599,
                                   kMax / 2,
                                   32503680000,
                                   tFallBack + 7200,
                                   tFallBack + 10 * 366 * 86400};
    for (int i = 0; i < 100; ++i)
        times.push_back(tFallBack + (i % 2 == 0 ? i * 90 : 7200 - i * 45));
    for (size_t nPiece : {times.size(), size_t{1}, size_t{3}})
        ExpectFilledAsConverted(times, nPiece);
    EXPECT_EQ(CLocalMoments::kNoLocalTime, CLocalMoments::Convert(CLocalMoments::kNoSendTime));
}

// With the zone's leap seconds, where installed, the span form keeps 23:59:60 and the seconds around it.
TEST(LocalMoments, FillKeepsALeapSecondsOwnMoment)
{
    CTimeZone zone("right/UTC");
    const FwTime64 tBefore = 1483228800 + 26 - 30;
    struct tm local = {};
    if (!FwLocalTime(tBefore + 30, &local) || local.tm_sec != 60)
        GTEST_SKIP() << "the C run-time counts no leap seconds here";
    std::vector<FwTime64> times;
    for (int i = 0; i < 90; ++i)
        times.push_back(tBefore + i);
    times.push_back(tBefore + 30); // the leap second again, and after the run that follows it
    times.push_back(tBefore + 30);
    for (size_t nPiece : {times.size(), size_t{1}, size_t{4}})
        ExpectFilledAsConverted(times, nPiece);
}

// A short span in order costs one conversion and one look-ahead, also when the look-ahead finds the
// offset changed beyond the span's last time (that time's own conversion then spares the bisection); a
// span that reaches past the change has it searched for within the span alone.
TEST(LocalMoments, FillOfAShortSpanSearchesNoFurtherThanItsLastTime)
{
    CTimeZone zone(kNewYork);
    struct ShortSpan
    {
        FwTime64 tStart; // 100 send times a second apart from here
        int nMostConversions;
    };
    const FwTime64 tFallBack = LocalSeconds(2024, 11, 3, 0, 0, 0) + 2 * 3600; // 01:00 EST, the second time
    const ShortSpan spans[] = {
        {LocalSeconds(2024, 3, 5, 9, 30, 0), 2}, {tFallBack - 3 * 3600, 3}, {tFallBack - 60, 12}};
    for (const ShortSpan& span : spans)
    {
        std::vector<FwTime64> times;
        for (int i = 0; i < 100; ++i)
            times.push_back(span.tStart + i);
        std::vector<std::int64_t> moments(times.size());
        CLocalMoments reader;
        reader.Fill(times.data(), moments.data(), static_cast<INT_PTR>(times.size()));
        EXPECT_LE(reader.GetConversionCount(), span.nMostConversions) << span.tStart;
        EXPECT_GE(reader.GetConversionCount(), LeastConversions(times)) << span.tStart;
        for (size_t i = 0; i < times.size(); ++i)
            ASSERT_EQ(CLocalMoments::Convert(times[i]), moments[i]) << times[i];
    }
}
} // namespace
