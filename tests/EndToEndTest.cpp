// An order from the host's side only: the rule from GetTradeRule, the task from MakeTask, quotes, the
// timed sending to the last slice, the task list row after every step and Release, with every call the
// host saw; then a half-done task stored and re-created from its string. The same roads run through the
// plug-in linked into the tests and through the built dynamic library, loaded by path (dlopen).
#include "MarketStore.h"
#include "fw/Clock.h"
#include "host/QuoteRecord.h"
#include "support/DynamicLibrary.h"
#include "support/FakeHost.h"
#include "support/RuleHarness.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
typedef ITradeRule* (*GetTradeRuleFn)(HWND, IRuleHost*, int, HWND);
typedef int (*ReceiveMsgFn)(MSG*);

// The plug-in's clock as a road sees it: the test clock for the linked plug-in, the computer's clock for
// the loaded library (whose clock cannot be set from outside).
class CRoadClock
{
public:
    virtual ~CRoadClock() = default;
    virtual FwTime64 Now() = 0;
    virtual void Advance(FwTime64 nSeconds) = 0;
};

class CSetClock : public CRoadClock
{
public:
    FwTime64 Now() override { return m_clock.Now(); }
    void Advance(FwTime64 nSeconds) override { m_clock.Advance(nSeconds); }

private:
    CTestClock m_clock{LocalSeconds(2024, 3, 5, 9, 30, 0)};
};

class CSystemClock : public CRoadClock
{
public:
    FwTime64 Now() override { return static_cast<FwTime64>(std::time(nullptr)); }
    void Advance(FwTime64) override {}
};

// Loaded once and kept for the life of the process, as a host keeps it.
const CDynamicLibrary& LoadedPlugin()
{
    static CDynamicLibrary s_library(DA_PLUGIN_LIBRARY);
    return s_library;
}

std::string LocalText(FwTime64 t, const char* pszFormat)
{
    struct tm calendar = {};
    FwLocalTime(t, &calendar);
    return Str(FwFormatTime(pszFormat, calendar, 64));
}

QuoteRecord Quote(const char* pszSymbol, std::int32_t nPrice)
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = 1; // TW
    std::strncpy(quote.m_szSymbol, pszSymbol, sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = nPrice;
    return quote;
}

enum class Build
{
    Linked,
    Loaded
};

void PrintTo(Build build, std::ostream* pOut)
{
    *pOut << (build == Build::Linked ? "linked" : "loaded");
}

class EndToEnd : public ::testing::TestWithParam<Build>
{
protected:
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        FillTypicalOrder(record);
        host.symbolInfo.strUnit = Cp950("股");
        if (GetParam() == Build::Linked)
        {
            clock = std::make_unique<CSetClock>();
            pfnGetTradeRule = &GetTradeRule;
        }
        else
        {
            clock = std::make_unique<CSystemClock>();
            const CDynamicLibrary& library = LoadedPlugin();
            ASSERT_TRUE(library.IsLoaded()) << library.GetError();
            pfnGetTradeRule = reinterpret_cast<GetTradeRuleFn>(library.FindExport("GetTradeRule"));
            const ReceiveMsgFn pfnReceiveMsg =
                reinterpret_cast<ReceiveMsgFn>(library.FindExport("ReceiveMsg"));
            ASSERT_NE(nullptr, pfnGetTradeRule);
            ASSERT_NE(nullptr, pfnReceiveMsg);
            EXPECT_EQ(0, pfnReceiveMsg(nullptr));
        }
        pRule = pfnGetTradeRule(windows.hOwner, &host.ruleHost, 0, windows.hParent);
        ASSERT_NE(nullptr, pRule);
        EXPECT_NE(nullptr, pRule->GetHwnd());
        EXPECT_THAT(HostCalls(), ElementsAre("GetOrderSender", "GetServices"));
    }

    void TearDown() override
    {
        if (pRule != nullptr)
            pRule->Release();
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    }

    // The host calls since the last look, log lines left out (they are looked at on their own).
    std::vector<std::string> HostCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& s : host.journal.calls)
            if (s.compare(0, 9, "WriteLog(") != 0)
                calls.push_back(s);
        host.journal.calls.clear();
        return calls;
    }

    TaskDisplayInfo Row(ITradeTask* pTask)
    {
        CHostDisplayInfo info;
        EXPECT_NE(0, pTask->GetDisplayInfo(&info));
        return info;
    }

    std::string Base(const TaskDisplayInfo& info) const
    {
        return "_#F00=1.00_#F01=" + LocalText(info.m_tCreateTime, "%Y-%m-%d %H:%M:%S") +
               "_#F02=" + Str(info.m_strTaskID);
    }

    // The progress field of a task created at tCreate that has sent nSent slices, with the pending volumes.
    std::string Progress(FwTime64 tCreate, int nSent, const std::vector<int>& pending) const
    {
        std::string s = "_#F03=" + std::to_string(nSent) + "," +
                        LocalText(tCreate + 30 * static_cast<FwTime64>(nSent), "%Y/%m/%d_%H:%M:%S") + ",";
        for (int nLots : pending)
            s += std::to_string(nLots) + ",101.5000,";
        return s;
    }

    // One CheckSendOrder at local time t; the flags it set.
    std::pair<int, int> SendDue(ITradeTask* pTask, FwTime64 t)
    {
        int bSent = -1;
        int bFinished = -1;
        EXPECT_NE(0, pTask->CheckSendOrder(LocalDate(t), LocalTimeOfDay(t), &bSent, &bFinished));
        return {bSent, bFinished};
    }

    // Makes the order's task and passes it its first quote; returns the task, sending.
    ITradeTask* MakeAndStart(CString* pBatchID)
    {
        ITradeTask* pTask = nullptr;
        EXPECT_EQ(1, pRule->MakeTask(&record, &pTask));
        if (pTask == nullptr)
            return nullptr;
        EXPECT_THAT(HostCalls(), ElementsAre("GetRecordText"));

        const TaskDisplayInfo watching = Row(pTask);
        EXPECT_EQ(TASK_WATCHING, watching.m_nStatus);
        EXPECT_EQ(Cp950("洗價中"), Str(watching.m_strStatusText));
        EXPECT_EQ(Cp950("間隔 30 秒送出 3 股"), Str(watching.m_strProgressText));
        EXPECT_EQ(Base(watching) + Progress(watching.m_tCreateTime, 0, {}), Str(watching.m_strParam));
        EXPECT_THAT(HostCalls(),
                    ElementsAre("GetSymbolInfo", "GetTradeUnit(0,1,2330.TW)", "FormatPrice(101.50)",
                                "GetSymbolInfo", "GetUnitName(0,1,2330.TW,0)", "GetSymbolInfo",
                                "GetUnitName(0,1,2330.TW,0)"));

        clock->Advance(5);
        const QuoteRecord quote = Quote("2330", 10150);
        int bHandled = 0;
        int bStarted = 0;
        EXPECT_EQ(1, pTask->CheckTask(&quote, &bHandled, &bStarted, pBatchID));
        EXPECT_EQ(1, bHandled);
        EXPECT_EQ(1, bStarted);
        EXPECT_EQ(36, pBatchID->GetLength());
        EXPECT_THAT(HostCalls(), ElementsAre("GetSymbolInfo", "GetSymbolInfo", "GetTradeUnit(0,1,2330.TW)"));
        // A later quote finds the task sending and changes nothing.
        int bHandledAgain = 0;
        CString strOtherBatch;
        EXPECT_EQ(0, pTask->CheckTask(&quote, &bHandledAgain, &bStarted, &strOtherBatch));
        EXPECT_EQ(0, bHandledAgain);

        const TaskDisplayInfo sending = Row(pTask);
        EXPECT_EQ(TASK_SENDING, sending.m_nStatus);
        EXPECT_EQ(Cp950("送單中"), Str(sending.m_strStatusText));
        EXPECT_EQ(Base(sending) + Progress(sending.m_tCreateTime, 0, {3, 3, 3, 1}), Str(sending.m_strParam));
        EXPECT_THAT(HostCalls(), IsEmpty()) << "the fixed texts were built again";
        return pTask;
    }

    // The slices the host received, as "lots@seconds after tFirst".
    std::vector<std::string> Received(FwTime64 tFirst) const
    {
        std::vector<std::string> slices;
        for (const auto& batch : host.sender.batches)
            for (const SentSlice& s : batch)
                slices.push_back(std::to_string(s.nOrderVol) + "@" + std::to_string(s.tSendTime - tFirst));
        return slices;
    }

    CFakeHost host;
    CHostWindows windows;
    CFakeOrderRecord record{&host.journal};
    std::unique_ptr<CRoadClock> clock;
    GetTradeRuleFn pfnGetTradeRule = nullptr;
    ITradeRule* pRule = nullptr;
};

TEST_P(EndToEnd, OrderRunsFromFirstQuoteToLastSlice)
{
    CString strBatchID = HostStrings().Nil();
    ITradeTask* pTask = MakeAndStart(&strBatchID);
    ASSERT_NE(nullptr, pTask);

    // Due at the moment of the quote, then every 30 seconds; a moment before is not enough. The first
    // slice's send time, as the host received it, is the moment of the quote.
    const std::vector<std::pair<FwTime64, std::vector<int>>> steps = {
        {0, {3, 3, 1}}, {29, {3, 3, 1}}, {30, {3, 1}}, {60, {1}}, {90, {}}};
    FwTime64 tStart = 0;
    int nSentBefore = 0;
    for (const auto& [nOffset, pending] : steps)
    {
        SCOPED_TRACE("T+" + std::to_string(nOffset));
        const FwTime64 tCheck = nOffset == 0 ? clock->Now() : tStart + nOffset;
        clock->Advance(tCheck - clock->Now());
        const auto [bSent, bFinished] = SendDue(pTask, tCheck);
        if (nOffset == 0)
        {
            ASSERT_EQ(1u, host.sender.batches.size());
            ASSERT_EQ(1u, host.sender.batches[0].size());
            tStart = host.sender.batches[0][0].tSendTime;
        }
        const int nSentNow = static_cast<int>(host.sender.batches.size());
        EXPECT_EQ(nSentNow > nSentBefore ? 1 : 0, bSent);
        EXPECT_EQ(pending.empty() ? 1 : 0, bFinished);
        EXPECT_THAT(HostCalls(), nSentNow > nSentBefore ? std::vector<std::string>{"SendOrders(1)"}
                                                        : std::vector<std::string>{});
        nSentBefore = nSentNow;

        const TaskDisplayInfo row = Row(pTask);
        const int nSentSlices = 4 - static_cast<int>(pending.size());
        EXPECT_EQ(pending.empty() ? TASK_COMPLETED : TASK_SENDING, row.m_nStatus);
        EXPECT_EQ(Cp950(pending.empty() ? "已完成" : "送單中"), Str(row.m_strStatusText));
        EXPECT_EQ(std::min(3 * nSentSlices, 10), row.m_nSentVol);
        EXPECT_EQ(Base(row) + Progress(row.m_tCreateTime, nSentSlices, pending), Str(row.m_strParam));
        EXPECT_EQ(Cp950("間隔 30 秒送出 3 股"), Str(row.m_strProgressText));
        EXPECT_THAT(HostCalls(), IsEmpty());
    }

    // Each slice once, in order, with the order's settings and the batch id of the quote.
    EXPECT_THAT(Received(tStart), ElementsAre("3@0", "3@30", "3@60", "1@90"));
    for (const auto& batch : host.sender.batches)
    {
        for (const SentSlice& s : batch)
        {
            EXPECT_EQ(Str(strBatchID), s.strBatchID);
            EXPECT_EQ("2330.TW", s.strProdID);
            EXPECT_EQ('B', s.eBS);
            EXPECT_DOUBLE_EQ(101.5, s.fOrderPrice);
        }
    }
    EXPECT_EQ(10, host.sender.TotalLots());

    // Every task line carries the task's identity; every line is written at level 1.
    const std::string strID = Str(pTask->GetTaskID());
    for (const std::string& s : host.logger.lines)
    {
        if (s.find("CheckPrice::") != std::string::npos)
        {
            EXPECT_EQ(0u, s.find(strID + " ")) << s;
        }
    }
    EXPECT_THAT(host.logger.levels, ::testing::Each(1));

    CMarketStore::Get().ClearCalls();
    pTask->Release();
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ElementsAre("TqSymbolRemoveQuote(1,2)", "TqSymbolRemoveTick(1,1,2)",
                            "TqSymbolRemoveTick(1,8,2)", "TqReleaseSymbol(1)"));
    EXPECT_THAT(HostCalls(), IsEmpty());
}

TEST_P(EndToEnd, StoredHalfDoneTaskFinishesWithoutSendingASliceTwice)
{
    CString strBatchID = HostStrings().Nil();
    ITradeTask* pTask = MakeAndStart(&strBatchID);
    ASSERT_NE(nullptr, pTask);
    const std::string strID = Str(pTask->GetTaskID());
    SendDue(pTask, clock->Now());
    ASSERT_EQ(1u, host.sender.batches.size());
    const FwTime64 tStart = host.sender.batches[0][0].tSendTime;
    clock->Advance(30);
    SendDue(pTask, tStart + 30);
    ASSERT_EQ(2u, host.sender.batches.size());
    const std::string strStored = Str(Row(pTask).m_strParam);
    EXPECT_NE(std::string::npos, strStored.find(",3,101.5000,1,101.5000,"));
    pTask->Release();
    host.journal.calls.clear();

    // The host comes back later with the stored string.
    clock->Advance(600);
    ITradeTask* pRestored = nullptr;
    int bSending = -1;
    ASSERT_EQ(1, pRule->MakeTaskByParam(strStored.c_str(), &record, &pRestored, &bSending));
    ASSERT_NE(nullptr, pRestored);
    const FwTime64 tRestore = clock->Now();
    EXPECT_EQ(1, bSending);
    EXPECT_EQ(strID, Str(pRestored->GetTaskID()));
    EXPECT_THAT(HostCalls(), ElementsAre("GetRecordText", "GetSymbolInfo", "GetTradeUnit(0,1,2330.TW)"));
    // A quote does not cut the order again.
    const QuoteRecord quote = Quote("2330", 10200);
    int bHandled = 0;
    int bStarted = 0;
    CString strNoBatch;
    EXPECT_EQ(0, pRestored->CheckTask(&quote, &bHandled, &bStarted, &strNoBatch));

    const TaskDisplayInfo restored = Row(pRestored);
    EXPECT_EQ(TASK_SENDING, restored.m_nStatus);
    EXPECT_EQ(6, restored.m_nSentVol);
    EXPECT_EQ(strStored, Str(restored.m_strParam)) << "the restored task stores what it was given";

    // The pending slices are timed again from the restart: one now, one 30 seconds later.
    EXPECT_EQ(std::make_pair(1, 0), SendDue(pRestored, tRestore));
    ASSERT_EQ(3u, host.sender.batches.size());
    const FwTime64 tResent = host.sender.batches[2][0].tSendTime;
    EXPECT_GE(tResent, tRestore - 1);
    clock->Advance(30);
    EXPECT_EQ(std::make_pair(0, 0), SendDue(pRestored, tResent + 29));
    EXPECT_EQ(std::make_pair(1, 1), SendDue(pRestored, tResent + 30));

    const TaskDisplayInfo done = Row(pRestored);
    EXPECT_EQ(TASK_COMPLETED, done.m_nStatus);
    EXPECT_EQ(10, done.m_nSentVol);
    EXPECT_EQ(Base(done) + Progress(done.m_tCreateTime, 4, {}), Str(done.m_strParam));
    // Four slices in all, ten lots: the two sent before the restart are not sent again.
    ASSERT_EQ(4u, host.sender.batches.size());
    EXPECT_THAT(Received(tStart), ElementsAre("3@0", "3@30", "3@" + std::to_string(tResent - tStart),
                                              "1@" + std::to_string(tResent + 30 - tStart)));
    EXPECT_EQ(10, host.sender.TotalLots());
    pRestored->Release();
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEnd, ::testing::Values(Build::Linked, Build::Loaded),
                         [](const ::testing::TestParamInfo<Build>& info)
                         { return info.param == Build::Linked ? "Linked" : "Loaded"; });
} // namespace
