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

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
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
            // A call after the Release finds the task but is not carried out, and calls nothing of the host.
            const size_t nCalls = m_host.journal.calls.size();
            int bNestedSent = -1;
            EXPECT_EQ(0, Send(Task(), T(), &bNestedSent));
            EXPECT_EQ(-1, bNestedSent);
            EXPECT_EQ(nCalls, m_host.journal.calls.size());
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

// The log line that announces a batch follows its hand-out: a Release from the logger then finds it sent.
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

// The rule's Release from any host call that MakeTask makes (its log line, the order record's text, the
// quote proxy's calls while the symbol is opened and subscribed): the task is made whole and works on
// its own, and the rule goes when MakeTask returns.
class RuleReleaseDuringMakeTask : public HostCallback, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(RuleReleaseDuringMakeTask, WaitsForItsReturn)
{
    const std::string strService = GetParam();
    const HWND hParent = CreateHostWindow();
    const int nWindows = CountOsObjects().nWindows;
    ITradeRule* pRule = GetTradeRule(hParent, &m_host.ruleHost, 0, hParent);
    ASSERT_NE(nullptr, pRule);
    const int nWithRule = CountOsObjects().nWindows;
    bool bReleased = false;
    auto release = [&](const std::string& strCall)
    {
        if (bReleased || strCall.find(strService) == std::string::npos)
            return;
        bReleased = true;
        pRule->Release();
        EXPECT_EQ(nWithRule, CountOsObjects().nWindows); // the rule's windows are still there
    };
    m_host.logger.onWrite = release;
    m_record.onGetText = [&] { release("GetRecordText"); };
    CMarketStore::Get().SetQuoteProxyHook(release);
    ITradeTask* pTask = nullptr;
    EXPECT_EQ(1, pRule->MakeTask(&m_record, &pTask));
    m_host.logger.onWrite = nullptr;
    m_record.onGetText = nullptr;
    CMarketStore::Get().SetQuoteProxyHook(nullptr);
    ASSERT_TRUE(bReleased);
    EXPECT_EQ(nWindows, CountOsObjects().nWindows); // gone with the return
    ASSERT_NE(nullptr, pTask);
    EXPECT_EQ(TASK_WATCHING, pTask->GetStatus()); // the task does not depend on the rule
    EXPECT_EQ(1, CMarketStore::Get().OpenHandleCount());
    pTask->Release();
    DestroyHostWindow(hParent);
}

INSTANTIATE_TEST_SUITE_P(Calls, RuleReleaseDuringMakeTask,
                         ::testing::Values("MakeTaskCenter", "GetRecordText", "TqGetSymbol",
                                           "TqSymbolAddQuote", "TqSymbolAddTick"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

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

// ---- a call back from any host service
// ---------------------------------------------------------------------
//
// The host's logger, price service, lot size, unit words, price texts and quote proxy may call the task
// back as its order sender does. The running operation finishes on the host objects it started with, and
// the call has the effect it has between calls as far as the running operation allows: a stop stays a
// stop, nothing is sliced or sent twice, and a Release ends the task when the outermost call returns.

enum class Back
{
    Release,
    Stop,
    Start,
    StopStart,
    Cancel,
    Reschedule,
    Send,
    Quote,
    Display,
    State
};

const char* const kBackNames[] = {"Release",        "Stop",        "Start",          "StopStart",
                                  "Cancel",         "Reschedule",  "CheckSendOrder", "CheckTask",
                                  "GetDisplayInfo", "GetTaskState"};
static_assert(sizeof(kBackNames) / sizeof(kBackNames[0]) == static_cast<size_t>(Back::State) + 1);

// A host service by name, and for the logger a part of the line it is called with.
struct Service
{
    const char* pszName;
    const char* pszLine;
};

std::string ServiceName(const Service& service)
{
    std::string strName = service.pszName;
    for (const char* p = service.pszLine; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            strName += *p;
    return strName;
}

QuoteRecord QuoteOf2330()
{
    QuoteRecord quote = {};
    quote.m_nExchange = 1;
    std::strcpy(quote.m_szSymbol, "2330");
    quote.m_nPrice = 60000;
    return quote;
}

class ServiceCallback : public HostCallback
{
protected:
    static constexpr int kNotWritten = -7; // the status of a state record GetTaskState did not fill

    void TearDown() override
    {
        m_host.services.onCall = nullptr;
        m_host.symbolInfo.onCall = nullptr;
        m_record.onGetText = nullptr;
        CMarketStore::Get().SetQuoteProxyHook(nullptr);
        HostCallback::TearDown();
    }

    // The first call of the service runs what on the task, once; every service of the host, the quote
    // proxy and the order sender included, is watched.
    void CallBackFrom(const Service& service, Back what)
    {
        const std::string strName = service.pszName;
        const std::string strLine = service.pszLine;
        auto hook = [this, strName, strLine, what](const std::string& strCall, const std::string& strText)
        {
            if (m_bCalledBack || strCall.compare(0, strName.size(), strName) != 0 ||
                strText.find(strLine) == std::string::npos)
                return;
            m_bCalledBack = true;
            m_nCallsBefore = m_host.journal.calls.size();
            m_nBackResult = CallBack(what);
        };
        m_host.services.onCall = [hook](const std::string& strCall) { hook(strCall, std::string()); };
        m_host.symbolInfo.onCall = m_host.services.onCall;
        m_host.logger.onWrite = [hook](const std::string& strText) { hook("WriteLog", strText); };
        m_record.onGetText = [hook] { hook("GetRecordText", std::string()); };
        CMarketStore::Get().SetQuoteProxyHook([hook](const std::string& strCall) { hook(strCall, strCall); });
        m_host.sender.onSend = [hook](CZiridiOrderArray*) { hook("SendOrders", std::string()); };
    }

    int CallBack(Back what)
    {
        switch (what)
        {
        case Back::Release:
            m_bReleased = true;
            Task()->Release();
            return 0;
        case Back::Stop:
            Task()->SetStatusStartStop(0);
            return 0;
        case Back::Start:
            Task()->SetStatusStartStop(1);
            return 0;
        case Back::StopStart:
            Task()->SetStatusStartStop(0);
            Task()->SetStatusStartStop(1);
            return 0;
        case Back::Cancel:
            return Task()->CancelOrder(CString());
        case Back::Reschedule:
            return Task()->RescheduleOrders(CString());
        case Back::Send:
            return Send(Task(), m_clock.Now(), &m_bBackSent, &m_bBackFinished);
        case Back::Quote:
        {
            const QuoteRecord quote = QuoteOf2330();
            return Task()->CheckTask(&quote, nullptr, nullptr, nullptr);
        }
        case Back::Display:
            return Task()->GetDisplayInfo(&m_backInfo);
        case Back::State:
        {
            TaskState state;
            state.m_nStatus = kNotWritten;
            Task()->GetTaskState(&state);
            return state.m_nStatus;
        }
        }
        return -1;
    }

    // After the outer call: a Release from inside it ended the task with its return.
    bool EndedByRelease()
    {
        if (!m_bReleased)
            return false;
        m_pTask = nullptr;
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
        return true;
    }

    bool m_bCalledBack = false;
    bool m_bReleased = false;
    size_t m_nCallsBefore = 0; // the host's journal when the call back began
    int m_nBackResult = -1;
    int m_bBackSent = -1, m_bBackFinished = -1;
    TaskDisplayInfo m_backInfo;
};

// While the first quote is sliced: a chase order (two ticks above the quote) asks the logger, the
// symbol information, the lot size and the price service.
const Service kSlicingServices[] = {
    {"GetLogger", ""},    {"WriteLog", "CheckTask"}, {"GetSymbolInfo", ""}, {"WriteLog", "CurrPrice"},
    {"GetTradeUnit", ""}, {"GetTickPrice", ""},      {"IsSamePrice", ""}};

class CallBackDuringSlicing : public ServiceCallback,
                              public ::testing::WithParamInterface<std::tuple<Service, Back>>
{
};

TEST_P(CallBackDuringSlicing, HasItsEffectAndSlicesTheOrderOnce)
{
    const auto [service, what] = GetParam();
    m_record.m_eWPT = 1;
    m_record.m_nSpread = 2;
    m_pTask = MakeTask(30);
    CallBackFrom(service, what);
    const QuoteRecord quote = QuoteOf2330();
    int bHandled = -1, bStarted = -1;
    EXPECT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, nullptr));
    ASSERT_TRUE(m_bCalledBack);
    EXPECT_EQ(1, bHandled);
    EXPECT_EQ(1, bStarted);
    if (EndedByRelease())
        return;
    const SliceList kSliced = {{3, 0}, {3, 30}, {3, 60}, {1, 90}};
    EXPECT_EQ(kSliced, Pending());
    for (INT_PTR i = 0; i < m_pTask->PeekOrders().GetSize(); ++i)
        EXPECT_EQ(601.0, m_pTask->PeekOrders()[i]->m_fOrderPrice); // two ticks of 0.5 above 600
    EXPECT_TRUE(BatchSizes().empty());
    if (what == Back::Stop)
    {
        // Stopped with its slices pending: nothing goes out until the start, which sends them from then on.
        EXPECT_EQ(TASK_STOPPED, State().m_nStatus);
        EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
        EXPECT_EQ(1, Send(Task(), T()));
        EXPECT_TRUE(BatchSizes().empty());
        m_clock.Set(T() + 100);
        Task()->SetStatusStartStop(1);
        EXPECT_EQ(TASK_SENDING, State().m_nStatus);
        EXPECT_EQ((SliceList{{3, 100}, {3, 130}, {3, 160}, {1, 190}}), Pending());
        EXPECT_EQ(1, Send(Task(), T() + 100));
        EXPECT_EQ(std::vector<size_t>{1}, BatchSizes());
        return;
    }
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    // Nothing was sliced yet when the host called back.
    switch (what)
    {
    case Back::Cancel:
    case Back::Reschedule:
    case Back::Quote:
        EXPECT_EQ(0, m_nBackResult);
        break;
    case Back::Send:
        EXPECT_EQ(1, m_nBackResult);
        EXPECT_EQ(0, m_bBackSent);
        EXPECT_EQ(0, m_bBackFinished);
        break;
    case Back::Display:
        EXPECT_EQ(1, m_nBackResult);
        EXPECT_EQ(TASK_WATCHING, m_backInfo.m_nStatus);
        EXPECT_EQ(kMadeParam + "_#F03=0,2024/03/05_09:30:00,",
                  std::string(m_backInfo.m_strParam.GetString()));
        break;
    case Back::State:
        EXPECT_EQ(TASK_WATCHING, m_nBackResult);
        break;
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Services, CallBackDuringSlicing,
                         ::testing::Combine(::testing::ValuesIn(kSlicingServices),
                                            ::testing::Values(Back::Release, Back::Stop, Back::StopStart,
                                                              Back::Cancel, Back::Reschedule, Back::Send,
                                                              Back::Quote, Back::Display, Back::State)),
                         [](const ::testing::TestParamInfo<std::tuple<Service, Back>>& info)
                         {
                             return ServiceName(std::get<0>(info.param)) + "_" +
                                    kBackNames[static_cast<int>(std::get<1>(info.param))];
                         });

// While the first GetDisplayInfo builds the row's texts (lot size, unit word, the limit price's text) of a
// task sliced at T.
const Service kDisplayServices[] = {
    {"GetSymbolInfo", ""}, {"GetTradeUnit", ""}, {"GetUnitName", ""}, {"FormatPrice", ""}};

class CallBackDuringDisplay : public ServiceCallback,
                              public ::testing::WithParamInterface<std::tuple<Service, Back>>
{
};

TEST_P(CallBackDuringDisplay, FillsTheRowAsTheTaskStandsThen)
{
    const auto [service, what] = GetParam();
    MakeSlicedTask(30);
    CallBackFrom(service, what);
    TaskDisplayInfo info;
    ASSERT_EQ(1, Task()->GetDisplayInfo(&info));
    ASSERT_TRUE(m_bCalledBack);
    // The row's texts are whole, whatever the host did meanwhile.
    const std::string strOrderText = Str(info.m_strOrderText);
    const std::string strProgressText = Str(info.m_strProgressText);
    EXPECT_NE(std::string::npos, strOrderText.find("101.50")) << strOrderText;
    EXPECT_EQ(Cp950("間隔 30 秒送出 3 ") + "shares", strProgressText);
    if (EndedByRelease())
    {
        EXPECT_EQ(TASK_SENDING, info.m_nStatus);
        return;
    }
    const std::string strParam = Str(info.m_strParam);
    switch (what)
    {
    case Back::Stop:
        EXPECT_EQ(TASK_STOPPED, info.m_nStatus);
        break;
    case Back::Send:
        EXPECT_EQ(std::vector<size_t>{1}, BatchSizes());
        EXPECT_EQ(3, info.m_nSentVol);
        EXPECT_EQ(kMadeParam + "_#F03=1,2024/03/05_09:30:30,3,101.5000,3,101.5000,1,101.5000,", strParam);
        break;
    case Back::Cancel:
        EXPECT_EQ(TASK_COMPLETED, info.m_nStatus);
        EXPECT_EQ(kMadeParam + "_#F03=0,2024/03/05_09:30:00,", strParam);
        break;
    case Back::Display:
        EXPECT_EQ(1, m_nBackResult);
        break;
    default:
        EXPECT_EQ(TASK_SENDING, info.m_nStatus);
        break;
    }
    // A later row has the same fixed texts.
    TaskDisplayInfo later;
    ASSERT_EQ(1, Task()->GetDisplayInfo(&later));
    EXPECT_EQ(strOrderText, Str(later.m_strOrderText));
    EXPECT_EQ(strProgressText, Str(later.m_strProgressText));
}

INSTANTIATE_TEST_SUITE_P(Services, CallBackDuringDisplay,
                         ::testing::Combine(::testing::ValuesIn(kDisplayServices),
                                            ::testing::Values(Back::Release, Back::Stop, Back::Cancel,
                                                              Back::Reschedule, Back::Send, Back::Display)),
                         [](const ::testing::TestParamInfo<std::tuple<Service, Back>>& info)
                         {
                             return ServiceName(std::get<0>(info.param)) + "_" +
                                    kBackNames[static_cast<int>(std::get<1>(info.param))];
                         });

// From the log lines of CheckSendOrder: before the due slices are taken the call has the effect it has
// before CheckSendOrder; the line after the hand-out finds the batch with the host, and a stop from it
// stands over the completion.
struct SendLogCase
{
    const char* pszName;
    int nInterval;
    const char* pszLine;
    Back what;
    std::vector<size_t> expectedSizes;
    int nStatus, nPrevStatus; // after the call
    int nStatusAfterStart;    // after a start at T+100
};

void PrintTo(const SendLogCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CallBackFromSendLog : public ServiceCallback, public ::testing::WithParamInterface<SendLogCase>
{
};

TEST_P(CallBackFromSendLog, DecidesByWhatTheCallHadTaken)
{
    const SendLogCase& c = GetParam();
    MakeSlicedTask(c.nInterval);
    CallBackFrom(Service{"WriteLog", c.pszLine}, c.what);
    int bSent = -1;
    EXPECT_EQ(1, Send(Task(), T(), &bSent));
    ASSERT_TRUE(m_bCalledBack);
    EXPECT_EQ(c.expectedSizes, BatchSizes());
    EXPECT_EQ(c.expectedSizes.empty() ? 0 : 1, bSent);
    if (EndedByRelease())
        return;
    EXPECT_EQ(c.nStatus, State().m_nStatus);
    EXPECT_EQ(c.nPrevStatus, State().m_nPrevStatus);
    m_clock.Set(T() + 100);
    Task()->SetStatusStartStop(1);
    EXPECT_EQ(c.nStatusAfterStart, State().m_nStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallBackFromSendLog,
    ::testing::Values(
        SendLogCase{"ReleaseBeforeTaking", 30, "Start check", Back::Release, {}, 0, 0, 0},
        SendLogCase{"StopBeforeTaking", 30, "Start check", Back::Stop, {}, 0, 4, 4},
        SendLogCase{"ReleaseAfterTheHandOut", 30, "Send order count", Back::Release, {1}, 0, 0, 0},
        SendLogCase{"StopAfterAHandOut", 30, "Send order count", Back::Stop, {1}, 0, 4, 4},
        SendLogCase{"StopAfterTheLastHandOut", 0, "Send order count", Back::Stop, {4}, 0, 8, 8}),
    [](const ::testing::TestParamInfo<SendLogCase>& info) { return std::string(info.param.pszName); });

// A start or stop from inside the log line of the host's own start, stop or cancel is the host's later
// decision and stands: the outer call yields to it (a stop stays a stop, a task starts once).
struct DecisionCase
{
    const char* pszName;
    bool bStoppedFirst; // the task stopped before the outer call
    int nOuter;         // 0 stop, 1 start, 2 cancel of all
    const char* pszLine;
    Back what;
    int nStatus, nPrevStatus;
    SliceList expectedPending;
};

void PrintTo(const DecisionCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CallBackFromDecision : public ServiceCallback, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(CallBackFromDecision, TheLaterDecisionStands)
{
    const DecisionCase& c = GetParam();
    MakeSlicedTask(30);
    if (c.bStoppedFirst)
        Task()->SetStatusStartStop(0);
    m_clock.Set(T() + 100);
    CallBackFrom(Service{"WriteLog", c.pszLine}, c.what);
    if (c.nOuter == 2)
        Task()->CancelOrder(CString());
    else
        Task()->SetStatusStartStop(c.nOuter);
    ASSERT_TRUE(m_bCalledBack);
    EXPECT_EQ(c.nStatus, State().m_nStatus);
    EXPECT_EQ(c.nPrevStatus, State().m_nPrevStatus);
    EXPECT_EQ(c.expectedPending, Pending());
}

const SliceList kAtT = {{3, 0}, {3, 30}, {3, 60}, {1, 90}};
const SliceList kAtT100 = {{3, 100}, {3, 130}, {3, 160}, {1, 190}};

INSTANTIATE_TEST_SUITE_P(
    Cases, CallBackFromDecision,
    ::testing::Values(DecisionCase{"StopInsideCancel", false, 2, "CancelOrder", Back::Stop, 0, 8, {}},
                      DecisionCase{"StopInsideStart", true, 1, "START", Back::Stop, 0, 4, kAtT},
                      DecisionCase{"StartInsideStart", true, 1, "START", Back::Start, 4, 4, kAtT100},
                      DecisionCase{"StartInsideStop", false, 0, "STOP", Back::Start, 4, 1, kAtT},
                      DecisionCase{"StopInsideStop", false, 0, "STOP", Back::Stop, 0, 4, kAtT}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.pszName); });

// While the released task ends, the quote proxy calls back as its symbol is unsubscribed: whatever the
// host calls then is not carried out and calls nothing of the host, and the task ends once.
class CallBackWhileEnding : public ServiceCallback, public ::testing::WithParamInterface<Back>
{
};

TEST_P(CallBackWhileEnding, IsNotCarriedOut)
{
    MakeSlicedTask(30);
    CallBackFrom(Service{"TqSymbolRemoveQuote", ""}, GetParam());
    Task()->Release();
    m_pTask = nullptr;
    ASSERT_TRUE(m_bCalledBack);
    EXPECT_EQ(GetParam() == Back::State ? kNotWritten : 0, m_nBackResult);
    EXPECT_EQ(-1, m_bBackSent);
    EXPECT_EQ(m_nCallsBefore, m_host.journal.calls.size());
    EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
}

INSTANTIATE_TEST_SUITE_P(Calls, CallBackWhileEnding,
                         ::testing::Values(Back::Release, Back::Stop, Back::Cancel, Back::Reschedule,
                                           Back::Send, Back::Quote, Back::Display, Back::State),
                         [](const ::testing::TestParamInfo<Back>& info)
                         { return std::string(kBackNames[static_cast<int>(info.param)]); });
} // namespace
