// Task creation through the rule's host interface, on either window system (on Windows the error boxes
// are real modal boxes that the probe closes): the refusals with their error boxes and log lines, the
// symbols opened and given back, the identity of new and stored tasks, and what is left after an error.
#include "MarketStore.h"
#include "fw/Exception.h"
#include "support/FakeHost.h"
#include "support/MessageBoxProbe.h"
#include "support/RuleHarness.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{
// Drives a trade rule through its host interface against a fake host and an in-memory market
// store, then checks what each call leaves behind. A test adjusts the order record or host first,
// has Rule() build the rule, and calls MakeTask, MakeTaskByParam or MakeTaskCenter. Evidence comes
// from four places: message boxes captured around the call, log lines seen by the witness logger,
// the store's ordered list of market-data calls, and the host journal. Out arguments start with
// values no call would write, so an untouched argument can be told from a cleared one. Tasks
// handed out must be released before TearDown, which requires the store to have no open handle.
const std::string kRule = "CdaTradeRule_Orvel_PartTimeAndVol::";
const std::string kEntryLine = kRule + "MakeTaskCenter";
// A stored task in mid-progress: F03 says two slices were sent, then gives a stamp and two pending
// pairs, 3 lots and 1 lot at 101.5. With the typical order of 10 lots cut by 3, that is 6 lots
// sent and 4 to go, so nothing has to be trimmed on restore.
const char kStoredExample[] = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58"
                              "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5000,";
// Must stay equal to the F02 text inside kStoredExample, since the restored task's identity is
// compared with it.
const char kStoredIdentity[] = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";

// A logger that notes, for every line, how many error boxes had been shown and how many market-data
// calls had been made when the line was written; it passes the line on to the fake host's logger.
class CWitnessLogger : public ITradeLogger
{
public:
    // Keeps only a reference, so the next logger has to outlive this one.
    explicit CWitnessLogger(ITradeLogger& next) : m_next(next) {}
    void WriteLog(int nLevel, const CString* pText) override
    {
        // Both counts are taken before the line is passed on, so they describe the moment of
        // writing and not anything the next logger does.
        lines.push_back(pText->GetString());
        boxesBefore.push_back(CountCapturedMessageBoxes());
        marketCallsBefore.push_back(CMarketStore::Get().Calls().size());
        m_next.WriteLog(nLevel, pText);
    }
    std::vector<std::string> lines;
    // Runs parallel to lines: entry i belongs to line i, as does marketCallsBefore.
    std::vector<size_t> boxesBefore;
    std::vector<size_t> marketCallsBefore;

private:
    ITradeLogger& m_next;
};

// A marker address that must never be dereferenced. A refused call has to leave the caller's
// pointer as it was, and a null start value could not show whether the call had written null.
ITradeTask* const kUntouchedTask = reinterpret_cast<ITradeTask*>(static_cast<std::uintptr_t>(0x5a5a5a5a));
// Neither 0 nor 1, so a flag that reads 0 afterwards was really written by the call.
const int kUntouchedFlag = 7;

// An unchecked downcast from the host interface to reach the Peek methods. It holds because the
// tasks made by this rule are of this class; another kind of task here would be undefined
// behaviour.
CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* Impl(ITradeTask* pTask)
{
    return static_cast<CdaTradeRule_Orvel_PartTimeAndVolCheckPrice*>(pTask);
}

// The calls expected when handle h is subscribed, in order: the quote first, then two tick
// subscriptions. For h = 1 the first text is "TqSymbolAddQuote(1,2)".
std::vector<std::string> SubscribeCalls(int h)
{
    const std::string s = std::to_string(h);
    return {"TqSymbolAddQuote(" + s + ",2)", "TqSymbolAddTick(" + s + ",1,0,2)",
            "TqSymbolAddTick(" + s + ",8,0,2)"};
}

// The mirror of SubscribeCalls with the release at the end: a handle given back before its
// subscriptions are removed would fail the ordered comparison.
std::vector<std::string> UnsubscribeAndReleaseCalls(int h)
{
    const std::string s = std::to_string(h);
    return {"TqSymbolRemoveQuote(" + s + ",2)", "TqSymbolRemoveTick(" + s + ",1,2)",
            "TqSymbolRemoveTick(" + s + ",8,2)", "TqReleaseSymbol(" + s + ")"};
}

// The first list is taken by value, so the result is built in that copy and calls can be nested.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shared set-up for the creation tests. Members are destroyed in reverse order, so the rule goes
// before the record, clock, witness and host it works with, and the witness goes before the host
// logger it refers to.
class TaskCreationBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list of calls is cleared after loading, so the tests compare it from its very first
        // entry.
        CMarketStore::Get().LoadDefault();
        CMarketStore::Get().ClearCalls();
        FillTypicalOrder(record);
        // The witness takes the logger's place before any rule exists, because Rule() makes it
        // later.
        host.services.pLogger = &witness;
    }

    void TearDown() override
    {
        // The rule is dropped first, so handles still open after that count as leaked.
        rule.reset();
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount()) << "a symbol handle outlived its task";
    }

    // The rule is made on first use, so that a test can unplug host objects first.
    CRuleUnderTest& Rule()
    {
        if (!rule)
        {
            // What the constructor asks of the host is wiped from the journal, leaving only the
            // calls caused by the test.
            rule = std::make_unique<CRuleUnderTest>(&host.ruleHost);
            host.journal.calls.clear();
        }
        return *rule;
    }

    const std::vector<std::string>& MarketCalls() const { return CMarketStore::Get().Calls(); }

    CFakeHost host;
    CWitnessLogger witness{host.logger};
    // Fixed at the second that new tasks must show in F01, "2024-03-05 09:30:00".
    CTestClock clock{LocalSeconds(2024, 3, 5, 9, 30, 0)};
    CFakeOrderRecord record{&host.journal};
    std::unique_ptr<CRuleUnderTest> rule;
};

// ---- refusals ----------------------------------------------------------------------------------------

struct FailureCase
{
    // Also the first part of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* pszName;
    // A plain function pointer, so the table's lambdas cannot capture anything. Null leaves the
    // typical order and host as they are.
    void (*pfnPrepare)(CHostOrderRecord& record, CFakeHost& host);
    bool bNullRecord;
    const char* pszBoxText;         // UTF-8; null when no box is shown
    std::vector<std::string> logs;  // every line, UTF-8
    std::vector<std::string> calls; // the market-data calls, in order
    const char* pszHostCall;        // a call the fake host must have seen, or null
    // Pins the line's place among the calls. With three calls in all and 1 here, the line must
    // have been written when two had been made.
    size_t nCallsAfterLastLog;      // market-data calls made after the last line
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// The two host entry points that every refusal is tried through; only MakeTaskByParam has a
// sending flag.
enum class Entry
{
    MakeTask,
    MakeTaskByParam
};

// Pairs each refusal with each entry point, so both have to refuse in the same way.
class TaskCreationFailure : public TaskCreationBase,
                            public ::testing::WithParamInterface<std::tuple<FailureCase, Entry>>
{
};

// One body for the whole table: prepare, call inside the box capture, then compare result, out
// arguments, boxes, logs and market calls with the case. The stored string passed to
// MakeTaskByParam is a good one, so a refusal there comes from the order or the host.
TEST_P(TaskCreationFailure, ShowsBoxThenLogsAndLeavesNothing)
{
    const FailureCase& c = std::get<0>(GetParam());
    const Entry entry = std::get<1>(GetParam());
    if (c.pfnPrepare != nullptr)
        c.pfnPrepare(record, host);
    CRuleUnderTest& r = Rule();
    CHostOrderRecord* pRecord = c.bNullRecord ? nullptr : &record;

    ITradeTask* pTask = kUntouchedTask;
    int bSending = kUntouchedFlag;
    // Starts at -1, so the 0 expected below can only come from the call.
    int nResult = -1;
    const std::vector<ShownMessageBox> boxes = CaptureMessageBoxes(
        [&]
        {
            nResult = entry == Entry::MakeTask
                          ? r->MakeTask(pRecord, &pTask)
                          : r->MakeTaskByParam(kStoredExample, pRecord, &pTask, &bSending);
        });

    EXPECT_EQ(0, nResult);
    EXPECT_EQ(kUntouchedTask, pTask);
    // Unlike the task pointer, the flag is written on a refusal too: 7 must have become 0.
    if (entry == Entry::MakeTaskByParam)
    {
        EXPECT_EQ(0, bSending);
    }

    if (c.pszBoxText == nullptr)
    {
        EXPECT_THAT(boxes, IsEmpty());
    }
    else
    {
        // Stops the test here if the count is wrong, because the next checks read boxes[0].
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(r.Owner(), boxes[0].hOwner);
        EXPECT_EQ(Cp950(c.pszBoxText), boxes[0].strText);
        EXPECT_EQ(Cp950("訊息"), boxes[0].strCaption);
        EXPECT_TRUE(boxes[0].bErrorIcon);
    }

    std::vector<std::string> expectedLogs;
    for (const std::string& s : c.logs)
        expectedLogs.push_back(Cp950(s));
    EXPECT_THAT(witness.lines, ElementsAreArray(expectedLogs));
    // Each also passes on an empty list, which the case without services needs: it writes no line.
    EXPECT_THAT(host.logger.levels, ::testing::Each(1));
    // The box comes before the line that repeats its text.
    for (size_t i = 0; i < witness.lines.size(); ++i)
    {
        // For ZeroSplit two lines are written: the entry line must have seen 0 boxes, and the
        // error line, being last, must have seen 1.
        const bool bLast = i + 1 == witness.lines.size();
        EXPECT_EQ(c.pszBoxText != nullptr && bLast ? 1u : 0u, witness.boxesBefore[i]) << "line " << i;
        if (bLast)
        {
            // For SpreadWithoutSecondSymbol this is 3 - 1 = 2: both lookups were made, the release
            // was not.
            EXPECT_EQ(MarketCalls().size() - c.nCallsAfterLastLog, witness.marketCallsBefore[i]);
        }
    }

    EXPECT_THAT(MarketCalls(), ElementsAreArray(c.calls));
    // Checked right after the call, not just in TearDown, so that dropping the rule cannot hide a
    // handle left open.
    EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    if (c.pszHostCall != nullptr)
    {
        EXPECT_TRUE(host.journal.Contains(c.pszHostCall));
    }
    EXPECT_FALSE(host.journal.Contains("GetRecordText")) << "a refused task was initialised";
}

// Each row fixes how far creation gets before it stops. A null record still gets its entry line; a
// zero split or a refused trigger stops before any symbol is looked up; later failures must undo
// what was opened so far.
const FailureCase kFailures[] = {
    {"NullRecord", nullptr, true, nullptr, {kEntryLine}, {}, nullptr, 0},
    {"ZeroSplit",
     [](CHostOrderRecord& r, CFakeHost&) { r.m_nVolDivide = 0; },
     false,
     "「拆單」不得為零",
     {kEntryLine, kRule + "MakeTaskCenter error 「拆單」不得為零"},
     {},
     nullptr,
     0},
    {"TriggerKindWithoutServices",
     [](CHostOrderRecord& r, CFakeHost& h)
     {
         // Kind 6 asks the host for a trigger symbol, which needs the services. The logger hangs
         // on the same services, so not even the entry line is expected.
         r.m_eType = 6;
         h.ruleHost.pServices = nullptr;
     },
     false,
     nullptr,
     {},
     {},
     nullptr,
     0},
    {"TriggerRefused",
     [](CHostOrderRecord& r, CFakeHost& h)
     {
         r.m_eType = 6;
         r.m_strProdID2 = "2317.TW";
         h.services.bTriggerResult = false;
     },
     false,
     "觸發商品股票代碼錯誤",
     {kEntryLine, kRule + "CheckParam觸發商品股票代碼錯誤"},
     {},
     "GetTriggerSymbol(2330.TW,2317.TW)",
     0},
    {"TriggerWithoutSymbol",
     [](CHostOrderRecord& r, CFakeHost& h)
     {
         // The host accepts the trigger but names a product the store does not know, so the lookup
         // returns 0 and there is no handle to release.
         r.m_eType = 6;
         r.m_strProdID2 = "2317.TW";
         h.services.strTrigger = "9999.TW";
     },
     false,
     nullptr,
     {kEntryLine, kRule + "MakeTaskCenter new symbol1 handle error"},
     {"TqGetSymbol(9999.TW)=0"},
     "GetTriggerSymbol(2330.TW,2317.TW)",
     0},
    {"SpreadWithoutSecondSymbol",
     [](CHostOrderRecord& r, CFakeHost&)
     {
         // Kind 3 watches two products. The first handle is open when the second lookup fails, but
         // not yet subscribed, so it is released without any unsubscribe calls.
         r.m_eType = 3;
         r.m_strProdID2 = "9999.TW";
     },
     false,
     nullptr,
     {kEntryLine, kRule + "MakeTaskCenter new hSymbol2 handle error"},
     {"TqGetSymbol(2330.TW)=1", "TqGetSymbol(9999.TW)=0", "TqReleaseSymbol(1)"},
     nullptr,
     1}, // the line comes before the first handle is given back
    // Neither product has a symbol: the second is tested first, so only its line is written.
    {"SpreadWithoutEitherSymbol",
     [](CHostOrderRecord& r, CFakeHost&)
     {
         r.m_eType = 3;
         r.m_strProdID = "9998.TW";
         r.m_strProdID2 = "9999.TW";
     },
     false,
     nullptr,
     {kEntryLine, kRule + "MakeTaskCenter new hSymbol2 handle error"},
     {"TqGetSymbol(9998.TW)=0", "TqGetSymbol(9999.TW)=0"},
     nullptr,
     0},
    {"SpreadWithoutFirstSymbol",
     [](CHostOrderRecord& r, CFakeHost&)
     {
         // Here the second product is already open and subscribed when the missing first one is
         // noticed, so its three subscriptions are removed before the release. It is handle 1,
         // because the failed lookup used up no number.
         r.m_eType = 3;
         r.m_strProdID = "9998.TW";
         r.m_strProdID2 = "2317.TW";
     },
     false,
     nullptr,
     {kEntryLine, kRule + "MakeTaskCenter new symbol1 handle error"},
     Join(Join({"TqGetSymbol(9998.TW)=0", "TqGetSymbol(2317.TW)=1"}, SubscribeCalls(1)),
          UnsubscribeAndReleaseCalls(1)),
     nullptr,
     0},
    {"ProductWithoutSymbol",
     [](CHostOrderRecord& r, CFakeHost&) { r.m_strProdID = "9999.TW"; },
     false,
     nullptr,
     {kEntryLine, kRule + "MakeTaskCenter new symbol1 handle error"},
     {"TqGetSymbol(9999.TW)=0"},
     nullptr,
     0},
};

// Nine refusals by two entry points give 18 tests, named for example ZeroSplit_MakeTask.
INSTANTIATE_TEST_SUITE_P(Table, TaskCreationFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Entry::MakeTask, Entry::MakeTaskByParam)),
                         [](const ::testing::TestParamInfo<std::tuple<FailureCase, Entry>>& info)
                         {
                             return std::string(std::get<0>(info.param).pszName) +
                                    (std::get<1>(info.param) == Entry::MakeTask ? "_MakeTask"
                                                                                : "_MakeTaskByParam");
                         });

// ---- new tasks -----------------------------------------------------------------------------------------

class TaskCreation : public TaskCreationBase
{
protected:
    // Returns what follows the entry line's text and a blank in the first line that has both. The
    // bare entry line has no blank at its end, so it is passed over; if nothing matches, a text
    // that cannot equal a parameter string comes back.
    std::string LoggedParam() const
    {
        const std::string strPrefix = kEntryLine + " ";
        for (const std::string& s : witness.lines)
            if (s.compare(0, strPrefix.size(), strPrefix) == 0)
                return s.substr(strPrefix.size());
        return "(no parameter line)";
    }
};

// Calls MakeTaskCenter directly with an empty stored string, which makes it compose a new one, and
// follows that string into the task state and the log.
TEST_F(TaskCreation, NewOrderGetsNewIdentityAndComposedParameterString)
{
    CRuleUnderTest& r = Rule();
    ITradeTask* pTask = nullptr;
    int bSending = kUntouchedFlag;
    int nResult = 0;
    const std::vector<ShownMessageBox> boxes = CaptureMessageBoxes(
        [&] { nResult = r.Impl()->MakeTaskCenter(CString(), &record, &pTask, &bSending); });
    ASSERT_EQ(1, nResult);
    ASSERT_NE(nullptr, pTask);
    EXPECT_EQ(0, bSending);

    const std::string strID = Str(pTask->GetTaskID());
    // Only lower-case hex digits match, so an identity in capitals would fail.
    EXPECT_TRUE(
        std::regex_match(strID, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << strID;
    const TaskState* pState = Impl(pTask)->PeekTaskState();
    EXPECT_EQ("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Str(pState->m_strRuleID));
    // A new task has nothing sent, so the string ends with the identity and has no F03 part.
    const std::string strParam = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=" + strID;
    EXPECT_EQ(strParam, Str(pState->m_strParam));
    EXPECT_EQ(strParam, LoggedParam());
    EXPECT_EQ(clock.Now(), pState->m_tCreateTime);
    EXPECT_EQ(TASK_WATCHING, pTask->GetStatus());
    EXPECT_EQ(10000, Impl(pTask)->PeekTradeData()->m_nVol);

    // The parameter line is written before the task is initialised (its first line is the copy of the order).
    ASSERT_GE(witness.lines.size(), 3u);
    EXPECT_EQ(kEntryLine, witness.lines[0]);
    EXPECT_EQ(kEntryLine + " " + strParam, witness.lines[1]);
    // Position 0 means the line starts with the identity, so the task already had it when it
    // copied the order.
    EXPECT_EQ(0u,
              witness.lines[2].find(strID + " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CopySettingData"));

    EXPECT_THAT(MarketCalls(), ElementsAreArray(Join({"TqGetSymbol(2330.TW)=1"}, SubscribeCalls(1))));
    EXPECT_TRUE(boxes.empty());
    // Needed before TearDown, which would otherwise find the task's symbol still open.
    pTask->Release();
}

TEST_F(TaskCreation, MakeTaskHandsOutTheTaskAndEachTaskHasItsOwnIdentity)
{
    CRuleUnderTest& r = Rule();
    ITradeTask* pFirst = nullptr;
    ITradeTask* pSecond = nullptr;
    ASSERT_EQ(1, r->MakeTask(&record, &pFirst));
    ASSERT_EQ(1, r->MakeTask(&record, &pSecond));
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(36, pFirst->GetTaskID().GetLength());
    EXPECT_NE(Str(pFirst->GetTaskID()), Str(pSecond->GetTaskID()));
    // Both tasks watch the same product, yet each holds a handle of its own, so releasing one
    // cannot end the other's quotes.
    EXPECT_EQ(2, CMarketStore::Get().OpenHandleCount());
    pFirst->Release();
    pSecond->Release();
}

struct SymbolCase
{
    const char* pszName;
    int eType;
    std::vector<std::string> calls;
    // Handle numbers as the store gives them out; the test casts them to handle pointers for
    // comparison.
    int nSlot0;
    int nSlot1; // 0: no handle in slot 1
};

void PrintTo(const SymbolCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class TaskCreationSymbols : public TaskCreationBase, public ::testing::WithParamInterface<SymbolCase>
{
};

// Each case sets a second product and a trigger symbol, so OneProduct also proves that a kind 0
// order ignores both.
TEST_P(TaskCreationSymbols, OpensAndSubscribesTheWatchedSymbols)
{
    const SymbolCase& c = GetParam();
    record.m_eType = c.eType;
    record.m_strProdID2 = "2317.TW";
    host.services.strTrigger = "2454.TW";
    ITradeTask* pTask = nullptr;
    ASSERT_EQ(1, Rule()->MakeTask(&record, &pTask));

    EXPECT_THAT(MarketCalls(), ElementsAreArray(c.calls));
    // The store's handles are small numbers cast to pointers, so 1 is the first symbol opened and
    // 0 is a null slot.
    EXPECT_EQ(reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(c.nSlot0)),
              Impl(pTask)->PeekSymbol(0));
    EXPECT_EQ(reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(c.nSlot1)),
              Impl(pTask)->PeekSymbol(1));
    EXPECT_EQ(c.eType == 6 ? 1 : 0, host.journal.Count("GetTriggerSymbol(2330.TW,2317.TW)"));
    pTask->Release();
}

// For the spread, opening and subscribing run in different orders: handles 1 and 2 are opened
// first, then 2 is subscribed before 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskCreationSymbols,
    ::testing::Values(SymbolCase{"OneProduct", 0, Join({"TqGetSymbol(2330.TW)=1"}, SubscribeCalls(1)), 1, 0},
                      // The second product is subscribed first, in slot 1.
                      SymbolCase{
                          "Spread", 3,
                          Join(Join({"TqGetSymbol(2330.TW)=1", "TqGetSymbol(2317.TW)=2"}, SubscribeCalls(2)),
                               SubscribeCalls(1)),
                          1, 2},
                      // The host's trigger symbol is watched, not the order's products.
                      SymbolCase{"Trigger", 6, Join({"TqGetSymbol(2454.TW)=1"}, SubscribeCalls(1)), 1, 0}),
    [](const ::testing::TestParamInfo<SymbolCase>& info) { return info.param.pszName; });

// ---- stored tasks ------------------------------------------------------------------------------------

TEST_F(TaskCreation, StoredTaskKeepsItsIdentityAndWholeStringAndReportsSending)
{
    // Half an hour after the stored creation time, so a task that took its creation time from the
    // clock would show 10:00 and fail.
    clock.Set(LocalSeconds(2024, 3, 5, 10, 0, 0));
    ITradeTask* pTask = nullptr;
    int bSending = kUntouchedFlag;
    ASSERT_EQ(1, Rule()->MakeTaskByParam(kStoredExample, &record, &pTask, &bSending));
    ASSERT_NE(nullptr, pTask);

    // The two pending pairs put the task in its sending state, and the flag tells the host so.
    EXPECT_EQ(1, bSending);
    EXPECT_EQ(kStoredIdentity, Str(pTask->GetTaskID()));
    const TaskState* pState = Impl(pTask)->PeekTaskState();
    EXPECT_EQ(kStoredExample, Str(pState->m_strParam));
    EXPECT_EQ(kStoredExample, LoggedParam());
    EXPECT_EQ(TASK_SENDING, pTask->GetStatus());
    EXPECT_EQ(2, Impl(pTask)->PeekOrders().GetSize());
    EXPECT_EQ(LocalSeconds(2024, 3, 5, 9, 30, 0), pState->m_tCreateTime);
    EXPECT_THAT(MarketCalls(), ElementsAreArray(Join({"TqGetSymbol(2330.TW)=1"}, SubscribeCalls(1))));
    pTask->Release();
}

// With no F03 after it, F02 runs to the end of the string, and its text is taken as it stands:
// "abc" is accepted though it has no GUID form.
TEST_F(TaskCreation, StoredTaskWithoutProgressTakesIdentityToTheEndAndIsNotSending)
{
    const std::string strStored = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=abc";
    ITradeTask* pTask = nullptr;
    int bSending = kUntouchedFlag;
    ASSERT_EQ(1, Rule()->MakeTaskByParam(strStored.c_str(), &record, &pTask, &bSending));
    EXPECT_EQ(0, bSending);
    EXPECT_EQ("abc", Str(pTask->GetTaskID()));
    EXPECT_EQ(strStored, Str(Impl(pTask)->PeekTaskState()->m_strParam));
    EXPECT_EQ(TASK_WATCHING, pTask->GetStatus());
    pTask->Release();
}

TEST_F(TaskCreation, StoredTaskWithoutIdentityIsRefused)
{
    for (const char* pszStored : {"_#F00=1.00_#F01=2024-03-05 09:30:00", "x"})
    {
        SCOPED_TRACE(pszStored);
        // Both strings share one fixture, so lines and calls of the first round are wiped before
        // the second.
        witness.lines.clear();
        CMarketStore::Get().ClearCalls();
        ITradeTask* pTask = kUntouchedTask;
        int bSending = kUntouchedFlag;
        int nResult = -1;
        const std::vector<ShownMessageBox> boxes = CaptureMessageBoxes(
            [&] { nResult = Rule()->MakeTaskByParam(pszStored, &record, &pTask, &bSending); });
        EXPECT_EQ(0, nResult);
        EXPECT_EQ(kUntouchedTask, pTask);
        EXPECT_EQ(0, bSending);
        EXPECT_THAT(witness.lines,
                    ElementsAre(kEntryLine, kRule + "MakeTaskCenter stored parameter without task identity"));
        // The identity is checked before any symbol is looked up, so there is nothing to undo.
        EXPECT_THAT(MarketCalls(), IsEmpty());
        EXPECT_TRUE(boxes.empty());
    }
}

// ---- out pointers ------------------------------------------------------------------------------------

TEST_F(TaskCreation, WithoutPlaceForTheTaskNothingIsMade)
{
    CRuleUnderTest& r = Rule();
    int bSending = kUntouchedFlag;
    EXPECT_EQ(0, r->MakeTask(&record, nullptr));
    EXPECT_EQ(0, r->MakeTaskByParam(kStoredExample, &record, nullptr, &bSending));
    EXPECT_EQ(0, bSending);
    // One entry line for each of the two calls and nothing more: the missing pointer is noticed
    // before a string is composed or a symbol opened.
    EXPECT_THAT(witness.lines, ElementsAre(kEntryLine, kEntryLine));
    EXPECT_THAT(MarketCalls(), IsEmpty());
    EXPECT_FALSE(host.journal.Contains("GetRecordText"));
}

// The host may pass null for the flag; the task must still be made and restored as sending.
TEST_F(TaskCreation, NullSendingFlagIsSkipped)
{
    ITradeTask* pTask = nullptr;
    ASSERT_EQ(1, Rule()->MakeTaskByParam(kStoredExample, &record, &pTask, nullptr));
    ASSERT_NE(nullptr, pTask);
    EXPECT_EQ(TASK_SENDING, pTask->GetStatus());
    pTask->Release();
}

// ---- errors raised while the task is initialised --------------------------------------------------------

class TaskCreationError : public TaskCreationBase
{
protected:
    // After the error: no task handed out, no flag set, every symbol unsubscribed and given back.
    void ExpectNothingLeft(ITradeTask* pTask, int bSending, HRESULT hrSeen, HRESULT hrExpected)
    {
        EXPECT_EQ(hrExpected, hrSeen);
        EXPECT_EQ(kUntouchedTask, pTask);
        EXPECT_EQ(0, bSending);
        // The full list of calls proves the order of the clean-up as well: open, subscribe,
        // unsubscribe, release.
        EXPECT_THAT(MarketCalls(), ElementsAreArray(Join(Join({"TqGetSymbol(2330.TW)=1"}, SubscribeCalls(1)),
                                                         UnsubscribeAndReleaseCalls(1))));
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
        if (pTask != kUntouchedTask && pTask != nullptr)
            pTask->Release(); // handed out after all: end it, so that only the failure is reported
    }
};

// The error never reaches the host: the call fails and says why in one line.
TEST_F(TaskCreationError, BadStoredCreationTimeReleasesTheTaskAndFails)
{
    // A creation year below 1970 makes initialisation throw after the symbol is subscribed, so
    // this covers clean-up of a half-made task. The catch below only records an escaped exception:
    // hr must still be S_OK, and 0x80004005 (E_FAIL) must appear in the last log line.
    ITradeTask* pTask = kUntouchedTask;
    int bSending = kUntouchedFlag;
    HRESULT hr = S_OK;
    int nResult = -1;
    try
    {
        nResult = Rule()->MakeTaskByParam(
            "_#F00=1.00_#F01=1969-12-31 23:59:59_#F02=abc_#F03=2,x,3,101.5000,1,101.5000,", &record, &pTask,
            &bSending);
    }
    catch (const CFwException& e)
    {
        hr = e.GetResult();
    }
    EXPECT_EQ(0, nResult);
    ExpectNothingLeft(pTask, bSending, hr, S_OK);
    EXPECT_EQ(kRule + "MakeTaskByParam error 0x80004005", witness.lines.back());
}

TEST_F(TaskCreationError, ClockWithoutLocalTimeReleasesTheTaskAndFails)
{
    // The largest time value has no local calendar time, so the failure arises for a new task as
    // well, this time with 0x80070057 (E_INVALIDARG).
    clock.Set(std::numeric_limits<FwTime64>::max());
    ITradeTask* pTask = kUntouchedTask;
    HRESULT hr = S_OK;
    int nResult = -1;
    try
    {
        nResult = Rule()->MakeTask(&record, &pTask);
    }
    catch (const CFwException& e)
    {
        hr = e.GetResult();
    }
    EXPECT_EQ(0, nResult);
    // MakeTask has no sending flag, so a plain 0 stands in its place for the shared check.
    ExpectNothingLeft(pTask, 0, hr, S_OK);
    EXPECT_EQ(kRule + "MakeTask error 0x80070057", witness.lines.back());
}

} // namespace
