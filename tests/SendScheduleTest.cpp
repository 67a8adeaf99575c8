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
} // namespace
