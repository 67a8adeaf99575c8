// A host that calls the plug-in back while the plug-in is waiting in one of the host's own calls: a sender
// that shows a confirmation box runs a message loop, and its timer or the user reaches the same task (or
// the rule) again, even its Release. The batch handed out must count as sent exactly once, nothing may be
// freed under a running call, and nothing raised may reach the host.
#include "task/TaskCheckPrice.h"

#include "MarketStore.h"
#include "fw/Exception.h"
#include "host/MarketData.h"
#include "rule/PluginEntry.h"
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/OsObjects.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

const std::string kPrefix = "TASK-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::";
const std::string kMadeParam = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=TASK-1";

// (lots, send time - T) of each pending slice.
typedef std::vector<std::pair<int, FwTime64>> SliceList;

// The typical order sliced at T: 3, 3, 3 and 1 lots at T, T+30, T+60 and T+90 (or all at T with interval
// 0), sending; the host's sender and logger can call back.
class HostCallback : public ::testing::Test
{
protected:
    static FwTime64 T() { return LocalSeconds(2024, 3, 5, 9, 30, 0); }

    HostCallback() : m_clock(T()) {}

    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        FillTypicalOrder(m_record);
    }
    void TearDown() override
    {
        m_host.sender.onSend = nullptr;
        m_host.logger.onWrite = nullptr;
        if (m_pTask != nullptr)
            Task()->Release();
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    }

    // A task of the order, initialised with a parameter string, holding a symbol handle (so that its
    // end shows in the market store) and its slices made at T.
    CTask* MakeTask(int nInterval, const std::string& strParam = kMadeParam)
    {
        m_record.m_nInterval = nInterval;
        CTask* pTask = new CTask;
        pTask->SetServices(&m_host.services);
        pTask->SetOrderSender(&m_host.sender);
        pTask->SetIdentity("RULE", "TASK-1");
        pTask->SetSymbol(
            0, reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(TqGetSymbol("2330.TW"))));
        IdaTradeRuleCheckPrice* pControl = pTask;
        pControl->InitTask(CString(strParam.c_str()), &m_record, 0);
        return pTask;
    }
    void MakeSlicedTask(int nInterval)
    {
        m_pTask = MakeTask(nInterval);
        ASSERT_NE(0, static_cast<IdaTradeRuleCheckPrice*>(m_pTask)->TradeVolDivide("b", 100.0));
        const_cast<TaskState*>(m_pTask->PeekTaskState())->m_nStatus = TASK_SENDING;
    }

    ITradeTask* Task() { return m_pTask; }
    const TaskState& State() const { return *m_pTask->PeekTaskState(); }
    int Send(ITradeTask* pTask, FwTime64 tMoment, int* pbSent = nullptr, int* pbFinished = nullptr)
    {
        return pTask->CheckSendOrder(LocalDate(tMoment), LocalTimeOfDay(tMoment), pbSent, pbFinished);
    }
    SliceList Pending() const
    {
        SliceList slices;
        for (INT_PTR i = 0; i < m_pTask->PeekOrders().GetSize(); ++i)
            slices.emplace_back(m_pTask->PeekOrders()[i]->m_nOrderVol,
                                m_pTask->PeekOrders()[i]->m_tSendTime - T());
        return slices;
    }
    std::vector<size_t> BatchSizes() const
    {
        std::vector<size_t> sizes;
        for (const auto& batch : m_host.sender.batches)
            sizes.push_back(batch.size());
        return sizes;
    }
    // The first SendOrders runs f, later ones nothing.
    template <class F> void OnFirstSend(F f)
    {
        m_host.sender.onSend = [f, bDone = false](CZiridiOrderArray* pBatch) mutable
        {
            if (bDone)
                return;
            bDone = true;
            f(pBatch);
        };
    }

    CTestClock m_clock;
    CFakeHost m_host;
    CFakeOrderRecord m_record;
    CTask* m_pTask = nullptr;
};

// ---- the batch is sent once -------------------------------------------------------------------------------

struct NestedSendCase
{
    const char* pszName;
    int nInterval;
    FwTime64 nNestedAt;                // the moment of the nested CheckSendOrder, from T
    std::vector<size_t> expectedSizes; // the batches, outer first
    SliceList expectedPending;
};

void PrintTo(const NestedSendCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class NestedCheckSendOrder : public HostCallback, public ::testing::WithParamInterface<NestedSendCase>
{
};

TEST_P(NestedCheckSendOrder, HandsOutOnlyWhatIsDueAndNotInFlight)
{
    const NestedSendCase& c = GetParam();
    MakeSlicedTask(c.nInterval);
    int bNestedSent = -1, bNestedFinished = -1;
    OnFirstSend([&](CZiridiOrderArray*)
                { EXPECT_EQ(1, Send(Task(), T() + c.nNestedAt, &bNestedSent, &bNestedFinished)); });
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, Send(Task(), T(), &bSent, &bFinished));
    EXPECT_EQ(c.expectedSizes, BatchSizes());
    EXPECT_EQ(c.expectedSizes.size() > 1 ? 1 : 0, bNestedSent);
    EXPECT_EQ(1, bSent);
    EXPECT_EQ(c.expectedPending, Pending());
    EXPECT_EQ(c.expectedPending.empty() ? 1 : 0, bFinished);
    // The counters are those of what the host received, and the whole order goes out once.
    size_t nSlices = 0;
    for (size_t n : c.expectedSizes)
        nSlices += n;
    EXPECT_EQ(static_cast<int>(nSlices), State().m_nSentCount);
    EXPECT_EQ(m_host.sender.TotalLots(), State().m_nSentVol);
    EXPECT_EQ(1, Send(Task(), T() + 90));
    EXPECT_EQ(10, m_host.sender.TotalLots());
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NestedCheckSendOrder,
    ::testing::Values(
        // Every slice is in the outer batch: the nested call finds nothing (it handed out 8 slices before).
        NestedSendCase{"AllInFlight", 0, 0, {4}, {}},
        // The nested call at T+30 hands out the slice due then, not the one in flight.
        NestedSendCase{"NextOneDue", 30, 30, {1, 1}, {{3, 60}, {1, 90}}},
        NestedSendCase{"NoneDueYet", 30, 0, {1}, {{3, 30}, {3, 60}, {1, 90}}}),
    [](const ::testing::TestParamInfo<NestedSendCase>& info) { return std::string(info.param.pszName); });

TEST_F(HostCallback, NestedCancelReachesOnlyPendingSlicesAndLeavesTheBatchWhole)
{
    MakeSlicedTask(30);
    OnFirstSend(
        [&](CZiridiOrderArray* pBatch)
        {
            EXPECT_EQ(1, Task()->CancelOrder(CString()));
            EXPECT_TRUE(Pending().empty());
            ASSERT_EQ(1, pBatch->GetSize());
            EXPECT_EQ(3, pBatch->GetAt(0)->m_nOrderVol); // still there to be read
            EXPECT_EQ("2330.TW", std::string(pBatch->GetAt(0)->m_strProdID.GetString()));
        });
    int bFinished = -1;
    EXPECT_EQ(1, Send(Task(), T(), nullptr, &bFinished));
    EXPECT_EQ(1, bFinished);
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(1, State().m_nSentCount);
    EXPECT_EQ(3, State().m_nSentVol);
}

// The slices re-timed from inside SendOrders keep their new times: nothing is due a second later.
TEST_F(HostCallback, NestedRescheduleKeepsTheNewTimes)
{
    MakeSlicedTask(30);
    OnFirstSend(
        [&](CZiridiOrderArray*)
        {
            m_clock.Set(T() + 30);
            EXPECT_EQ(1, Task()->RescheduleOrders(CString()));
        });
    EXPECT_EQ(1, Send(Task(), T()));
    EXPECT_EQ((SliceList{{3, 30}, {3, 60}, {1, 90}}), Pending());
    EXPECT_EQ(1, Send(Task(), T() + 1));
    EXPECT_EQ(std::vector<size_t>{1}, BatchSizes());
    EXPECT_EQ(1, Send(Task(), T() + 30));
    EXPECT_EQ((std::vector<size_t>{1, 1}), BatchSizes());
}

// The string stored during SendOrders counts the batch as sent and lists only what is pending: a restart
// from it sends the rest of the order, no more.
TEST_F(HostCallback, StringStoredDuringSendOrdersCountsTheBatchOnce)
{
    MakeSlicedTask(30);
    std::string strStored;
    OnFirstSend(
        [&](CZiridiOrderArray*)
        {
            TaskDisplayInfo info;
            ASSERT_EQ(1, Task()->GetDisplayInfo(&info));
            strStored = info.m_strParam.GetString();
            EXPECT_EQ(3, info.m_nSentVol);
        });
    EXPECT_EQ(1, Send(Task(), T()));
    EXPECT_EQ(kMadeParam + "_#F03=1,2024/03/05_09:30:30,3,101.5000,3,101.5000,1,101.5000,", strStored);

    Task()->Release();
    m_pTask = MakeTask(30, strStored);
    EXPECT_EQ(1, State().m_nSentCount);
    EXPECT_EQ(3, State().m_nSentVol);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, Send(Task(), T() + 30 * i));
    EXPECT_EQ(10, m_host.sender.TotalLots());
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
}

// A quote that comes back from the host's logger while the first one is being sliced slices nothing more.
TEST_F(HostCallback, QuoteFromInsideCheckTaskSlicesTheOrderOnce)
{
    m_pTask = MakeTask(30);
    QuoteRecord quote = {};
    quote.m_nExchange = 1;
    std::strcpy(quote.m_szSymbol, "2330");
    quote.m_nPrice = 60000;
    int nNested = -1;
    bool bCalledBack = false;
    m_host.logger.onWrite = [&](const std::string& strLine)
    {
        if (!bCalledBack && strLine.find("CheckTask") != std::string::npos)
        {
            bCalledBack = true;
            nNested = Task()->CheckTask(&quote, nullptr, nullptr, nullptr);
        }
    };
    EXPECT_EQ(1, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, nNested);
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Pending());
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
}

// ---- Release during a call
// ---------------------------------------------------------------------------------

TEST_F(HostCallback, ReleaseInsideSendOrdersWaitsForTheOutermostReturn)
{
    MakeSlicedTask(0);
    OnFirstSend(
        [&](CZiridiOrderArray* pBatch)
        {
            Task()->Release();
            EXPECT_EQ(1, CMarketStore::Get().OpenHandleCount()); // nothing freed yet
            EXPECT_EQ(1, Send(Task(), T()));                     // a nested call still finds the task
            EXPECT_EQ(4, pBatch->GetSize());
            EXPECT_EQ(3, pBatch->GetAt(0)->m_nOrderVol);
        });
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, Send(Task(), T(), &bSent, &bFinished));
    m_pTask = nullptr; // gone with the outer call's return
    EXPECT_EQ(1, bSent);
    EXPECT_EQ(1, bFinished);
    EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    EXPECT_EQ(std::vector<size_t>{4}, BatchSizes());
}

// The batch is counted as sent before the log line that announces it: a Release from the logger then must
// not keep it back.
TEST_F(HostCallback, ReleaseFromTheLoggerStillSendsTheCountedBatch)
{
    MakeSlicedTask(30);
    m_host.logger.onWrite = [&](const std::string& strLine)
    {
        if (strLine.find("Send order count") != std::string::npos)
            Task()->Release();
    };
    EXPECT_EQ(1, Send(Task(), T()));
    m_pTask = nullptr;
    EXPECT_EQ(std::vector<size_t>{1}, BatchSizes());
    EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
}

TEST_F(HostCallback, RuleReleaseDuringMakeTaskWaitsForItsReturn)
{
    const HWND hParent = CreateHostWindow();
    const int nWindows = CountOsObjects().nWindows;
    ITradeRule* pRule = GetTradeRule(hParent, &m_host.ruleHost, 0, hParent);
    ASSERT_NE(nullptr, pRule);
    const int nWithRule = CountOsObjects().nWindows;
    bool bReleased = false;
    m_host.logger.onWrite = [&](const std::string& strLine)
    {
        if (!bReleased && strLine.find("MakeTaskCenter") != std::string::npos)
        {
            bReleased = true;
            pRule->Release();
            EXPECT_EQ(nWithRule, CountOsObjects().nWindows); // the rule's windows are still there
        }
    };
    ITradeTask* pTask = nullptr;
    EXPECT_EQ(1, pRule->MakeTask(&m_record, &pTask));
    m_host.logger.onWrite = nullptr;
    ASSERT_TRUE(bReleased);
    EXPECT_EQ(nWindows, CountOsObjects().nWindows); // gone with the return
    ASSERT_NE(nullptr, pTask);
    EXPECT_EQ(TASK_WATCHING, pTask->GetStatus()); // the task does not depend on the rule
    pTask->Release();
    DestroyHostWindow(hParent);
}

// ---- nothing raised reaches the host ---------------------------------------------------------------------

TEST_F(HostCallback, ErrorRaisedInSendOrdersFailsTheCallAndLosesNoCount)
{
    MakeSlicedTask(30);
    OnFirstSend([](CZiridiOrderArray*) { throw std::bad_alloc(); });
    m_host.logger.lines.clear();
    EXPECT_EQ(0, Send(Task(), T()));
    EXPECT_EQ(kPrefix + "CheckSendOrder out of memory", m_host.logger.lines.back());
    // The slice was handed over: it counts as sent and is gone from the schedule (and from memory).
    EXPECT_EQ(1, State().m_nSentCount);
    EXPECT_EQ((SliceList{{3, 30}, {3, 60}, {1, 90}}), Pending());
}

TEST_F(HostCallback, ErrorRaisedWhilePricingFailsCheckTaskAndMakesNoSlice)
{
    m_record.m_eWPT = 1;
    m_record.m_nSpread = 2;
    m_pTask = MakeTask(30);
    m_host.services.tickFunction = [](int, double) -> double { throw CFwException(E_FAIL); };
    QuoteRecord quote = {};
    quote.m_nExchange = 1;
    std::strcpy(quote.m_szSymbol, "2330");
    quote.m_nPrice = 60000;
    m_host.logger.lines.clear();
    EXPECT_EQ(0, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
    EXPECT_EQ(kPrefix + "CheckTask error 0x80004005", m_host.logger.lines.back());
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
}
} // namespace
