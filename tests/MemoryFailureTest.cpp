// No memory at any one allocation inside the send schedule: each operation either does all it does or
// leaves the schedule as before the call — the pending list, the send times and moments kept beside it
// and the kept progress text together — so that the composed string never lists a slice that is not
// pending. Every allocation of each operation fails in turn (through the framework's heap seam); after
// each, the self-checks and the composed string are checked. The same for a restore, a hand-out through
// CheckSendOrder and MakeTaskByParam as a whole: a failed restore leaves the task as it was, a failed
// creation leaves nothing.
#include "task/SendSchedule.h"
#include "task/SliceRecords.h"
#include "task/TaskCheckPrice.h"

#include "MarketStore.h"
#include "fw/Memory.h"
#include "rule/PluginEntry.h"
#include "support/FakeHost.h"
#include "support/OsObjects.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

FwTime64 T()
{
    return LocalSeconds(2024, 3, 5, 9, 30, 0);
}

// While it lives, the allocation at place nFailAt (0: the first from now) finds no memory; the others do.
class CAllocationFailure
{
public:
    explicit CAllocationFailure(int nFailAt)
    {
        s_nAsked = 0;
        s_nFailAt = nFailAt;
        s_bFailed = false;
        FwSetAllocationFilter(&Filter);
    }
    ~CAllocationFailure() { FwSetAllocationFilter(nullptr); }
    CAllocationFailure(const CAllocationFailure&) = delete;
    CAllocationFailure& operator=(const CAllocationFailure&) = delete;
    static bool Failed() { return s_bFailed; }
    static int Asked() { return s_nAsked; }

private:
    static bool Filter(size_t)
    {
        if (s_nAsked++ != s_nFailAt)
            return true;
        s_bFailed = true;
        return false;
    }
    static inline int s_nAsked = 0;
    static inline int s_nFailAt = 0;
    static inline bool s_bFailed = false;
};

// The most allocations any operation here makes; a loop that reaches it has lost its way.
constexpr int kMaxAllocations = 2000;

// Runs op with its allocation nFailAt failing, for nFailAt = 0, 1, 2, ... until an op runs with no
// failure (it needed fewer allocations); check(bFailed) after each. Gives how many allocations the op
// asked for when none failed.
int FailEachAllocation(const std::function<void()>& setUp, const std::function<void()>& op,
                       const std::function<void(bool bFailed)>& check)
{
    for (int nFailAt = 0; nFailAt < kMaxAllocations; ++nFailAt)
    {
        setUp();
        bool bFailed = false;
        int nAsked = 0;
        {
            CAllocationFailure failure(nFailAt);
            op();
            bFailed = CAllocationFailure::Failed();
            nAsked = CAllocationFailure::Asked();
        }
        SCOPED_TRACE("allocation " + std::to_string(nFailAt) + " failing");
        check(bFailed);
        if (!bFailed)
            return nAsked;
    }
    ADD_FAILURE() << "more than " << kMaxAllocations << " allocations";
    return kMaxAllocations;
}

// ---- the schedule on its own -----------------------------------------------------------------------------

// What the schedule holds, as the composed string shows it: the pending slices (the records themselves,
// their volumes and send times) and the kept progress text.
struct ScheduleImage
{
    std::vector<const CZiridiOrder*> slices;
    std::vector<std::pair<int, FwTime64>> values;
    std::string strText;
    bool operator==(const ScheduleImage& o) const
    {
        return slices == o.slices && values == o.values && strText == o.strText;
    }
};

ScheduleImage ImageOf(CSendSchedule& schedule)
{
    ScheduleImage image;
    for (INT_PTR i = 0; i < schedule.GetSize(); ++i)
    {
        const CZiridiOrder* p = schedule.GetPending()[i];
        image.slices.push_back(p);
        image.values.emplace_back(p->m_nOrderVol, p->m_tSendTime);
    }
    const CProgressText& text = schedule.GetProgressText();
    image.strText.assign(text.GetText(), text.GetLength());
    return image;
}

CZiridiOrder* NewSlice(int nVol, FwTime64 tSend, const char* pszBatch = "b")
{
    CZiridiOrder* pOrder = new CZiridiOrder;
    pOrder->m_nOrderVol = nVol;
    pOrder->m_tSendTime = tSend;
    pOrder->m_fOrderPrice = 100.0 + nVol;
    pOrder->m_strBatchID = pszBatch;
    return pOrder;
}

void CheckSound(CSendSchedule& schedule)
{
    EXPECT_TRUE(schedule.KeptMomentsMatch());
    EXPECT_TRUE(schedule.KeptTextMatches());
}

// nSlices slices one interval apart from T (batch "a" and "b" in turn), the first nTaken of them handed
// out already, the moments of all known: a list at each place where its storage grows.
void Fill(CSendSchedule& schedule, int nSlices, int nTaken)
{
    schedule.Clear();
    for (int i = 0; i < nSlices; ++i)
        ASSERT_TRUE(schedule.Append(NewSlice(1 + i % 3, T() + 30 * i, i % 2 == 0 ? "a" : "b")));
    CZiridiOrderArray batch;
    SentCounters counters = {0, 0};
    const FwTime64 tLast = T() + 30 * (nTaken - 1);
    const INT_PTR nMark =
        schedule.TakeDue(LocalDate(tLast), nTaken > 0 ? LocalTimeOfDay(tLast) : -1, batch, counters);
    ASSERT_EQ(nTaken, batch.GetSize());
    schedule.FinishHandOut(nMark);
}

class ScheduleMemory : public ::testing::TestWithParam<int>
{
protected:
    CSendSchedule m_schedule;
    ScheduleImage m_before;
    void SetUpWith(int nSlices, int nTaken)
    {
        Fill(m_schedule, nSlices, nTaken);
        m_before = ImageOf(m_schedule);
    }
};

TEST_P(ScheduleMemory, AppendJoinsWholeOrNotAtAll)
{
    const int nSlices = GetParam();
    CZiridiOrder* pOrder = nullptr;
    bool bTaken = false;
    const int nAsked = FailEachAllocation(
        [&]
        {
            SetUpWith(nSlices, nSlices / 3);
            pOrder = NewSlice(7, T() + 3600);
        },
        [&] { bTaken = m_schedule.Append(pOrder); },
        [&](bool bFailed)
        {
            CheckSound(m_schedule);
            if (bFailed)
            {
                EXPECT_FALSE(bTaken);
                EXPECT_EQ(m_before, ImageOf(m_schedule));
                delete pOrder; // still the caller's
                return;
            }
            EXPECT_TRUE(bTaken);
            ASSERT_EQ(m_before.slices.size() + 1, static_cast<size_t>(m_schedule.GetSize()));
            EXPECT_EQ(pOrder, m_schedule.GetPending()[m_schedule.GetSize() - 1]);
            EXPECT_EQ(m_before.strText + "7,107.0000,", ImageOf(m_schedule).strText);
        });
    // On an empty list at least the slice, its send time and its moment need room.
    if (nSlices == 0)
    {
        EXPECT_GE(nAsked, 3);
    }
}

// A slicing's slices join all together or none: without memory for one of them, those appended before it
// leave again and every slice is still the caller's.
TEST_P(ScheduleMemory, AppendAllJoinsEverySliceOrNone)
{
    const int nSlices = GetParam();
    std::vector<CZiridiOrder*> slices;
    bool bTaken = false;
    FailEachAllocation(
        [&]
        {
            SetUpWith(nSlices, nSlices / 3);
            slices.clear();
            for (int i = 0; i < 40; ++i) // enough for the storage to grow between two of them
                slices.push_back(NewSlice(1 + i % 9, T() + 7200 + i));
        },
        [&] { bTaken = m_schedule.AppendAll(slices.data(), static_cast<INT_PTR>(slices.size())); },
        [&](bool bFailed)
        {
            CheckSound(m_schedule);
            if (bFailed)
            {
                EXPECT_FALSE(bTaken);
                EXPECT_EQ(m_before, ImageOf(m_schedule));
                for (CZiridiOrder* pOrder : slices)
                    delete pOrder;
                return;
            }
            EXPECT_TRUE(bTaken);
            ASSERT_EQ(m_before.slices.size() + slices.size(), static_cast<size_t>(m_schedule.GetSize()));
            std::string strAppended;
            for (const CZiridiOrder* pOrder : slices)
                strAppended += std::to_string(pOrder->m_nOrderVol) + "," +
                               std::to_string(100 + pOrder->m_nOrderVol) + ".0000,";
            EXPECT_EQ(m_before.strText + strAppended, ImageOf(m_schedule).strText);
        });
}

TEST_P(ScheduleMemory, TakeDueTakesAllThatIsDueOrNothing)
{
    const int nSlices = std::max(GetParam(), 3);
    // Due: the first slice left and one further on (not a prefix), or only the first ones.
    for (const bool bPrefix : {true, false})
    {
        SCOPED_TRACE(bPrefix ? "the first slices due" : "slices due apart");
        CZiridiOrderArray batch;
        SentCounters counters = {0, 0};
        INT_PTR nMark = 0;
        FailEachAllocation(
            [&]
            {
                SetUpWith(nSlices, 1);
                if (!bPrefix)
                    m_schedule.SetSendTime(m_schedule.GetSize() - 1, T());
                m_before = ImageOf(m_schedule);
                counters = {5, 50};
            },
            [&]
            {
                const FwTime64 tDue = T() + 30 * (bPrefix ? 2 : 1);
                nMark = m_schedule.TakeDue(LocalDate(tDue), LocalTimeOfDay(tDue), batch, counters);
            },
            [&](bool bFailed)
            {
                CheckSound(m_schedule);
                if (bFailed)
                {
                    EXPECT_EQ(-1, nMark);
                    EXPECT_EQ(0, batch.GetSize());
                    EXPECT_EQ(5, counters.nCount);
                    EXPECT_EQ(50, counters.nVolume);
                    EXPECT_EQ(m_before, ImageOf(m_schedule));
                    return;
                }
                ASSERT_EQ(0, nMark);
                EXPECT_EQ(bPrefix ? 2 : 2, batch.GetSize());
                EXPECT_EQ(5 + batch.GetSize(), counters.nCount);
                EXPECT_EQ(m_before.slices.size() - static_cast<size_t>(batch.GetSize()),
                          static_cast<size_t>(m_schedule.GetSize()));
                m_schedule.FinishHandOut(nMark);
                batch.RemoveAll();
            });
        // A later hand-out works on what the failed ones left.
        const FwTime64 tAll = T() + 30 * nSlices;
        m_schedule.TakeDue(LocalDate(tAll), LocalTimeOfDay(tAll), batch, counters);
        m_schedule.FinishHandOut(0);
        EXPECT_TRUE(m_schedule.IsEmpty());
        CheckSound(m_schedule);
    }
}

// Cancelling and re-timing need no memory: they cannot fail half-way.
TEST_P(ScheduleMemory, CancelAndRetimeAskForNoMemory)
{
    const int nSlices = GetParam();
    const CString strBatch("A");
    const int nCancelAsked =
        FailEachAllocation([&] { SetUpWith(nSlices, nSlices / 3); },
                           [&] { m_schedule.CancelBatch(strBatch); }, [&](bool) { CheckSound(m_schedule); });
    EXPECT_EQ(0, nCancelAsked);
    const int nRetimeAsked = FailEachAllocation([&] { SetUpWith(nSlices, nSlices / 3); },
                                                [&] { m_schedule.Retime(CString(), T() + 900, 60); },
                                                [&](bool) { CheckSound(m_schedule); });
    EXPECT_EQ(0, nRetimeAsked);
}

// Lists at the places where the schedule's storage grows (CArray doubles from 4) and beyond.
INSTANTIATE_TEST_SUITE_P(Sizes, ScheduleMemory, ::testing::Values(0, 1, 3, 4, 5, 8, 9, 16, 17, 300));

// ---- through the task ------------------------------------------------------------------------------------

const char kMadeParam[] = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=TASK-1";

class TaskMemory : public ::testing::Test
{
protected:
    TaskMemory() : m_clock(T()) {}
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        FillTypicalOrder(m_record);
    }
    void TearDown() override
    {
        if (m_pTask != nullptr)
            static_cast<ITradeTask*>(m_pTask)->Release();
        m_pTask = nullptr;
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    }
    // The typical order (10 lots in slices of 3 every 30 seconds), watching for its first quote.
    void MakeWatchingTask()
    {
        if (m_pTask != nullptr)
            static_cast<ITradeTask*>(m_pTask)->Release();
        m_pTask = new CTask;
        m_pTask->SetServices(&m_host.services);
        m_pTask->SetOrderSender(&m_host.sender);
        m_pTask->SetIdentity("RULE", "TASK-1");
        IdaTradeRuleCheckPrice* pControl = m_pTask;
        pControl->InitTask(kMadeParam, &m_record, 0);
    }
    // The typical order sliced at T: 3, 3, 3 and 1 lots at T, T+30, T+60, T+90, sending.
    void MakeSlicedTask()
    {
        MakeWatchingTask();
        IdaTradeRuleCheckPrice* pControl = m_pTask;
        ASSERT_NE(0, pControl->TradeVolDivide("b", 100.0));
        const_cast<TaskState*>(m_pTask->PeekTaskState())->m_nStatus = TASK_SENDING;
    }
    // What the host can see of the task: status, counters, the stored string, and the pending records.
    struct TaskImage
    {
        int nStatus, nPrevStatus, nSentCount, nSentVol;
        std::string strParam;
        std::vector<const CZiridiOrder*> slices;
        bool operator==(const TaskImage& o) const
        {
            return nStatus == o.nStatus && nPrevStatus == o.nPrevStatus && nSentCount == o.nSentCount &&
                   nSentVol == o.nSentVol && strParam == o.strParam && slices == o.slices;
        }
    };
    TaskImage Image()
    {
        const TaskState& s = *m_pTask->PeekTaskState();
        TaskImage image{
            s.m_nStatus, s.m_nPrevStatus, s.m_nSentCount, s.m_nSentVol, Str(m_pTask->ComposeProgressParam()),
            {}};
        for (INT_PTR i = 0; i < m_pTask->PeekOrderCount(); ++i)
            image.slices.push_back(m_pTask->PeekOrders()[i]);
        return image;
    }

    CTestClock m_clock;
    CFakeHost m_host;
    CFakeOrderRecord m_record;
    CTask* m_pTask = nullptr;
};

// A restore that cannot be finished leaves the task's slices, counters, status and stored string as
// they were; one that can gives what a restore with memory gives.
TEST_F(TaskMemory, RestoreTakesThePlaceOfTheSlicesWholeOrNotAtAll)
{
    CStringArray items;
    for (const char* psz : {"2", "2024/03/05_09:31:00", "3", "101.5", "1", "99.2500"})
        items.Add(psz);
    MakeSlicedTask();
    ASSERT_EQ(1, m_pTask->RestoreProgress(&items));
    const std::string strRestored = Str(m_pTask->ComposeProgressParam());
    ASSERT_EQ(std::string(kMadeParam) + "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,99.2500,", strRestored);

    TaskImage before;
    int nResult = -1;
    bool bRaised = false;
    int nRaised = 0;
    FailEachAllocation(
        [&]
        {
            MakeSlicedTask();
            before = Image();
            nResult = -1;
            bRaised = false;
        },
        [&]
        {
            try
            {
                nResult = m_pTask->RestoreProgress(&items);
            }
            catch (const std::bad_alloc&)
            {
                bRaised = true;
            }
        },
        [&](bool bFailed)
        {
            EXPECT_TRUE(m_pTask->PeekOrderCount() == 0 || m_pTask->PeekOrders().GetSize() > 0);
            if (bRaised)
            {
                ++nRaised;
                EXPECT_TRUE(bFailed);
                EXPECT_EQ(before, Image());
                return;
            }
            // The allocation that failed was one the restore can do without (room reserved ahead).
            EXPECT_EQ(1, nResult);
            EXPECT_EQ(strRestored, Str(m_pTask->ComposeProgressParam()));
            EXPECT_EQ(TASK_SENDING, m_pTask->PeekTaskState()->m_nStatus);
            EXPECT_EQ(6, m_pTask->PeekTaskState()->m_nSentVol);
        });
    EXPECT_GT(nRaised, 3);
}

// The first quote without memory at any one place slices the whole order or none of it: a slicing that
// lost a slice would send the rest and call the order complete with that slice's lots never sent. Without
// it the task watches on, its stored string as before, and the next quote slices the whole order.
TEST_F(TaskMemory, FirstQuoteSlicesTheWholeOrderOrNone)
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = 1;
    std::strncpy(quote.m_szSymbol, "2330", sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = 60000;
    const auto expectWholeOrder = [&]
    {
        std::vector<int> volumes;
        for (INT_PTR i = 0; i < m_pTask->PeekOrderCount(); ++i)
            volumes.push_back(m_pTask->PeekOrders()[i]->m_nOrderVol);
        EXPECT_EQ((std::vector<int>{3, 3, 3, 1}), volumes);
        EXPECT_EQ(TASK_SENDING, m_pTask->PeekTaskState()->m_nStatus);
    };
    std::string strWatching;
    int nNone = 0;
    FailEachAllocation(
        [&]
        {
            MakeWatchingTask();
            ASSERT_EQ(TASK_WATCHING, m_pTask->PeekTaskState()->m_nStatus);
            strWatching = Str(m_pTask->ComposeProgressParam());
        },
        [&] { static_cast<ITradeTask*>(m_pTask)->CheckTask(&quote, nullptr, nullptr, nullptr); },
        [&](bool bFailed)
        {
            if (m_pTask->PeekOrderCount() > 0)
            {
                expectWholeOrder(); // the allocation that failed was one the slicing does without
                return;
            }
            ++nNone;
            EXPECT_TRUE(bFailed);
            EXPECT_EQ(TASK_WATCHING, m_pTask->PeekTaskState()->m_nStatus);
            EXPECT_EQ(strWatching, Str(m_pTask->ComposeProgressParam()));
            EXPECT_EQ(0, CSliceMaker::GetBlocksInUse()) << "a slice of the failed slicing stayed";
            static_cast<ITradeTask*>(m_pTask)->CheckTask(&quote, nullptr, nullptr, nullptr);
            expectWholeOrder();
        });
    EXPECT_GE(nNone, 3); // the slice records, the list of the new slices, the schedule's room
}

// A hand-out without memory for its batch counts, sends and deletes nothing.
TEST_F(TaskMemory, CheckSendOrderHandsOutAllThatIsDueOrNothing)
{
    TaskImage before;
    int nResult = -1;
    size_t nBatches = 0;
    int nRefused = 0;
    FailEachAllocation(
        [&]
        {
            MakeSlicedTask();
            before = Image();
            nBatches = m_host.sender.batches.size();
        },
        [&]
        {
            const FwTime64 t = T() + 30;
            nResult = static_cast<ITradeTask*>(m_pTask)->CheckSendOrder(LocalDate(t), LocalTimeOfDay(t),
                                                                        nullptr, nullptr);
        },
        [&](bool bFailed)
        {
            const size_t nSent = m_host.sender.batches.size() - nBatches;
            if (nResult == 0)
            {
                ++nRefused;
                EXPECT_TRUE(bFailed);
                EXPECT_EQ(0u, nSent);
                EXPECT_EQ(before, Image());
                return;
            }
            // A failing log line drops the line, not the batch.
            ASSERT_EQ(1u, nSent);
            EXPECT_EQ(2u, m_host.sender.batches.back().size());
            EXPECT_EQ(2, m_pTask->PeekOrderCount());
            EXPECT_EQ(2, m_pTask->PeekTaskState()->m_nSentCount);
        });
    EXPECT_GE(nRefused, 2); // the batch, and the slices in flight
}

// MakeTaskByParam without memory at any one place: either the task comes back as it does with memory, or
// the host gets no task and nothing of it stays (no symbol handle, no record; the sanitizer leg sees
// leaks).
TEST_F(TaskMemory, MakeTaskByParamGivesTheWholeTaskOrNone)
{
    const HWND hParent = CreateHostWindow();
    ITradeRule* pRule = GetTradeRule(hParent, &m_host.ruleHost, 0, hParent);
    ASSERT_NE(nullptr, pRule);
    const CString strStored =
        "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=TASK-9_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5000,";
    std::string strExpected;
    ITradeTask* pTask = nullptr;
    int nResult = -1;
    int nMade = 0;
    const int nAsked = FailEachAllocation(
        [&]
        {
            pTask = nullptr;
            nResult = -1;
        },
        [&]
        {
            int bSending = -1;
            nResult = pRule->MakeTaskByParam(strStored, &m_record, &pTask, &bSending);
        },
        [&](bool bFailed)
        {
            if (nResult == 0)
            {
                EXPECT_TRUE(bFailed);
                EXPECT_EQ(nullptr, pTask);
                EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
                return;
            }
            ASSERT_EQ(1, nResult);
            ASSERT_NE(nullptr, pTask);
            ++nMade;
            const CTask* pMade = static_cast<CTask*>(pTask);
            const std::string strComposed = Str(const_cast<CTask*>(pMade)->ComposeProgressParam());
            if (strExpected.empty() && !bFailed)
                strExpected = strComposed;
            EXPECT_EQ(std::string(strStored.GetString()), strComposed);
            EXPECT_EQ(TASK_SENDING, pTask->GetStatus());
            pTask->Release();
            EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
        });
    EXPECT_GT(nAsked, 10);
    EXPECT_GE(nMade, 1);
    pRule->Release();
    DestroyHostWindow(hParent);
}
} // namespace
