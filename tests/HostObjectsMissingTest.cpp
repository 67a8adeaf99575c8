// The whole road of an order (GetTradeRule, MakeTask, CheckTask, CheckSendOrder to the end, GetDisplayInfo,
// GetTaskState, Release) with one host object, host record or out-pointer missing at a time: each case
// gets its defined result, and nothing is left behind (no symbol handle, window or font).
#include "MarketStore.h"
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/OsObjects.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Drives a rule and its task through the exported factory against a fake host, once for each row
// of a table that names what to withhold and what to expect. The test body turns the row's Missing
// value into a null host field or a null argument, then makes the task, feeds it one quote and
// calls CheckSendOrder while the test clock advances. Results are compared both at the host and in
// the task's own counters, since the two can differ. The task is released before the rule, and the
// fixture compares window and font counts around the whole run.
FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
// Services, logger, symbol information and order sender are nulled inside the fake host; the other
// values become a null argument at one call. A new value needs a row in kCases and its own place
// in the test body.
enum Missing
{
    MISSING_NOTHING,
    MISSING_RULE_HOST,
    MISSING_SERVICES,
    MISSING_LOGGER,
    MISSING_SYMBOL_INFO,
    MISSING_ORDER_SENDER,
    MISSING_ORDER_RECORD,
    MISSING_TASK_OUT,
    MISSING_SENDING_OUT,
    MISSING_QUOTE,
    MISSING_HANDLED_OUT,
    MISSING_STARTED_OUT,
    MISSING_BATCH_OUT,
    MISSING_SENT_OUT,
    MISSING_FINISHED_OUT,
    MISSING_DISPLAY_RECORD,
    MISSING_STATE_RECORD,
};

struct MissingCase
{
    const char* pszName;
    Missing eMissing;
    // When false, the test skips the whole task block, so the numbers of that row are never
    // compared; only bLogs and the handle count still are.
    bool bMade;       // MakeTask gives a task
    int nCheckTask;   // CheckTask's result
    // With no order sender this stays 0 while the task still counts 4 sends and 10 lots, which is
    // why both sides have a column.
    int nHostLots;    // lots the host's order sender received
    int nSentCount;   // m_nSentCount at the end
    int nSentVol;     // m_nSentVol at the end
    int nFinalStatus; // after the CheckSendOrder calls
    bool bLogs;       // log lines reach the logger
    int nDisplay;     // GetDisplayInfo's result
};

// GoogleTest prints a failing parameter through this operator, so the report shows the case name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const MissingCase& c)
{
    return out << c.pszName;
}

// The typical order: 10000 units in slices of 3000 (lot 1000: 3, 3, 3, 1 lots) every 30 seconds. Without the
// host's symbol information there is no lot size (1) and the task does not start on a quote; a task that
// never started stays watching however often CheckSendOrder is called.
const MissingCase kCases[] = {
    {"Nothing", MISSING_NOTHING, true, 1, 10, 4, 10, 8, true, 1},
    {"RuleHost", MISSING_RULE_HOST, true, 0, 0, 0, 0, 1, false, 1},
    {"Services", MISSING_SERVICES, true, 0, 0, 0, 0, 1, false, 1},
    {"Logger", MISSING_LOGGER, true, 1, 10, 4, 10, 8, false, 1},
    {"SymbolInfo", MISSING_SYMBOL_INFO, true, 0, 0, 0, 0, 1, true, 1},
    {"OrderSender", MISSING_ORDER_SENDER, true, 1, 0, 4, 10, 8, true, 1},
    {"OrderRecord", MISSING_ORDER_RECORD, false, 0, 0, 0, 0, 0, true, 0},
    {"TaskOutPointer", MISSING_TASK_OUT, false, 0, 0, 0, 0, 0, true, 0},
    {"SendingOutPointer", MISSING_SENDING_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"QuoteRecord", MISSING_QUOTE, true, 0, 0, 0, 0, 1, true, 1},
    {"HandledOutPointer", MISSING_HANDLED_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"StartedOutPointer", MISSING_STARTED_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"BatchOutPointer", MISSING_BATCH_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"SentOutPointer", MISSING_SENT_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"FinishedOutPointer", MISSING_FINISHED_OUT, true, 1, 10, 4, 10, 8, true, 1},
    {"DisplayRecord", MISSING_DISPLAY_RECORD, true, 1, 10, 4, 10, 8, true, 0},
    {"StateRecord", MISSING_STATE_RECORD, true, 1, 10, 4, 10, 8, true, 1},
};

class HostObjectsMissing : public ::testing::TestWithParam<MissingCase>
{
protected:
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        m_hParent = CreateHostWindow();
        // Counted after the host window exists, so that window belongs to the baseline; TearDown
        // counts again before destroying it, and a difference can then only come from the run.
        m_before = CountOsObjects();
    }
    void TearDown() override
    {
        const OsObjectCounts after = CountOsObjects();
        EXPECT_EQ(m_before.nWindows, after.nWindows);
        EXPECT_EQ(m_before.nFonts, after.nFonts);
        DestroyHostWindow(m_hParent);
    }
    OsObjectCounts m_before;
    HWND m_hParent = nullptr;
};
} // namespace

TEST_P(HostObjectsMissing, TheRoadGivesTheDefinedResult)
{
    const MissingCase& c = GetParam();
    const Missing e = c.eMissing;
    CTestClock clock(LocalSeconds(2024, 3, 5, 9, 30, 0));
    CFakeHost host;
    if (e == MISSING_SERVICES)
        host.ruleHost.pServices = nullptr;
    if (e == MISSING_LOGGER)
        host.services.pLogger = nullptr;
    if (e == MISSING_SYMBOL_INFO)
        host.services.pSymbolInfo = nullptr;
    if (e == MISSING_ORDER_SENDER)
        host.ruleHost.pSender = nullptr;
    CFakeOrderRecord record;
    FillTypicalOrder(record);

    ITradeRule* pRule =
        GetTradeRule(m_hParent, e == MISSING_RULE_HOST ? nullptr : &host.ruleHost, 0, m_hParent);
    ASSERT_NE(nullptr, pRule);
    ITradeTask* pTask = nullptr;
    int nMade = 0;
    // Only MakeTaskByParam takes this fourth out-pointer, so this one case makes its task by that
    // call.
    if (e == MISSING_SENDING_OUT)
        nMade = pRule->MakeTaskByParam(CString(), &record, &pTask, nullptr);
    else
        nMade = pRule->MakeTask(e == MISSING_ORDER_RECORD ? nullptr : &record,
                                e == MISSING_TASK_OUT ? nullptr : &pTask);
    EXPECT_EQ(c.bMade ? 1 : 0, nMade);
    ASSERT_EQ(c.bMade, pTask != nullptr);
    if (pTask != nullptr)
    {
        QuoteRecord quote;
        std::memset(&quote, 0, sizeof(quote));
        quote.m_nExchange = 1;
        std::strcpy(quote.m_szSymbol, "2330");
        quote.m_nPrice = 60000;
        int bHandled = 0, bStarted = 0;
        CString strBatch = HostStrings().Nil();
        const int nCheckTask = pTask->CheckTask(
            e == MISSING_QUOTE ? nullptr : &quote, e == MISSING_HANDLED_OUT ? nullptr : &bHandled,
            e == MISSING_STARTED_OUT ? nullptr : &bStarted, e == MISSING_BATCH_OUT ? nullptr : &strBatch);
        EXPECT_EQ(c.nCheckTask, nCheckTask);
        // With the pointer withheld, bStarted keeps its initial 0 even though the task starts.
        if (c.nCheckTask == 1 && e != MISSING_STARTED_OUT)
        {
            EXPECT_EQ(1, bStarted);
        }

        // The limit ends the loop for tasks that never complete. Ten rounds cover 270 seconds of
        // test clock, well past the 90 seconds between the first and the fourth slice.
        for (int i = 0; i < 10 && pTask->GetStatus() != TASK_COMPLETED; ++i)
        {
            int bSent = 0, bFinished = 0;
            pTask->CheckSendOrder(LocalDate(clock.Now()), LocalTimeOfDay(clock.Now()),
                                  e == MISSING_SENT_OUT ? nullptr : &bSent,
                                  e == MISSING_FINISHED_OUT ? nullptr : &bFinished);
            clock.Advance(30);
        }
        EXPECT_EQ(c.nFinalStatus, pTask->GetStatus());
        EXPECT_EQ(c.nHostLots, host.sender.TotalLots());

        CHostDisplayInfo info;
        EXPECT_EQ(c.nDisplay, pTask->GetDisplayInfo(e == MISSING_DISPLAY_RECORD ? nullptr : &info));
        if (c.nDisplay == 1)
        {
            // The trailing comma closes the number, so an expected 4 does not match 40.
            EXPECT_NE(std::string::npos,
                      Str(info.m_strParam).find("_#F03=" + std::to_string(c.nSentCount) + ","));
        }
        CHostTaskState state;
        // No row expects -1, so even an expected 0 proves that GetTaskState wrote the field.
        state.m_nSentCount = -1;
        pTask->GetTaskState(e == MISSING_STATE_RECORD ? nullptr : &state);
        // Reads the counters from the task itself, so they are checked even when GetTaskState got
        // no record. The cast is unchecked and relies on the rule making exactly this class; the
        // reference must not be used after Release.
        const TaskState& own =
            *static_cast<CdaTradeRule_Orvel_PartTimeAndVolCheckPrice*>(pTask)->PeekTaskState();
        EXPECT_EQ(c.nSentCount, own.m_nSentCount);
        EXPECT_EQ(c.nSentVol, own.m_nSentVol);
        if (e != MISSING_STATE_RECORD)
        {
            EXPECT_EQ(c.nSentCount, state.m_nSentCount);
        }
        pTask->Release();
    }
    EXPECT_EQ(c.bLogs, !host.logger.lines.empty());
    // Checked with the task released but the rule still alive, so the rule itself may not keep a
    // symbol handle open either.
    EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    pRule->Release();
}

// The case name becomes the last part of the test name, so each pszName must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(OneAtATime, HostObjectsMissing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MissingCase>& info)
                         { return std::string(info.param.pszName); });
