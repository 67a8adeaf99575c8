// The send schedule on its own: slices with volumes, send times and batch ids, no task and no host. What is
// kept beside the list (the local moments, their order, the earliest bound) must describe the list after
// every operation, and every answer must equal that of the plain due test: the slice's local date and time
// of day, read as one moment, at or before the pair asked for.
#include "task/SendSchedule.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
FwTime64 T()
{
    return LocalSeconds(2024, 3, 5, 9, 30, 0);
}

struct Plain
{
    int nVol;
    FwTime64 tSend;
    std::string strBatch;
    bool operator==(const Plain& o) const
    {
        return nVol == o.nVol && tSend == o.tSend && strBatch == o.strBatch;
    }
};

void PrintTo(const Plain& p, std::ostream* pOut)
{
    *pOut << p.nVol << "@" << p.tSend - T() << "/" << p.strBatch;
}

CZiridiOrder* NewSlice(const Plain& p)
{
    CZiridiOrder* pOrder = new CZiridiOrder;
    pOrder->m_nOrderVol = p.nVol;
    pOrder->m_tSendTime = p.tSend;
    pOrder->m_strBatchID = p.strBatch.c_str();
    return pOrder;
}

std::vector<Plain> Values(const CZiridiOrderArray& arr)
{
    std::vector<Plain> values;
    for (INT_PTR i = 0; i < arr.GetSize(); ++i)
        values.push_back({arr[i]->m_nOrderVol, arr[i]->m_tSendTime, arr[i]->m_strBatchID.GetString()});
    return values;
}

// One whole hand-out: the due slices taken out, their values, the hand-out finished.
std::vector<Plain> TakeDue(CSendSchedule& schedule, FwTime64 tMoment)
{
    CZiridiOrderArray batch;
    SentCounters counters = {0, 0};
    const INT_PTR nMark = schedule.TakeDue(LocalDate(tMoment), LocalTimeOfDay(tMoment), batch, counters);
    EXPECT_EQ(0, nMark);
    const std::vector<Plain> values = Values(batch);
    int nLots = 0;
    for (const Plain& p : values)
        nLots += p.nVol;
    EXPECT_EQ(static_cast<std::int32_t>(values.size()), counters.nCount);
    EXPECT_EQ(nLots, counters.nVolume);
    schedule.FinishHandOut(nMark);
    return values;
}

class SendSchedule : public ::testing::Test
{
protected:
    void Add(const std::vector<Plain>& slices)
    {
        for (const Plain& p : slices)
            ASSERT_TRUE(m_schedule.Append(NewSlice(p)));
    }
    std::vector<Plain> Pending() const { return Values(m_schedule.GetOrders()); }

    CSendSchedule m_schedule;
};

TEST_F(SendSchedule, TakesTheDueSlicesInListOrderAndKeepsTheRestInTheirs)
{
    Add({{3, T() + 60, "a"}, {1, T(), "a"}, {2, T() + 120, "b"}, {4, T() - 30, "b"}, {5, T() + 60, "a"}});
    EXPECT_EQ((std::vector<Plain>{{1, T(), "a"}, {4, T() - 30, "b"}}), TakeDue(m_schedule, T()));
    EXPECT_EQ((std::vector<Plain>{{3, T() + 60, "a"}, {2, T() + 120, "b"}, {5, T() + 60, "a"}}), Pending());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    // What was taken is gone: asked again at the same moment, nothing is due.
    EXPECT_TRUE(TakeDue(m_schedule, T()).empty());
    EXPECT_EQ((std::vector<Plain>{{3, T() + 60, "a"}, {5, T() + 60, "a"}}), TakeDue(m_schedule, T() + 60));
    EXPECT_EQ((std::vector<Plain>{{2, T() + 120, "b"}}), TakeDue(m_schedule, T() + 3600));
    EXPECT_TRUE(m_schedule.IsEmpty());
}

// A slice given another send time before any TakeDue saw it is judged by that time; room for no slices
// changes nothing.
TEST_F(SendSchedule, ASliceRetimedBeforeItsFirstDueTestIsJudgedByItsNewTime)
{
    m_schedule.Reserve(0, 0);
    Add({{1, T(), "a"}, {2, T(), "a"}});
    m_schedule.SetSendTime(1, T() - 60);
    m_schedule.Reserve(0, 100);
    EXPECT_EQ((std::vector<Plain>{{2, T() - 60, "a"}}), TakeDue(m_schedule, T() - 60));
    EXPECT_EQ((std::vector<Plain>{{1, T(), "a"}}), Pending());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_TRUE(m_schedule.KeptTextMatches());
}

TEST_F(SendSchedule, DueAtTheSecondAndOnlyWithBothDateAndTimeReached)
{
    Add({{1, T(), "a"}});
    EXPECT_TRUE(TakeDue(m_schedule, T() - 1).empty());
    // An earlier date is due whatever the time of day; a later date is not, even with an earlier time.
    CZiridiOrderArray batch;
    SentCounters counters = {0, 0};
    ASSERT_EQ(0, m_schedule.TakeDue(20240304, 235959, batch, counters));
    EXPECT_TRUE(batch.IsEmpty());
    ASSERT_EQ(0, m_schedule.TakeDue(20240306, 0, batch, counters));
    ASSERT_EQ(1, batch.GetSize());
    m_schedule.FinishHandOut(0);
}

// A hand-out made while another is in flight takes only what is pending, and each deletes its own slices
// (whatever became of the batch it gave), the inner one first.
TEST_F(SendSchedule, NestedHandOutsTakeOnlyPendingSlicesAndFinishInnermostFirst)
{
    Add({{1, T(), "a"}, {2, T() + 30, "a"}, {3, T() + 60, "a"}});
    CZiridiOrderArray outer, inner;
    SentCounters counters = {5, 50};
    const INT_PTR nOuter = m_schedule.TakeDue(LocalDate(T()), LocalTimeOfDay(T()), outer, counters);
    ASSERT_EQ(0, nOuter);
    EXPECT_EQ((std::vector<Plain>{{1, T(), "a"}}), Values(outer));
    EXPECT_EQ(6, counters.nCount);
    EXPECT_EQ(51, counters.nVolume);
    const INT_PTR nInner = m_schedule.TakeDue(LocalDate(T() + 30), LocalTimeOfDay(T() + 30), inner, counters);
    ASSERT_EQ(1, nInner);
    EXPECT_EQ((std::vector<Plain>{{2, T() + 30, "a"}}), Values(inner));
    EXPECT_EQ(7, counters.nCount);
    EXPECT_EQ(53, counters.nVolume);
    outer.SetAt(0, nullptr); // a host that changes the batch it was given
    // A mark that no hand-out gave deletes nothing.
    m_schedule.FinishHandOut(-1);
    m_schedule.FinishHandOut(3);
    EXPECT_EQ(2, inner[0]->m_nOrderVol);
    m_schedule.FinishHandOut(nInner);
    m_schedule.FinishHandOut(nOuter);
    EXPECT_EQ((std::vector<Plain>{{3, T() + 60, "a"}}), Pending());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
}

TEST_F(SendSchedule, CancelsOneBatchWithoutRegardToCaseOrAll)
{
    Add({{1, T(), "ab-c"}, {2, T() + 30, "xy"}, {3, T() + 60, "AB-C"}, {4, T() + 90, "xy"}});
    TakeDue(m_schedule, T() - 60); // the moments are kept from here on
    EXPECT_EQ(2, m_schedule.CancelBatch("Ab-C"));
    EXPECT_EQ((std::vector<Plain>{{2, T() + 30, "xy"}, {4, T() + 90, "xy"}}), Pending());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ(0, m_schedule.CancelBatch("none"));
    EXPECT_EQ((std::vector<Plain>{{2, T() + 30, "xy"}}), TakeDue(m_schedule, T() + 30));
    EXPECT_EQ(1, m_schedule.CancelBatch(CString()));
    EXPECT_TRUE(m_schedule.IsEmpty());
}

TEST_F(SendSchedule, RetimesTheMatchingSlicesOneIntervalApartFromTheStart)
{
    Add({{1, T(), "a"}, {2, T(), "b"}, {3, T(), "a"}});
    TakeDue(m_schedule, T() - 60);
    EXPECT_TRUE(m_schedule.Retime("A", T() + 100, 30));
    EXPECT_EQ((std::vector<Plain>{{1, T() + 100, "a"}, {2, T(), "b"}, {3, T() + 130, "a"}}), Pending());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_FALSE(m_schedule.Retime("none", T(), 30));
    EXPECT_EQ((std::vector<Plain>{{2, T(), "b"}}), TakeDue(m_schedule, T() + 99));
    // Held at the end of the time range instead of wrapping.
    EXPECT_TRUE(m_schedule.Retime(CString(), INT64_MAX - 10, 30));
    EXPECT_EQ((std::vector<Plain>{{1, INT64_MAX - 10, "a"}, {3, INT64_MAX, "a"}}), Pending());
    EXPECT_TRUE(TakeDue(m_schedule, T() + 999999999).empty()); // beyond any local time: never due
}

// Random operations against the plain due test: the kept moments never change an answer, and the kept
// progress items stay those of the pending slices.
TEST_F(SendSchedule, RandomOperationsAnswerAsThePlainDueTest)
{
    std::uint64_t nState = 0x5c4ed01eULL;
    auto next = [&](int n)
    {
        nState = nState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((nState >> 33) % static_cast<std::uint64_t>(n));
    };
    std::vector<Plain> plain;
    FwTime64 tNow = T();
    for (int nStep = 0; nStep < 4000; ++nStep)
    {
        SCOPED_TRACE("step " + std::to_string(nStep));
        const std::string strBatch(1, static_cast<char>('a' + next(3)));
        switch (next(6))
        {
        case 0:
        case 1:
        {
            const Plain p{next(9) + 1, tNow + next(7200) - 1800, strBatch};
            plain.push_back(p);
            ASSERT_TRUE(m_schedule.Append(NewSlice(p)));
            break;
        }
        case 2:
        {
            tNow += next(900) - 120;
            std::vector<Plain> due, kept;
            for (const Plain& p : plain)
                (LocalDate(p.tSend) < LocalDate(tNow) || (LocalDate(p.tSend) == LocalDate(tNow) &&
                                                          LocalTimeOfDay(p.tSend) <= LocalTimeOfDay(tNow))
                     ? due
                     : kept)
                    .push_back(p);
            ASSERT_EQ(due, TakeDue(m_schedule, tNow));
            plain.swap(kept);
            break;
        }
        case 3:
        {
            const CString strID = next(4) == 0 ? CString() : CString(strBatch.c_str());
            std::vector<Plain> kept;
            for (const Plain& p : plain)
                if (!strID.IsEmpty() && p.strBatch != strBatch)
                    kept.push_back(p);
            ASSERT_EQ(static_cast<INT_PTR>(plain.size() - kept.size()), m_schedule.CancelBatch(strID));
            plain.swap(kept);
            break;
        }
        case 4:
        {
            const FwTime64 nInterval = next(3) * 30 - 30;
            FwTime64 t = tNow + next(600);
            const FwTime64 tStart = t;
            bool bAny = false;
            for (Plain& p : plain)
                if (p.strBatch == strBatch)
                {
                    p.tSend = t;
                    t += nInterval;
                    bAny = true;
                }
            ASSERT_EQ(bAny, m_schedule.Retime(strBatch.c_str(), tStart, nInterval));
            break;
        }
        default:
            if (!plain.empty())
            {
                const size_t i = static_cast<size_t>(next(static_cast<int>(plain.size())));
                plain[i].tSend = tNow + next(3600) - 600;
                m_schedule.SetSendTime(static_cast<INT_PTR>(i), plain[i].tSend);
            }
            break;
        }
        ASSERT_EQ(plain, Pending());
        ASSERT_TRUE(m_schedule.KeptMomentsMatch());
        ASSERT_TRUE(m_schedule.KeptTextMatches());
    }
}
// The pending slices read in place (GetPending): no tidying, so the head stays where hand-outs moved it,
// and no record handed out; an empty entry reads as volume 0 without a send time.
std::vector<Plain> InPlace(const CSendSchedule& schedule)
{
    std::vector<Plain> values;
    for (INT_PTR i = 0; i < schedule.GetSize(); ++i)
    {
        const CZiridiOrder* pOrder = schedule.GetPending()[i];
        values.push_back(pOrder != nullptr ? Plain{pOrder->m_nOrderVol, pOrder->m_tSendTime,
                                                   pOrder->m_strBatchID.GetString()}
                                           : Plain{0, CLocalMoments::kNoSendTime, ""});
    }
    return values;
}

// The send times beside the slices (and the moments) through each operation that changes the list, with
// the head moved by a hand-out and an empty entry among the slices: the self-check and the answers of the
// plain due test hold after each.
TEST_F(SendSchedule, SendTimesBesideTheSlicesStayTrueThroughEveryOperation)
{
    const Plain kEmpty{0, CLocalMoments::kNoSendTime, ""};
    Add({{1, T(), "a"}, {2, T() + 30, "b"}, {3, T() + 60, "a"}, {4, T() + 90, "b"}, {5, T() + 120, "a"}});
    ASSERT_TRUE(m_schedule.Append(nullptr));
    Add({{6, T() + 150, "b"}});
    EXPECT_TRUE(TakeDue(m_schedule, T() - 60).empty());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());

    // From the head: the head moves past the first two.
    EXPECT_EQ((std::vector<Plain>{{1, T(), "a"}, {2, T() + 30, "b"}}), TakeDue(m_schedule, T() + 30));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    Add({{7, T() + 40, "a"}});
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ((std::vector<Plain>{{3, T() + 60, "a"},
                                  {4, T() + 90, "b"},
                                  {5, T() + 120, "a"},
                                  kEmpty,
                                  {6, T() + 150, "b"},
                                  {7, T() + 40, "a"}}),
              InPlace(m_schedule));

    // One slice retimed, then a hand-out from the middle and the end.
    m_schedule.SetSendTime(1, T() + 45);
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ((std::vector<Plain>{{4, T() + 45, "b"}, {7, T() + 40, "a"}}), TakeDue(m_schedule, T() + 45));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());

    EXPECT_TRUE(m_schedule.Retime("B", T() + 200, 10));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ(2, m_schedule.CancelBatch("a"));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ((std::vector<Plain>{kEmpty, {6, T() + 200, "b"}}), InPlace(m_schedule));
    Add({{8, T() + 210, "a"}, {9, T() + 100, "a"}});
    EXPECT_EQ((std::vector<Plain>{{6, T() + 200, "b"}, {9, T() + 100, "a"}}), TakeDue(m_schedule, T() + 200));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    // The empty entry is never due.
    EXPECT_EQ((std::vector<Plain>{{8, T() + 210, "a"}}), TakeDue(m_schedule, T() + 99999999));
    EXPECT_EQ((std::vector<Plain>{kEmpty}), InPlace(m_schedule));

    m_schedule.Clear();
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    Add({{10, T(), "a"}});
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ((std::vector<Plain>{{10, T(), "a"}}), TakeDue(m_schedule, T()));
    EXPECT_TRUE(m_schedule.IsEmpty());
}

// A send time written through GetOrders on a slice that no TakeDue has seen is the one the next TakeDue
// judges.
TEST_F(SendSchedule, ASendTimeWrittenThroughGetOrdersIsReadBackByTheNextTakeDue)
{
    Add({{1, T(), "a"}, {2, T() + 60, "a"}});
    EXPECT_TRUE(TakeDue(m_schedule, T() - 60).empty());
    Add({{3, T() + 600, "a"}});
    m_schedule.GetOrders()[2]->m_tSendTime = T() - 10;
    EXPECT_EQ((std::vector<Plain>{{1, T(), "a"}, {3, T() - 10, "a"}}), TakeDue(m_schedule, T()));
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
}

// The reader of new moments outlives a call only while kept moments share its assumption about the time
// zone: once the list is empty, slices appended after a change of zone get that zone's moments.
TEST_F(SendSchedule, NewSlicesAfterTheListEmptiedGetTheZoneOfTheirCall)
{
    const FwTime64 tFirst = T();
    Add({{1, tFirst, "a"}, {2, tFirst + 1, "a"}}); // the reader looks hours ahead in this zone
    EXPECT_EQ(2u, TakeDue(m_schedule, tFirst + 1).size());
    CTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    Add({{3, tFirst + 60, "a"}, {4, tFirst + 120, "a"}});
    EXPECT_TRUE(TakeDue(m_schedule, tFirst + 59).empty());
    EXPECT_TRUE(m_schedule.KeptMomentsMatch());
    EXPECT_EQ((std::vector<Plain>{{3, tFirst + 60, "a"}}), TakeDue(m_schedule, tFirst + 60));
}

// Slices appended a few at a time, each group judged by a call, across daylight-saving changes: the
// moments that the kept reader gives call after call are each time's own.
struct GroupCase
{
    const char* pszName;
    const char* pszZone;
    int nYear, nMonth, nDay, nHour; // local time of the first send time
    int nGroup;                     // slices appended before each call
    FwTime64 nStep;                 // seconds between send times
};

void PrintTo(const GroupCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class SendScheduleGroups : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(SendScheduleGroups, EachCallJudgesItsNewSlicesByTheirOwnMoments)
{
    const GroupCase& c = GetParam();
    CTimeZone zone(c.pszZone);
    CSendSchedule schedule;
    const FwTime64 tStart = LocalSeconds(c.nYear, c.nMonth, c.nDay, c.nHour, 0, 0);
    FwTime64 tNext = tStart;
    std::vector<Plain> plain;
    for (int nCall = 0; nCall < 400; ++nCall)
    {
        SCOPED_TRACE("call " + std::to_string(nCall));
        for (int i = 0; i < c.nGroup; ++i, tNext += c.nStep)
        {
            const Plain p{1, tNext, "a"};
            plain.push_back(p);
            ASSERT_TRUE(schedule.Append(NewSlice(p)));
        }
        // Asked a few send times behind the newest: the oldest slices go, the newest wait.
        const FwTime64 tAsked = tNext - 3 * c.nStep;
        std::vector<Plain> due, kept;
        for (const Plain& p : plain)
            (LocalDate(p.tSend) < LocalDate(tAsked) || (LocalDate(p.tSend) == LocalDate(tAsked) &&
                                                        LocalTimeOfDay(p.tSend) <= LocalTimeOfDay(tAsked))
                 ? due
                 : kept)
                .push_back(p);
        ASSERT_EQ(due, TakeDue(schedule, tAsked));
        plain.swap(kept);
        ASSERT_EQ(plain, InPlace(schedule));
        ASSERT_TRUE(schedule.KeptMomentsMatch());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SendScheduleGroups,
    ::testing::Values(
        GroupCase{"NewYorkFallBackOneAMinute", "EST5EDT,M3.2.0,M11.1.0", 2024, 11, 3, 0, 1, 60},
        GroupCase{"NewYorkSpringForwardFiveEveryHalfMinute", "EST5EDT,M3.2.0,M11.1.0", 2024, 3, 9, 23, 5, 30},
        GroupCase{"LordHoweHalfHourBackThreeEveryTwentySeconds", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 2024,
                  4, 7, 0, 3, 20},
        GroupCase{"TaipeiAcrossTheYearTwoEveryTwentySeconds", "CST-8", 2024, 12, 31, 22, 2, 20}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.pszName); });

} // namespace
