// The task object: defaults, symbol slots and subscriptions, identity, the copy of the order settings,
// the status record copy for the host, and release.
#include "AllocationCount.h"
#include "MarketStore.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

// The tests drive one task at a time against an in-process market store and a fake host, then
// compare what comes out: the store's list of calls, the lines at the host's logger, the batches
// at its sender, and the task's own records. The store is one shared object for the whole process,
// so its calls and open handles outlive a test unless they are cleared. A symbol handle is opened,
// subscribed and put in a slot by separate steps, and what sits in a slot goes back to the store
// when the task is released. The allocation tests also depend on which calls came before the
// counted one.
typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

namespace
{
class TaskObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        CMarketStore::Get().ClearCalls();
        m_pTask = new CTask;
        m_pTask->SetServices(&m_host.services);
        m_pTask->SetOrderSender(&m_host.sender);
    }
    // Release goes first because it gives back the handles in the task's slots; only then can the
    // count of open handles be zero. A test that releases the task itself must set m_pTask to
    // null, or it would be released twice here. A handle that was opened but not put in a slot has
    // to be released by the test.
    void TearDown() override
    {
        if (m_pTask != nullptr)
            static_cast<ITradeTask*>(m_pTask)->Release();
        EXPECT_EQ(0, CMarketStore::Get().OpenHandleCount());
    }
    const std::vector<std::string>& Calls() { return CMarketStore::Get().Calls(); }
    // The task named "task-1" with the settings of a typical order.
    void TakeTypicalOrder()
    {
        // The identity is set before the copy, so the settings line already begins with "task-1".
        // That line stays in the fake logger, so tests that compare later lines clear the list
        // first.
        CFakeOrderRecord record;
        FillTypicalOrder(record);
        m_pTask->SetIdentity("RULE", "task-1");
        m_pTask->CopySettingData(&record);
    }
    // The store's symbol number is widened to pointer size and carried as the handle itself, so
    // the recorded calls show it as a plain number: the tests expect 1 for 2330.TW and 2 for
    // 2317.TW.
    TqSymbolHandle Open(const char* pszSymbol)
    {
        return reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(TqGetSymbol(pszSymbol)));
    }

    // The task is given pointers into this object, so it must outlive the task. TearDown releases
    // the task before the fixture's members are destroyed, which keeps that order.
    CFakeHost m_host;
    CTask* m_pTask = nullptr;
};
} // namespace

TEST_F(TaskObject, ANewTaskHoldsTheDefaults)
{
    const TradeData& d = *m_pTask->PeekTradeData();
    EXPECT_EQ(99, d.m_eType);
    EXPECT_EQ(999, d.m_eTT);
    EXPECT_EQ('N', d.m_eBS);
    EXPECT_EQ('N', d.m_eBS1);
    EXPECT_EQ('N', d.m_eBS2);
    EXPECT_EQ(0, d.m_eOT);
    EXPECT_EQ(0, d.m_ePT);
    EXPECT_EQ(0, d.m_eWPT);
    EXPECT_EQ(5, d.m_eOffset);
    EXPECT_EQ(' ', d.m_eCond);
    EXPECT_TRUE(d.m_strProdID.IsEmpty() && d.m_strTradeKEY.IsEmpty() && d.m_strProdName2.IsEmpty());
    EXPECT_EQ(0, d.m_nVol + d.m_nVolDivide + d.m_nInterval + d.m_nSpread);
    EXPECT_EQ(0.0, d.m_fPrice);

    EXPECT_EQ(1, static_cast<ITradeTask*>(m_pTask)->GetStatus());
    EXPECT_TRUE(static_cast<ITradeTask*>(m_pTask)->GetTaskID().IsEmpty());
    TaskState copy;
    // The copy starts with values no new task has, so the 1, 0 and empty texts below can only have
    // come from GetTaskState.
    copy.m_nStatus = copy.m_nPrevStatus = copy.m_nSentCount = copy.m_nSentVol = -1;
    copy.m_tCreateTime = -1;
    copy.m_bTextsReady = -1;
    copy.m_strParam = "stale";
    copy.m_strReserved = "stale";
    static_cast<ITradeTask*>(m_pTask)->GetTaskState(&copy);
    EXPECT_EQ(1, copy.m_nStatus);
    EXPECT_EQ(1, copy.m_nPrevStatus);
    EXPECT_EQ(0, copy.m_nSentCount);
    EXPECT_EQ(0, copy.m_nSentVol);
    EXPECT_EQ(0, copy.m_tCreateTime);
    EXPECT_EQ(0, copy.m_bTextsReady);
    EXPECT_TRUE(copy.m_strParam.IsEmpty());
    EXPECT_TRUE(copy.m_strReserved.IsEmpty());

    CZiridiOrder slice;
    EXPECT_EQ(99, slice.m_eType);
    EXPECT_EQ(999, slice.m_eTT);
    EXPECT_EQ('N', slice.m_eBS2);
    EXPECT_EQ(5, slice.m_eOffset);
    EXPECT_EQ(' ', slice.m_eCond);
    EXPECT_EQ(0, slice.m_nOrderVol);
    EXPECT_EQ(0, slice.m_tSendTime);
    EXPECT_EQ(0.0, slice.m_fOrderPrice);
    EXPECT_TRUE(slice.m_strBatchID.IsEmpty());
}

TEST_F(TaskObject, SubscribeMakesThreeCallsInOrder)
{
    TqSymbolHandle h = Open("2330.TW");
    // Clears whatever opening the symbol recorded, so the list holds the subscription calls alone.
    CMarketStore::Get().ClearCalls();
    EXPECT_TRUE(m_pTask->Subscribe(h, true));
    EXPECT_TRUE(m_pTask->Subscribe(h, false));
    // The first three entries come from Subscribe with true, the last three from false. Removal
    // goes in the same order as adding, the quote first and then the two ticks, and does not
    // reverse it.
    const std::vector<std::string> expected = {"TqSymbolAddQuote(1,2)",     "TqSymbolAddTick(1,1,0,2)",
                                               "TqSymbolAddTick(1,8,0,2)",  "TqSymbolRemoveQuote(1,2)",
                                               "TqSymbolRemoveTick(1,1,2)", "TqSymbolRemoveTick(1,8,2)"};
    EXPECT_EQ(expected, Calls());
    CMarketStore::Get().ClearCalls();
    // A null handle is refused before any call reaches the store.
    EXPECT_FALSE(m_pTask->Subscribe(nullptr, true));
    EXPECT_TRUE(Calls().empty());
    // This handle was never put in a slot, so releasing the task would not give it back and the
    // check in TearDown would count it as open.
    TqReleaseSymbol(1);
}

TEST_F(TaskObject, SymbolSlotsZeroToThreeOnly)
{
    struct Case
    {
        int nSlot;
        bool bStored;
    };
    // 0 and 3 are the ends of the valid range, 4 and -1 the first values outside it, and the last
    // two the largest and smallest int. The smallest is written as a subtraction because
    // 2147483648 does not fit an int literal.
    const Case cases[] = {{0, true},   {3, true},           {4, false},
                          {-1, false}, {0x7fffffff, false}, {-0x7fffffff - 1, false}};
    TqSymbolHandle h = reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(0x55));
    for (const Case& c : cases)
    {
        // A new task for each case keeps the counts apart: a stored handle gives 1 and a refused
        // one 0, whatever the earlier cases did.
        CTask task;
        EXPECT_EQ(c.bStored, task.SetSymbol(c.nSlot, h)) << c.nSlot;
        EXPECT_EQ(c.bStored ? 1 : 0, task.PeekSymbolCount()) << c.nSlot;
    }
}

TEST_F(TaskObject, ReleaseSymbolsGoesSlotByslotAndEmptiesTheMap)
{
    TqSymbolHandle h1 = Open("2330.TW");
    TqSymbolHandle h2 = Open("2317.TW");
    // Slot 1 is filled before slot 0, and h2 is also subscribed first, so the expected list, which
    // starts with handle 1, proves that release follows the slot number and not the order of
    // filling.
    ASSERT_TRUE(m_pTask->SetSymbol(1, h2));
    ASSERT_TRUE(m_pTask->SetSymbol(0, h1));
    ASSERT_TRUE(m_pTask->SetSymbol(2, nullptr)); // an empty slot is skipped
    m_pTask->Subscribe(h2, true);
    m_pTask->Subscribe(h1, true);
    CMarketStore::Get().ClearCalls();
    m_pTask->ReleaseSymbols();
    const std::vector<std::string> expected = {"TqSymbolRemoveQuote(1,2)",  "TqSymbolRemoveTick(1,1,2)",
                                               "TqSymbolRemoveTick(1,8,2)", "TqReleaseSymbol(1)",
                                               "TqSymbolRemoveQuote(2,2)",  "TqSymbolRemoveTick(2,1,2)",
                                               "TqSymbolRemoveTick(2,8,2)", "TqReleaseSymbol(2)"};
    EXPECT_EQ(expected, Calls());
    EXPECT_EQ(0, m_pTask->PeekSymbolCount());
    CMarketStore::Get().ClearCalls();
    // The slots were emptied by the first call, so a second one has nothing to release and makes
    // no calls. This is what lets a later Release of the task run without giving a handle back
    // twice.
    m_pTask->ReleaseSymbols();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TaskObject, CopySettingDataLogsOneLineWithTheKeyMasked)
{
    m_pTask->SetIdentity("RULE", "task-1");
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    record.m_eTT = 7;
    record.m_eBS1 = 'B';
    record.m_eBS2 = 'S';
    record.m_eOT = 9;
    record.m_ePT = 4;
    record.m_eWPT = 1;
    record.m_eOffset = 2;
    record.m_strProdID2 = "2317.TW";
    record.m_strProdName2 = "HH";
    record.m_nSpread = -3;
    record.m_fPrice = 12.34567;
    EXPECT_EQ(1, m_pTask->CopySettingData(&record));
    ASSERT_EQ(1u, m_host.logger.lines.size());
    // Side and condition codes are logged as numbers, so 'B' appears as 66 and 'S' as 83. The
    // price is rounded to four decimals, 12.34567 to 12.3457. No space stands before m_strAccSSID
    // or m_nVol, and the comparison is exact, so a change of spacing fails here.
    EXPECT_EQ("task-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CopySettingData TradeData "
              "m_eType:0 m_eTT:7 m_eBS:66 m_eBS1:66 m_eBS2:83 m_eOT:9 m_ePT:4 m_eWPT:1 m_eOffset:2 m_eCond:82"
              "m_strAccSSID:SSID-1 m_strTradeID:T-9800123 m_strAccUI:9800-123456 m_strTradeKEY:*** "
              "m_strProdID:2330.TW m_strProdName:TSMC m_strProdID2:2317.TW m_strProdName2:HH"
              "m_nVol:10000 m_nVolDivide:3000 m_nInterval:30 m_nSpread:-3 m_fPrice:12.3457",
              m_host.logger.lines[0]);
    EXPECT_EQ(1, m_host.logger.levels[0]);

    const TradeData& d = *m_pTask->PeekTradeData();
    EXPECT_EQ("KEY-SECRET", Str(d.m_strTradeKEY)); // kept for the slices, only the log hides it
    EXPECT_EQ(-3, d.m_nSpread);
    // The rounding belongs to the log text; the task keeps the full price.
    EXPECT_EQ(12.34567, d.m_fPrice);
    EXPECT_EQ('S', d.m_eBS2);

    // An empty key is logged as empty and not as ***, so the line still tells whether a key was
    // set.
    record.m_strTradeKEY.Empty();
    m_pTask->CopySettingData(&record);
    EXPECT_NE(std::string::npos, m_host.logger.lines[1].find("m_strTradeKEY: m_strProdID:"));
}

// The settings line at the edges of what a record holds: texts as C strings (up to a zero byte), a text
// longer than any buffer on the stack, the extreme numbers; and the line costs one allocation.
TEST_F(TaskObject, SettingsLineAtTheEdgesIsWhatFormattingWrites)
{
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    const std::string strLong(700, 'L');
    // The length of 5 is needed to get the zero byte and "CD" into the string; built from the bare
    // literal it would end at "AB". The log line shows just "AB".
    record.m_strProdName = CString("AB\0CD", 5);
    record.m_strProdName2 = strLong.c_str();
    record.m_strAccSSID.Empty();
    record.m_eType = INT_MIN;
    record.m_eCond = INT_MAX;
    record.m_nVol = INT_MIN;
    record.m_nSpread = INT_MAX;
    // Close to the lowest double: with %.4f it prints a sign, 309 digits, the point and four
    // decimals, 315 characters in all.
    record.m_fPrice = -1.7976931348623157e308;
    m_pTask->SetIdentity("RULE", "task-1");
    EXPECT_EQ(1, m_pTask->CopySettingData(&record));
    const TradeData& d = *m_pTask->PeekTradeData();
    // The numbers are formatted into two fixed buffers, while the texts are joined as std::string
    // below, because the name of 700 letters would not fit the first buffer.
    char szHead[512];
    std::snprintf(szHead, sizeof(szHead),
                  "m_eType:%d m_eTT:%d m_eBS:%d m_eBS1:%d m_eBS2:%d m_eOT:%d m_ePT:%d m_eWPT:%d m_eOffset:%d "
                  "m_eCond:%d",
                  d.m_eType, d.m_eTT, d.m_eBS, d.m_eBS1, d.m_eBS2, d.m_eOT, d.m_ePT, d.m_eWPT, d.m_eOffset,
                  d.m_eCond);
    char szTail[1024];
    std::snprintf(szTail, sizeof(szTail),
                  "m_nVol:%d m_nVolDivide:%d m_nInterval:%d m_nSpread:%d m_fPrice:%.4f", d.m_nVol,
                  d.m_nVolDivide, d.m_nInterval, d.m_nSpread, d.m_fPrice);
    const std::string strExpected =
        std::string("task-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CopySettingData "
                    "TradeData ") +
        szHead + "m_strAccSSID: m_strTradeID:T-9800123 m_strAccUI:9800-123456 " +
        "m_strTradeKEY:*** m_strProdID:2330.TW m_strProdName:AB m_strProdID2: " + "m_strProdName2:" +
        strLong + szTail;
    ASSERT_EQ(1u, m_host.logger.lines.size());
    EXPECT_EQ(strExpected, m_host.logger.lines[0]);
    // The expected line is built from the task's own copy, so these two checks tie it to the
    // literal extremes and show that the copy did not change them.
    EXPECT_NE(std::string::npos, strExpected.find("m_eType:-2147483648 "));
    EXPECT_NE(std::string::npos, strExpected.find("m_fPrice:-17976931348623157"));

    // Copied again with numbers of their usual length: the texts are written into the task's own buffers,
    // which have the room, and the line is the one allocation.
    record.m_fPrice = 101.5;
    CAllocationCount count;
    EXPECT_EQ(1, m_pTask->CopySettingData(&record));
    EXPECT_EQ(1, count.Take());
}

TEST_F(TaskObject, CopySettingDataWithoutRecordOrTradeData)
{
    EXPECT_EQ(0, m_pTask->CopySettingData(nullptr));
    // The first flag drops the trade data and the second the task state. Without trade data the
    // copy returns 0 and logs nothing, even though the record is good.
    m_pTask->DropRecordsForTest(true, false);
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    EXPECT_EQ(0, m_pTask->CopySettingData(&record));
    EXPECT_TRUE(m_host.logger.lines.empty());
}

TEST_F(TaskObject, LogLinesAreDroppedWithoutServicesOrLogger)
{
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    // The services were handed over in SetUp, so this change takes effect only because the task
    // looks up the logger through that pointer when it logs. The copy still returns 1, since
    // logging is no condition for it.
    m_host.services.pLogger = nullptr;
    EXPECT_EQ(1, m_pTask->CopySettingData(&record));
    m_pTask->SetServices(nullptr);
    EXPECT_EQ(1, m_pTask->CopySettingData(&record));
    EXPECT_TRUE(m_host.logger.lines.empty());
}

TEST_F(TaskObject, GetTaskStateCopiesEveryField)
{
    m_pTask->SetIdentity("RULE-ID", "TASK-ID");
    // Fill a host record with junk first, to see that every field is written.
    TaskState host;
    host.m_strParam = "junk";
    host.m_nSentVol = 0x7f7f7f7f;
    host.m_tCreateTime = -77;
    host.m_strAccount = "junk";
    static_cast<ITradeTask*>(m_pTask)->GetTaskState(&host);
    EXPECT_EQ("RULE-ID", Str(host.m_strRuleID));
    EXPECT_EQ("TASK-ID", Str(host.m_strTaskID));
    EXPECT_TRUE(host.m_strParam.IsEmpty());
    EXPECT_EQ(0, host.m_nSentVol);
    EXPECT_EQ(0, host.m_tCreateTime);
    EXPECT_TRUE(host.m_strAccount.IsEmpty());
    static_cast<ITradeTask*>(m_pTask)->GetTaskState(nullptr); // nothing to write to
}

TEST_F(TaskObject, WithoutTaskStateTheQueriesGiveDefaults)
{
    m_pTask->DropRecordsForTest(false, true);
    ITradeTask* pTask = m_pTask;
    // 0 here sets a missing state apart from a new task, whose status is 1.
    EXPECT_EQ(0, pTask->GetStatus());
    EXPECT_TRUE(pTask->GetTaskID().IsEmpty());
    m_pTask->SetIdentity("a", "b");
    TaskState host;
    // 42 is a marker: with no state to copy from, GetTaskState must leave the host's record as it
    // was.
    host.m_nStatus = 42;
    pTask->GetTaskState(&host);
    EXPECT_EQ(42, host.m_nStatus);
}

TEST_F(TaskObject, ReleaseUnsubscribesAndReleasesBeforeTheObjectGoes)
{
    TqSymbolHandle h = Open("2330.TW");
    m_pTask->SetSymbol(0, h);
    m_pTask->Subscribe(h, true);
    CZiridiOrder* pSlice = new CZiridiOrder;
    // A volume above zero makes this a slice that could be sent, so the empty batch list at the
    // end means something. Once added, the slice belongs to the task, and the test must not delete
    // it.
    pSlice->m_nOrderVol = 3;
    // A pending slice is deleted without being sent.
    const_cast<CZiridiOrderArray&>(m_pTask->PeekOrders()).Add(pSlice);
    CMarketStore::Get().ClearCalls();
    static_cast<ITradeTask*>(m_pTask)->Release();
    // Release has ended the object's life, so the pointer is cleared to keep TearDown from
    // releasing it again.
    m_pTask = nullptr;
    const std::vector<std::string> expected = {"TqSymbolRemoveQuote(1,2)", "TqSymbolRemoveTick(1,1,2)",
                                               "TqSymbolRemoveTick(1,8,2)", "TqReleaseSymbol(1)"};
    EXPECT_EQ(expected, Calls());
    EXPECT_TRUE(m_host.sender.batches.empty());
}

// A log line costs one allocation, the text the host's logger is given: an operation that only writes its
// line makes no other.
TEST_F(TaskObject, ALogLineCostsOneAllocation)
{
    TakeTypicalOrder();
    ITradeTask* pTask = m_pTask;
    struct LineCase
    {
        const char* pszLine;
        // A plain function pointer is enough because the lambdas capture nothing, and calling
        // through it adds no allocation to the count.
        void (*pfnCall)(ITradeTask* pTask);
    };
    // CheckSendOrder is called once in this test, and that matters: its line is kept after the
    // first call, so a second call would count 0 and not 1.
    const LineCase cases[] = {
        {"SetStatusStartStop - STOP", [](ITradeTask* p) { p->SetStatusStartStop(0); }},
        {"SetStatusStartStop - START", [](ITradeTask* p) { p->SetStatusStartStop(1); }},
        {"CancelOrder", [](ITradeTask* p) { p->CancelOrder(CString()); }},
        {"CheckSendOrder Start check sned order",
         [](ITradeTask* p) { p->CheckSendOrder(20240305, 93000, nullptr, nullptr); }},
    };
    for (const LineCase& c : cases)
    {
        m_host.logger.lines.clear();
        CAllocationCount count;
        c.pfnCall(pTask);
        // The count is taken before the expected strings are built, since building them allocates
        // too.
        EXPECT_EQ(1, count.Take()) << c.pszLine;
        EXPECT_EQ((std::vector<std::string>{
                      std::string("task-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::") + c.pszLine}),
                  m_host.logger.lines);
    }
}

// The line every send check begins with is made once: a task's later send checks cost no allocation for
// it, and the line follows the task's identity.
TEST_F(TaskObject, TheSendCheckLineIsMadeOnce)
{
    TakeTypicalOrder();
    ITradeTask* pTask = m_pTask;
    const std::string strText =
        " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Start check sned order";
    m_host.logger.lines.clear();
    // This first check makes the line and pays for it outside the counted loop. The loop changes
    // the time on each pass, which does not matter to the kept line because the time is not part
    // of it.
    pTask->CheckSendOrder(20240305, 93000, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        CAllocationCount count;
        pTask->CheckSendOrder(20240305, 93001 + i, nullptr, nullptr);
        EXPECT_EQ(0, count.Take()) << i;
    }
    // The new names first lengthen the identity and then shorten it, task-1 to task-22 to task-3,
    // so a line that kept the old name or left over its last character would show up in the
    // comparison.
    m_pTask->SetIdentity("RULE", "task-22");
    pTask->CheckSendOrder(20240305, 93010, nullptr, nullptr);
    m_pTask->SetIdentity("RULE", "task-3");
    pTask->CheckSendOrder(20240305, 93011, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"task-1" + strText, "task-1" + strText, "task-1" + strText,
                                        "task-1" + strText, "task-22" + strText, "task-3" + strText}),
              m_host.logger.lines);
}
