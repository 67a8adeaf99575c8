// Slicing and timed sending of a task: TradeVolDivide, FillOrder, GetOrderPrice, CheckSendOrder,
// CancelOrder, RescheduleOrders and SetStatusStartStop, with the status changes they make.
#include "task/TaskCheckPrice.h"

#include "MarketStore.h"
#include "support/FakeHost.h"
#include "support/QuoteBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Log lines are compared whole. A line begins with the task id given to SetIdentity, a blank, and
// the class name with its colons; the tests append the method name and its text. Without the
// status record the id part is empty and the line begins with the blank.
const std::string kPrefix = "TASK-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::";

// (lots, send time - T) of each pending slice.
typedef std::vector<std::pair<int, FwTime64>> SliceList;

// Each test gets a new task wired to a fake host, whose logger, call journal and order sender
// record what the task does. The tests drive the task through its interfaces, move the clock by
// hand, and then read the status record and the pending slices directly from the task.
class OrderSlicing : public ::testing::Test
{
protected:
    // The moment the clock starts at. Slice times are compared as seconds after it, so an expected
    // 30 means 09:30:30 local time, whatever time zone the test runs in.
    static FwTime64 T() { return LocalSeconds(2024, 3, 5, 9, 30, 0); }

    OrderSlicing() : m_clock(T()) {}

    // The host's services, the sender and the identity are set before the order record is copied
    // in. Reload comes last because it also empties the log and the journal, so a test sees just
    // the lines and calls it causes itself.
    void SetUp() override
    {
        FillTypicalOrder(m_record);
        m_pTask = new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;
        m_pTask->SetServices(&m_host.services);
        m_pTask->SetOrderSender(&m_host.sender);
        m_pTask->SetIdentity("RULE", "TASK-1");
        Reload();
    }

    // The task is given back through Release, not deleted. This happens before the fixture's
    // members are destroyed, so the services and the sender whose addresses it holds still exist.
    // The market store is shared by the whole process, so its default content is loaded again for
    // the next test.
    void TearDown() override
    {
        Task()->Release();
        CMarketStore::Get().LoadDefault();
    }

    // Task and Control are two interfaces of the same object: the first has the calls a host makes
    // (CheckTask, CheckSendOrder, CancelOrder), the second the inner steps (TradeVolDivide,
    // FillOrder, GetOrderPrice), so that a step can be tested alone.
    ITradeTask* Task() { return m_pTask; }
    IdaTradeRuleCheckPrice* Control() { return m_pTask; }
    // Refers to the live record, so a value read after a call is the new one. The pointer is not
    // checked: a test that drops the status record must not call this afterwards.
    const TaskState& State() const { return *m_pTask->PeekTaskState(); }
    // For states that no operation of these tests reaches (error status, counters near their limits).
    TaskState& EditState() { return const_cast<TaskState&>(*m_pTask->PeekTaskState()); }
    // Borrowed from the task's list. Once a slice has been sent or cancelled, such a pointer may
    // only be compared as an address, as the order tests do, and not read through.
    CZiridiOrder* Slice(INT_PTR i) const { return m_pTask->PeekOrders()[i]; }
    INT_PTR SliceCount() const { return m_pTask->PeekOrders().GetSize(); }

    // Copies the (changed) order record into the task and forgets the calls made so far.
    void Reload()
    {
        m_pTask->CopySettingData(&m_record);
        Forget();
    }
    // The sender's batches are kept, so a test that sends several times sees them add up.
    void Forget()
    {
        m_host.logger.lines.clear();
        m_host.journal.calls.clear();
    }
    // Volume and slice size are in units, not lots, and the interval is in seconds. The lot size
    // belongs to the fake symbol information and is asked for when the order is cut, so it can be
    // changed without a reload.
    void SetOrder(int nVol, int nDivide, int nInterval)
    {
        m_record.m_nVol = nVol;
        m_record.m_nVolDivide = nDivide;
        m_record.m_nInterval = nInterval;
        Reload();
    }

    // The times are relative to T() and not to the clock as it stands: after the clock has
    // advanced 500 seconds, a slice timed for now shows as 500.
    SliceList Slices() const
    {
        SliceList slices;
        for (INT_PTR i = 0; i < SliceCount(); ++i)
            slices.emplace_back(Slice(i)->m_nOrderVol, Slice(i)->m_tSendTime - T());
        return slices;
    }

    // Splits one moment into the two numbers a host passes, a date such as 20240305 and a time of
    // day such as 93000. Callers preset the flags to -1, a value the task does not write, so that
    // a flag left untouched shows.
    int CheckSendAt(FwTime64 t, int* pbSent, int* pbFinished)
    {
        return Task()->CheckSendOrder(LocalDate(t), LocalTimeOfDay(t), pbSent, pbFinished);
    }

    // Slices made as the first quote makes them, and the task sending, as CheckTask leaves it.
    void StartSending(const char* pszBatch = "batch-1")
    {
        // TradeVolDivide leaves the status alone, so the two status fields are set by hand below.
        // The previous status must be watching, since tests check that later steps keep or replace
        // it.
        ASSERT_NE(0, Control()->TradeVolDivide(pszBatch, 100.0));
        EditState().m_nPrevStatus = TASK_WATCHING;
        EditState().m_nStatus = TASK_SENDING;
        Forget();
    }

    CFakeHost m_host;
    CFakeOrderRecord m_record;
    CTestClock m_clock;
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* m_pTask = nullptr;
};

// ---- the typical road ----

TEST_F(OrderSlicing, TypicalOrderGoesOutInFourTimedBatchesAndCompletes)
{
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 0, bStarted = 0;
    CString strBatch;
    ASSERT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, &strBatch));
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Slices());

    // 10000 units in lots of 1000 are 10 lots. Slices of 3000 units hold 3 lots each, which leaves
    // 1 lot for the fourth.
    const int anLots[] = {3, 3, 3, 1};
    for (int i = 0; i < 4; ++i)
    {
        // Each slice is asked for one second before its time and again at that very second, so a
        // comparison that is off by one fails on one side or the other.
        const FwTime64 tDue = T() + 30 * i;
        int bSent = -1, bFinished = -1;
        ASSERT_EQ(1, CheckSendAt(tDue - 1, &bSent, &bFinished));
        EXPECT_EQ(0, bSent) << "slice " << i << " one second early";
        EXPECT_EQ(0, bFinished);
        ASSERT_EQ(1, CheckSendAt(tDue, &bSent, &bFinished));
        EXPECT_EQ(1, bSent);
        // The finished flag comes with the call that sends the last slice; no further call on an
        // empty list is needed.
        EXPECT_EQ(i == 3 ? 1 : 0, bFinished);
        ASSERT_EQ(static_cast<size_t>(i + 1), m_host.sender.batches.size());
        const CSentBatches::Batch batch = m_host.sender.batches.back();
        ASSERT_EQ(1u, batch.size());
        EXPECT_EQ(anLots[i], batch[0].nOrderVol);
        EXPECT_EQ(tDue, batch[0].tSendTime);
        EXPECT_EQ(Str(strBatch), batch[0].strBatchID);
        EXPECT_EQ("2330.TW", batch[0].strProdID);
        EXPECT_DOUBLE_EQ(101.5, batch[0].fOrderPrice);
    }
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
    EXPECT_EQ(4, State().m_nSentCount);
    EXPECT_EQ(10, State().m_nSentVol);
    EXPECT_EQ(0, SliceCount());
    // The count in the line is that of the batch just sent, 1, and not the 4 slices sent in all.
    EXPECT_EQ(kPrefix + "CheckSendOrder Send order count 1", m_host.logger.lines.back());
}

// ---- TradeVolDivide ----

struct DivideCase
{
    // Volume, slice size and lot size are in units; the expected slices are in lots, each with its
    // offset from T() in seconds.
    const char* pszName;
    int nVol, nDivide, nInterval, nLot;
    SliceList slices;
};

class TradeVolDivideCases : public OrderSlicing, public ::testing::WithParamInterface<DivideCase>
{
};

TEST_P(TradeVolDivideCases, CutsLotsIntoTimedSlicesOfOneBatch)
{
    const DivideCase& c = GetParam();
    // Set before the cut, which asks the host for the lot size through GetTradeUnit; the last
    // check of this test looks for that call.
    m_host.symbolInfo.nLot = c.nLot;
    SetOrder(c.nVol, c.nDivide, c.nInterval);
    EXPECT_NE(0, Control()->TradeVolDivide("batch-7", 100.0));
    EXPECT_EQ(c.slices, Slices());
    for (INT_PTR i = 0; i < SliceCount(); ++i)
    {
        EXPECT_EQ("batch-7", Str(Slice(i)->m_strBatchID));
        EXPECT_EQ("2330.TW", Str(Slice(i)->m_strProdID)); // filled
        EXPECT_DOUBLE_EQ(101.5, Slice(i)->m_fOrderPrice);
    }
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus); // the caller moves the status
    EXPECT_TRUE(m_host.journal.Contains("GetTradeUnit(0,1,2330.TW)"));
}

// Units are turned into lots by dividing and dropping the rest: 2500 units are 2 lots, and 500
// units are never sent. A slice size of 500 gives 0 lots per slice, which means one slice with the
// whole order. The interval is added once per slice, so 0 puts all slices at the same second and
// -30 puts each one before the last.
INSTANTIATE_TEST_SUITE_P(
    Table, TradeVolDivideCases,
    ::testing::Values(
        DivideCase{"RestOnTheLastSlice", 10000, 3000, 30, 1000, {{3, 0}, {3, 30}, {3, 60}, {1, 90}}},
        DivideCase{"ExactMultiple", 10000, 5000, 30, 1000, {{5, 0}, {5, 30}}},
        DivideCase{"SliceBelowOneLot", 10000, 500, 30, 1000, {{10, 0}}},
        DivideCase{"SliceZero", 10000, 0, 30, 1000, {{10, 0}}},
        DivideCase{"UnitsBelowOneLotAreNotSent", 2500, 1000, 60, 1000, {{1, 0}, {1, 60}}},
        DivideCase{"IntervalZeroSameTime", 9000, 3000, 0, 1000, {{3, 0}, {3, 0}, {3, 0}}},
        DivideCase{"NegativeIntervalKeepsItsSign", 3000, 1000, -30, 1000, {{1, 0}, {1, -30}, {1, -60}}},
        DivideCase{"LotOfOneUnit", 7, 3, 10, 1, {{3, 0}, {3, 10}, {1, 20}}}),
    [](const ::testing::TestParamInfo<DivideCase>& info) { return std::string(info.param.pszName); });

// An order below one lot can never be sent: no slice (never one of 0 lots), an error order, and one line
// that says why.
TEST_F(OrderSlicing, TradeVolDivideRefusesAnOrderBelowOneLot)
{
    // The first three orders are positive but come to 0 lots; the last two are zero and negative.
    // The slice size varies above, below and equal to the order, because it must not matter here.
    const int arrCases[][2] = {{500, 3000}, {999, 500}, {999, 999}, {0, 1000}, {-1000, 1000}};
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(std::to_string(c[0]) + " units in slices of " + std::to_string(c[1]));
        // The case before left the task in the error status. Without this reset the previous
        // status would not be watching, and the check of it below would fail from the second case
        // on.
        EditState().m_nStatus = EditState().m_nPrevStatus = TASK_WATCHING;
        m_host.logger.lines.clear();
        SetOrder(c[0], c[1], 30);
        EXPECT_EQ(0, Control()->TradeVolDivide("b", 100.0));
        EXPECT_EQ(0, SliceCount());
        EXPECT_EQ(TASK_ERROR, State().m_nStatus);
        EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
        ASSERT_FALSE(m_host.logger.lines.empty());
        EXPECT_EQ(kPrefix + "SetErrorOrder order of " + std::to_string(c[0]) + " units below one lot of 1000",
                  m_host.logger.lines.back());
    }
}

TEST_F(OrderSlicing, TradeVolDivideTakesLotOneWithoutSymbolInfo)
{
    m_host.services.pSymbolInfo = nullptr;
    EXPECT_NE(0, Control()->TradeVolDivide("b", 100.0));
    // Without symbol information a lot is one unit, so the same 10000 units are cut into 3000,
    // 3000, 3000 and 1000 lots.
    EXPECT_EQ((SliceList{{3000, 0}, {3000, 30}, {3000, 60}, {1000, 90}}), Slices());
}

TEST_F(OrderSlicing, TradeVolDivideRefusesALotSizeOfZeroOrBelow)
{
    // A lot size of 0 would be a division by zero, and a negative one would give negative lots.
    // The cut is refused before any slice is made, with one line that names the value.
    for (int nLot : {0, -1000, INT_MIN})
    {
        m_host.symbolInfo.nLot = nLot;
        Forget();
        EXPECT_EQ(0, Control()->TradeVolDivide("b", 100.0)) << nLot;
        EXPECT_EQ(0, SliceCount());
        ASSERT_EQ(1u, m_host.logger.lines.size());
        EXPECT_EQ(kPrefix + "TradeVolDivide invalid lot size " + std::to_string(nLot),
                  m_host.logger.lines[0]);
    }
}

TEST_F(OrderSlicing, LotSizeZeroLeavesTheTaskWatchingAfterTheFirstQuote)
{
    m_host.symbolInfo.nLot = 0;
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 0, bStarted = 0;
    // An unusable lot size is treated differently from an order below one lot: the quote counts as
    // handled, but the task stays watching and does not go into the error status. CancelOrder is
    // logged after the failed cut, even though there is no slice to delete.
    EXPECT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, nullptr));
    EXPECT_EQ(1, bHandled);
    EXPECT_EQ(0, bStarted);
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(0, SliceCount());
    ASSERT_EQ(4u, m_host.logger.lines.size());
    EXPECT_EQ(kPrefix + "TradeVolDivide invalid lot size 0", m_host.logger.lines[2]);
    EXPECT_EQ(kPrefix + "CancelOrder", m_host.logger.lines[3]);
}

TEST_F(OrderSlicing, TradeVolDivideWithoutTradeDataMakesNothing)
{
    // The first flag drops the trade data, the second the status record; the other tests use the
    // same two flags to take away one record at a time.
    m_pTask->DropRecordsForTest(true, false);
    EXPECT_EQ(0, Control()->TradeVolDivide("b", 100.0));
    EXPECT_EQ(0, SliceCount());
}

TEST_F(OrderSlicing, TradeVolDivideStopsAtTheFirstFailedFillAndKeepsItsSlices)
{
    // The error status makes FillOrder return 0, but only after it has written the fields. The
    // four slices are made before the first is filled, so all of them stay in the list: the first
    // filled, the others still as they were made.
    EditState().m_nStatus = TASK_ERROR;
    EXPECT_EQ(0, Control()->TradeVolDivide("b", 100.0));
    ASSERT_EQ(4, SliceCount());
    EXPECT_EQ("2330.TW", Str(Slice(0)->m_strProdID)); // filled, then the fill failed
    EXPECT_EQ("", Str(Slice(1)->m_strProdID));        // never reached
    EXPECT_EQ(99, Slice(1)->m_eType);
}

// Many slices, made in runs, share each text of the order and of the batch id, and give every reference
// back when they go (sent, cancelled or cleared), as slices filled one by one would.
TEST_F(OrderSlicing, ManySlicesShareTheOrdersTextsAndGiveThemBack)
{
    m_host.symbolInfo.nLot = 1;
    SetOrder(1000, 1, 1); // 1,000 slices: several runs and a part run
    const TradeData& d = *m_pTask->PeekTradeData();
    // Reads the reference count out of the string's own memory: the header lies directly before
    // the characters, so one header's size back from the text is its start. This depends on the
    // layout of CFwStringData and must change with it.
    auto refs = [](const CString& str)
    { return (reinterpret_cast<const CFwStringData*>(str.GetString()) - 1)->nRefs; };
    const CString strBatch("batch-1");
    // Taken before the cut because the order's texts may already be shared with other holders;
    // only the difference made by the slices is checked.
    const LONG nProdBefore = refs(d.m_strProdID);
    const LONG nAccBefore = refs(d.m_strAccUI);
    ASSERT_EQ(1, Control()->TradeVolDivide(strBatch, 100.0));
    ASSERT_EQ(1000, SliceCount());
    EXPECT_EQ(nProdBefore + 1000, refs(d.m_strProdID));
    EXPECT_EQ(nAccBefore + 1000, refs(d.m_strAccUI));
    // One reference is the local variable's own, and 1000 are the slices'.
    EXPECT_EQ(1 + 1000, refs(strBatch));
    for (INT_PTR i = 0; i < SliceCount(); ++i)
    {
        ASSERT_TRUE(Slice(i)->m_strProdID.SharesBufferWith(d.m_strProdID)) << i;
        ASSERT_TRUE(Slice(i)->m_strBatchID.SharesBufferWith(strBatch)) << i;
        ASSERT_EQ(d.m_eType, Slice(i)->m_eType) << i;
    }
    // 300 go out, 700 are cancelled.
    int bSent = 0, bFinished = 0;
    // The slices are due at T() + 0, 1, 2 and so on. At T() + 299 those numbered 0 to 299 are due,
    // which is 300, and each gives back its references as it leaves the list.
    ASSERT_EQ(1, Task()->CheckSendOrder(LocalDate(T() + 299), LocalTimeOfDay(T() + 299), &bSent, &bFinished));
    EXPECT_EQ(700, SliceCount());
    EXPECT_EQ(nProdBefore + 700, refs(d.m_strProdID));
    EXPECT_EQ(1, Task()->CancelOrder(CString()));
    EXPECT_EQ(nProdBefore, refs(d.m_strProdID));
    EXPECT_EQ(nAccBefore, refs(d.m_strAccUI));
    EXPECT_EQ(1, refs(strBatch));
}

TEST_F(OrderSlicing, SendTimesStopAtTheEndOfTheTimeRange)
{
    const FwTime64 tMax = std::numeric_limits<FwTime64>::max();
    const FwTime64 tMin = std::numeric_limits<FwTime64>::min();
    // Ten seconds before the largest time, adding INT_MAX seconds would overflow. The second slice
    // stops at the largest value instead, and the third stays there.
    m_clock.Set(tMax - 10);
    SetOrder(3000, 1000, INT_MAX);
    ASSERT_NE(0, Control()->TradeVolDivide("b", 100.0));
    EXPECT_EQ(tMax - 10, Slice(0)->m_tSendTime);
    EXPECT_EQ(tMax, Slice(1)->m_tSendTime);
    EXPECT_EQ(tMax, Slice(2)->m_tSendTime);

    // A cut appends to the list. Without this cancel the old slices would still be at positions 0
    // to 2, and the checks below would read them.
    Task()->CancelOrder("");
    m_clock.Set(tMin + 10);
    SetOrder(3000, 1000, INT_MIN);
    ASSERT_NE(0, Control()->TradeVolDivide("b", 100.0));
    EXPECT_EQ(tMin + 10, Slice(0)->m_tSendTime);
    EXPECT_EQ(tMin, Slice(1)->m_tSendTime);
    EXPECT_EQ(tMin, Slice(2)->m_tSendTime);
    // Re-timing adds the intervals again from the clock, so it has to stop at the lower end just
    // as the cut does.
    EXPECT_NE(0, Task()->RescheduleOrders(""));
    EXPECT_EQ(tMin, Slice(2)->m_tSendTime);

    // Times without a local calendar time are never due, and nothing breaks.
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, Task()->CheckSendOrder(99991231, 235959, &bSent, &bFinished));
    EXPECT_EQ(3, SliceCount());
}

// ---- FillOrder and GetOrderPrice ----

TEST_F(OrderSlicing, FillOrderCopiesTheOrderAndLeavesVolumeTimeAndBatch)
{
    // The two product sides differ and the type fields have different numbers, so a field copied
    // from its neighbour fails a check below.
    m_record.m_eBS1 = 'B';
    m_record.m_eBS2 = 'S';
    m_record.m_eOT = 9;
    m_record.m_ePT = 4;
    m_record.m_eOffset = 3;
    m_record.m_strProdID2 = "2317.TW";
    m_record.m_strProdName2 = "Hon Hai";
    Reload();
    CZiridiOrder order;
    // Volume, send time and batch id belong to the slice and not to the order; the cut sets them
    // for each slice. They are preset here to show that FillOrder does not touch them.
    order.m_nOrderVol = 7;
    order.m_tSendTime = 1234;
    order.m_strBatchID = "keep";
    EXPECT_NE(0, Control()->FillOrder(&order, 100.0));
    EXPECT_EQ(0, order.m_eType);
    EXPECT_EQ(1, order.m_eTT);
    EXPECT_EQ('B', order.m_eBS);
    EXPECT_EQ('B', order.m_eBS1);
    EXPECT_EQ('S', order.m_eBS2);
    EXPECT_EQ(9, order.m_eOT);
    EXPECT_EQ(4, order.m_ePT);
    EXPECT_EQ(3, order.m_eOffset);
    EXPECT_EQ('R', order.m_eCond);
    EXPECT_EQ("SSID-1", Str(order.m_strAccSSID));
    EXPECT_EQ("T-9800123", Str(order.m_strTradeID));
    EXPECT_EQ("9800-123456", Str(order.m_strAccUI));
    EXPECT_EQ("KEY-SECRET", Str(order.m_strTradeKEY));
    EXPECT_EQ("2330.TW", Str(order.m_strProdID));
    EXPECT_EQ("TSMC", Str(order.m_strProdName));
    EXPECT_EQ("2317.TW", Str(order.m_strProdID2));
    EXPECT_EQ("Hon Hai", Str(order.m_strProdName2));
    EXPECT_DOUBLE_EQ(101.5, order.m_fOrderPrice);
    EXPECT_EQ(7, order.m_nOrderVol);
    EXPECT_EQ(1234, order.m_tSendTime);
    EXPECT_EQ("keep", Str(order.m_strBatchID));
}

TEST_F(OrderSlicing, FillOrderFailsAfterFillingInTheErrorStatusAndWithoutItsRecords)
{
    // The result is 0 although the fields are filled, so a caller must go by the result and not by
    // the content. Without trade data, in contrast, nothing is written at all.
    EditState().m_nStatus = TASK_ERROR;
    CZiridiOrder order;
    EXPECT_EQ(0, Control()->FillOrder(&order, 100.0));
    EXPECT_EQ("2330.TW", Str(order.m_strProdID));
    EXPECT_EQ(0, Control()->FillOrder(nullptr, 100.0));
    m_pTask->DropRecordsForTest(true, false);
    CZiridiOrder untouched;
    EXPECT_EQ(0, Control()->FillOrder(&untouched, 100.0));
    EXPECT_EQ("", Str(untouched.m_strProdID));
}

// The expected tick calls are listed in order with their price argument, which shows that each
// step starts from the result of the one before and not from the reference price again.
struct PriceCase
{
    const char* pszName;
    int eWPT, eBS, nSpread, nStatus;
    double fExpected;
    std::vector<std::string> tickCalls;
};

class GetOrderPriceCases : public OrderSlicing, public ::testing::WithParamInterface<PriceCase>
{
};

TEST_P(GetOrderPriceCases, StepsTicksFromTheReferencePrice)
{
    const PriceCase& c = GetParam();
    m_record.m_eWPT = c.eWPT;
    m_record.m_eBS = c.eBS;
    m_record.m_nSpread = c.nSpread;
    Reload();
    EditState().m_nStatus = c.nStatus;
    EXPECT_DOUBLE_EQ(c.fExpected, Control()->GetOrderPrice(100.0));
    std::vector<std::string> tickCalls;
    // Only the tick calls are kept, since the journal records other services too, such as
    // IsSamePrice.
    for (const std::string& s : m_host.journal.calls)
        if (s.rfind("GetTickPrice", 0) == 0)
            tickCalls.push_back(s);
    EXPECT_EQ(c.tickCalls, tickCalls);
}

// The third argument is the direction, 1 up and 0 down. The fake tick is 0.5 here, so two steps up
// go from 100.0 over 100.5 to 101.0.
const std::string kUp0 = "GetTickPrice(2330.TW,,1,100.0000)";
const std::string kUp1 = "GetTickPrice(2330.TW,,1,100.5000)";
const std::string kDown0 = "GetTickPrice(2330.TW,,0,100.0000)";
const std::string kDown1 = "GetTickPrice(2330.TW,,0,99.5000)";

// With a price type of 0 the order's own price is used, without ticks and even in the error
// status. With other values a positive spread moves a buy up and a sell down, and a negative
// spread turns both round. A side that is neither goes up by the spread's size whatever its sign:
// -2 also ends at 101.0.
INSTANTIATE_TEST_SUITE_P(
    Table, GetOrderPriceCases,
    ::testing::Values(PriceCase{"OwnPrice", 0, 'B', 2, TASK_SENDING, 101.5, {}},
                      PriceCase{"OwnPriceEvenInError", 0, 'B', 2, TASK_ERROR, 101.5, {}},
                      PriceCase{"BuyAbove", 1, 'B', 2, TASK_WATCHING, 101.0, {kUp0, kUp1}},
                      PriceCase{"BuyNegativeBelow", 1, 'B', -2, TASK_WATCHING, 99.0, {kDown0, kDown1}},
                      PriceCase{"SellBelow", 1, 'S', 2, TASK_WATCHING, 99.0, {kDown0, kDown1}},
                      PriceCase{"SellNegativeAbove", 1, 'S', -2, TASK_WATCHING, 101.0, {kUp0, kUp1}},
                      PriceCase{"SellZeroTicks", 1, 'S', 0, TASK_WATCHING, 100.0, {}},
                      PriceCase{"OtherSideUpPositive", 1, 'N', 2, TASK_WATCHING, 101.0, {kUp0, kUp1}},
                      PriceCase{"OtherSideUpNegative", 1, 'N', -2, TASK_WATCHING, 101.0, {kUp0, kUp1}},
                      PriceCase{"AnyNonzeroWayTicks", 7, 'B', 1, TASK_WATCHING, 100.5, {kUp0}},
                      PriceCase{"ErrorStatusNoPrice", 1, 'B', 2, TASK_ERROR, 0.0, {}}),
    [](const ::testing::TestParamInfo<PriceCase>& info) { return std::string(info.param.pszName); });

TEST_F(OrderSlicing, GetOrderPriceStopsWhenTheTickNoLongerMoves)
{
    m_record.m_eWPT = 1;
    m_record.m_nSpread = 5;
    Reload();
    // The tick stops at 101.0, like a price limit. The steps give 100.5, 101.0 and 101.0 again;
    // the third equals the second, so the loop ends there with two of its five steps left.
    m_host.services.tickFunction = [](int, double fPrice)
    { return fPrice + 0.5 > 101.0 ? 101.0 : fPrice + 0.5; };
    EXPECT_DOUBLE_EQ(101.0, Control()->GetOrderPrice(100.0));
    EXPECT_EQ(3, m_host.journal.Count("GetTickPrice"));
    EXPECT_EQ(3, m_host.journal.Count("IsSamePrice"));
}

TEST_F(OrderSlicing, GetOrderPriceWithoutItsRecordsOrServices)
{
    m_record.m_eWPT = 1;
    m_record.m_nSpread = 1;
    Reload();
    m_pTask->SetServices(nullptr);
    EXPECT_DOUBLE_EQ(0.0, Control()->GetOrderPrice(100.0));
    // The services are put back before the trade data is dropped, so that the second check fails
    // for the missing data alone.
    m_pTask->SetServices(&m_host.services);
    m_pTask->DropRecordsForTest(true, false);
    EXPECT_DOUBLE_EQ(0.0, Control()->GetOrderPrice(100.0));
}

// ---- CheckSendOrder ----

struct DueCase
{
    // The slice's send time is given as calendar parts, the moment asked about as the two numbers
    // a host passes, including numbers that are no real date or time.
    const char* pszName;
    int nYear, nMonth, nDay, nHour, nMinute, nSecond; // the slice's local send time
    int nDate, nTime;                                 // asked
    bool bDue;
};

class DueCases : public OrderSlicing, public ::testing::WithParamInterface<DueCase>
{
};

TEST_P(DueCases, DateAndTimeOfDayAreOneMoment)
{
    const DueCase& c = GetParam();
    SetOrder(1000, 1000, 30);
    StartSending();
    // Overwrites the time the cut gave the only slice, so each case chooses its own send moment
    // without moving the clock.
    Slice(0)->m_tSendTime = LocalSeconds(c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute, c.nSecond);
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, Task()->CheckSendOrder(c.nDate, c.nTime, &bSent, &bFinished));
    EXPECT_EQ(c.bDue ? 1 : 0, bSent);
    EXPECT_EQ(c.bDue ? 0 : 1, SliceCount());
}

// The date decides first, and the time of day counts only on the same date. A slice of 4 March
// 23:59:50 is due on 5 March at time 5, which is 00:00:05, although 5 is the smaller number. A
// time past the end of the day covers that day's last second but not the next midnight, and a
// negative time lies before the day's first second.
INSTANTIATE_TEST_SUITE_P(
    Table, DueCases,
    ::testing::Values(DueCase{"AtTheSecond", 2024, 3, 5, 10, 0, 0, 20240305, 100000, true},
                      DueCase{"OneSecondEarly", 2024, 3, 5, 10, 0, 0, 20240305, 95959, false},
                      DueCase{"LaterTheSameDay", 2024, 3, 5, 10, 0, 0, 20240305, 235959, true},
                      DueCase{"YesterdayLateAfterMidnight", 2024, 3, 4, 23, 59, 50, 20240305, 5, true},
                      DueCase{"EarlierDateWhateverTheTime", 2024, 3, 4, 10, 0, 0, 20240305, -1, true},
                      DueCase{"AcrossTheYear", 2023, 12, 31, 23, 59, 59, 20240101, 0, true},
                      DueCase{"TomorrowEarly", 2024, 3, 6, 0, 0, 5, 20240305, 235959, false},
                      DueCase{"LaterDateEarlierTime", 2024, 3, 6, 8, 0, 0, 20240305, 120000, false},
                      DueCase{"TimeBeyondTheDay", 2024, 3, 5, 23, 59, 59, 20240305, 999999, true},
                      // A host that ends its day at 24:00:00: the day's last second is due, the next
                      // midnight is not (read as one number, 20240305 and 240000 would be it).
                      DueCase{"EndOfDayAt240000", 2024, 3, 5, 23, 59, 59, 20240305, 240000, true},
                      DueCase{"NextMidnightNotDueAt240000", 2024, 3, 6, 0, 0, 0, 20240305, 240000, false},
                      DueCase{"NextMidnightNotDueBeyondTheDay", 2024, 3, 6, 0, 0, 0, 20240305, 999999, false},
                      DueCase{"NextMidnightDueOnItsOwnDate", 2024, 3, 6, 0, 0, 0, 20240306, 0, true},
                      DueCase{"MostNegativeTimeSameDate", 2024, 3, 5, 0, 0, 0, 20240305, INT_MIN, false},
                      DueCase{"MostNegativeTimeEarlierDate", 2024, 3, 4, 23, 59, 59, 20240305, INT_MIN, true},
                      DueCase{"LargestDate", 2024, 3, 5, 10, 0, 0, INT_MAX, INT_MIN, true},
                      DueCase{"MostNegativeDate", 2024, 3, 5, 10, 0, 0, INT_MIN, INT_MAX, false}),
    [](const ::testing::TestParamInfo<DueCase>& info) { return std::string(info.param.pszName); });

// The line every CheckSendOrder writes first names the task as it is named now, also when its new name is
// as long as the old one.
TEST_F(OrderSlicing, TheSendCheckLineNamesTheTaskAsItIsNamedNow)
{
    SetOrder(10000, 3000, 30);
    StartSending();
    int bSent = -1, bFinished = -1;
    // Asked twice under the first name, so that the line has been written before and repeated. The
    // new name then has the same length, so a task that noticed a rename only by length would
    // still write TASK-1.
    ASSERT_EQ(1, CheckSendAt(T() - 1, &bSent, &bFinished));
    ASSERT_EQ(1, CheckSendAt(T() - 1, &bSent, &bFinished));
    m_pTask->SetIdentity("RULE", "TASK-2");
    ASSERT_EQ(1, CheckSendAt(T() - 1, &bSent, &bFinished));
    const std::string strLine =
        "CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Start check sned order";
    EXPECT_EQ((std::vector<std::string>{"TASK-1 " + strLine, "TASK-1 " + strLine, "TASK-2 " + strLine}),
              m_host.logger.lines);
}

TEST_F(OrderSlicing, AllDueSlicesGoInOneBatchInListOrder)
{
    SetOrder(10000, 3000, 30);
    StartSending();
    // Kept before the call, because the slices leave the list when they are sent. The sender
    // records the addresses, so the order inside the batch can be checked without reading the
    // slices.
    const CZiridiOrder* apFirst[3] = {Slice(0), Slice(1), Slice(2)};
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T() + 60, &bSent, &bFinished));
    EXPECT_EQ(1, bSent);
    EXPECT_EQ(0, bFinished);
    ASSERT_EQ(1u, m_host.sender.batches.size());
    ASSERT_EQ(3u, m_host.sender.batches[0].size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(apFirst[i], m_host.sender.batches[0][i].pOrder);
    // The first counter counts slices and the second lots: 3 slices of 3 lots give 3 and 9.
    EXPECT_EQ(3, State().m_nSentCount);
    EXPECT_EQ(9, State().m_nSentVol);
    EXPECT_EQ((SliceList{{1, 90}}), Slices());
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CheckSendOrder Start check sned order",
                                        kPrefix + "CheckSendOrder Send order count 3"}),
              m_host.logger.lines);
    EXPECT_EQ(1, m_host.journal.Count("SendOrders"));
}

TEST_F(OrderSlicing, ManyDueSlicesLeaveInOnePassAndTheRestKeepsItsOrder)
{
    m_host.symbolInfo.nLot = 1;
    SetOrder(3000, 1, 1);
    StartSending();
    ASSERT_EQ(3000, SliceCount());
    // Due and waiting slices interleaved in an uneven pattern.
    std::vector<const CZiridiOrder*> due, waiting;
    for (INT_PTR i = 0; i < SliceCount(); ++i)
    {
        // Gives waiting entries alone and in pairs with runs of due ones between them: 0 and 1
        // wait, 2 and 3 are due, 4 waits, 5 and 6 are due, 7 waits. A removal that skips or
        // reorders neighbours would show in the two lists compared below.
        const bool bDue = i % 3 != 1 && i % 7 != 0;
        Slice(i)->m_tSendTime = bDue ? T() : T() + 3600;
        (bDue ? due : waiting).push_back(Slice(i));
    }
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T(), &bSent, &bFinished));
    ASSERT_EQ(1u, m_host.sender.batches.size());
    std::vector<const CZiridiOrder*> sent;
    for (const SentSlice& s : m_host.sender.batches[0])
        sent.push_back(s.pOrder);
    EXPECT_EQ(due, sent);
    std::vector<const CZiridiOrder*> left;
    for (INT_PTR i = 0; i < SliceCount(); ++i)
        left.push_back(Slice(i));
    EXPECT_EQ(waiting, left);
    EXPECT_EQ(static_cast<int>(due.size()), State().m_nSentCount);
    // Each slice is one lot here, so both counters must be equal.
    EXPECT_EQ(static_cast<int>(due.size()), State().m_nSentVol);

    // The first and the last entry due, the middle waiting.
    m_pTask->SetSendTimeForTest(0, T());
    // Only the two ends leave the list this time, the positions where closing the gaps is most
    // easily wrong.
    m_pTask->SetSendTimeForTest(SliceCount() - 1, T());
    const std::vector<const CZiridiOrder*> middle(waiting.begin() + 1, waiting.end() - 1);
    EXPECT_EQ(1, CheckSendAt(T(), &bSent, &bFinished));
    left.clear();
    for (INT_PTR i = 0; i < SliceCount(); ++i)
        left.push_back(Slice(i));
    EXPECT_EQ(middle, left);
}

TEST_F(OrderSlicing, NothingDueChangesNothing)
{
    StartSending();
    const SliceList before = Slices();
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T() - 1, &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(before, Slices());
    EXPECT_EQ(0, State().m_nSentCount);
    EXPECT_EQ(0, State().m_nSentVol);
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(0, m_host.journal.Count("SendOrders"));
}

TEST_F(OrderSlicing, EmptyListFinishesASendingTask)
{
    // There are no slices at all, as when the last of them has gone. A sending task with an empty
    // list is finished even though this call sends nothing, so the sent flag is 0 and the finished
    // flag 1.
    EditState().m_nStatus = TASK_SENDING;
    EditState().m_nPrevStatus = TASK_WATCHING;
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T(), &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(1, bFinished);
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
}

// Still waiting for its first quote, the task has sent nothing and is not finished.
TEST_F(OrderSlicing, WatchingTaskWithNothingSlicedStaysWatching)
{
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T(), &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
}

TEST_F(OrderSlicing, WithoutOrderSenderDueSlicesAreCountedAndDeleted)
{
    StartSending();
    m_pTask->SetOrderSender(nullptr);
    int bSent = -1, bFinished = -1;
    // The slices at 0 and 30 are due. They count as sent in the record, 2 slices and 6 lots, and
    // leave the list, but the sent flag stays 0 and no send line is logged.
    EXPECT_EQ(1, CheckSendAt(T() + 30, &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(2, State().m_nSentCount);
    EXPECT_EQ(6, State().m_nSentVol);
    EXPECT_EQ(2, SliceCount());
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CheckSendOrder Start check sned order"}),
              m_host.logger.lines);
}

TEST_F(OrderSlicing, WithoutTaskStateCheckSendOrderLogsAndWritesNoFlag)
{
    StartSending();
    m_pTask->DropRecordsForTest(false, true);
    // A value that is neither 0 nor 1 shows that the call returns before it writes the flags.
    int bSent = 7, bFinished = 7;
    EXPECT_EQ(0, CheckSendAt(T() + 90, &bSent, &bFinished));
    EXPECT_EQ(7, bSent);
    EXPECT_EQ(7, bFinished);
    EXPECT_EQ(4, SliceCount());
    EXPECT_EQ(0, m_host.journal.Count("SendOrders"));
    EXPECT_EQ(
        (std::vector<std::string>{" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Start check "
                                  "sned order"}),
        m_host.logger.lines); // no task id without the status record
}

TEST_F(OrderSlicing, NullFlagPointersAreSkipped)
{
    StartSending();
    EXPECT_EQ(1, CheckSendAt(T() + 90, nullptr, nullptr));
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(4, State().m_nSentCount);
}

TEST_F(OrderSlicing, StoppedTaskSendsNothing)
{
    StartSending();
    // The slices stay in the list while the task is stopped, even when all of them are overdue.
    // Forget follows, so that the stop's own line is not in the log compared below.
    Task()->SetStatusStartStop(0);
    Forget();
    int bSent = -1, bFinished = -1;
    EXPECT_EQ(1, CheckSendAt(T() + 90, &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(4, SliceCount());
    EXPECT_EQ(0, State().m_nSentCount);
    EXPECT_EQ(0, State().m_nSentVol);
    EXPECT_EQ(TASK_STOPPED, State().m_nStatus);
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CheckSendOrder Start check sned order"}),
              m_host.logger.lines);
    EXPECT_EQ(0, m_host.journal.Count("SendOrders"));

    // A stopped task with nothing pending is not completed by it either.
    Task()->CancelOrder("");
    // Cancelling the last slices has completed the task even though it was stopped, so the stopped
    // status is put back by hand to test an empty list under it.
    EditState().m_nStatus = TASK_STOPPED;
    EditState().m_nPrevStatus = TASK_WATCHING;
    EXPECT_EQ(1, CheckSendAt(T() + 90, &bSent, &bFinished));
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(TASK_STOPPED, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
}

TEST_F(OrderSlicing, SentCountersStopAtTheirLimit)
{
    StartSending();
    EditState().m_nSentCount = INT_MAX - 1;
    // Four slices with 10 lots in all would carry both counters past INT_MAX; they stay at the
    // limit instead of wrapping round to negative numbers.
    EditState().m_nSentVol = INT_MAX - 4;
    EXPECT_EQ(1, CheckSendAt(T() + 90, nullptr, nullptr));
    EXPECT_EQ(INT_MAX, State().m_nSentCount);
    EXPECT_EQ(INT_MAX, State().m_nSentVol);
}

// ---- CancelOrder and RescheduleOrders ----

TEST_F(OrderSlicing, CancelOrderDeletesOneBatchWhateverTheLetterCase)
{
    SetOrder(2000, 1000, 30);
    StartSending("AbC-1");
    // A second batch is appended behind the first, so the list holds two slices of each. The two
    // kept pointers show that cancelling one batch neither moves nor replaces the other's slices.
    ASSERT_NE(0, Control()->TradeVolDivide("xyz-2", 100.0));
    const CZiridiOrder* apKept[2] = {Slice(2), Slice(3)};
    EXPECT_EQ(1, Task()->CancelOrder("aBc-1"));
    ASSERT_EQ(2, SliceCount());
    EXPECT_EQ(apKept[0], Slice(0));
    EXPECT_EQ(apKept[1], Slice(1));
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CancelOrder"}), m_host.logger.lines);

    // An id that no slice has still returns 1: the result says that there was a list to work on,
    // not that something was deleted. Only the empty list at the end of this test returns 0.
    EXPECT_EQ(1, Task()->CancelOrder("no-such-batch"));
    EXPECT_EQ(2, SliceCount());
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);

    EXPECT_EQ(1, Task()->CancelOrder("XYZ-2"));
    EXPECT_EQ(0, SliceCount());
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
    EXPECT_EQ(0, Task()->CancelOrder("")); // nothing left
}

TEST_F(OrderSlicing, CancelOrderWithoutTaskStateDeletesNothing)
{
    StartSending();
    m_pTask->DropRecordsForTest(false, true);
    EXPECT_EQ(0, Task()->CancelOrder(""));
    EXPECT_EQ(4, SliceCount());
}

TEST_F(OrderSlicing, RescheduleOrdersRetimesOneBatchFromNow)
{
    SetOrder(2000, 1000, 30);
    StartSending("AbC-1");
    ASSERT_NE(0, Control()->TradeVolDivide("xyz-2", 100.0));
    EditState().m_nStatus = TASK_COMPLETED; // to see the status set
    m_clock.Advance(500);
    EXPECT_EQ(1, Task()->RescheduleOrders("XYZ-2"));
    // Only the slices of the named batch are re-timed. Their first goes out now, at 500, and the
    // next one interval later, at 530; slices of other batches do not count as steps in between.
    EXPECT_EQ((SliceList{{1, 0}, {1, 30}, {1, 500}, {1, 530}}), Slices());
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_TRUE(m_host.logger.lines.empty());

    EditState().m_nStatus = TASK_COMPLETED;
    // With no slice re-timed the status stays as it is, so a wrong id does not set a completed
    // task sending again.
    EXPECT_EQ(1, Task()->RescheduleOrders("no-such-batch"));
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ((SliceList{{1, 0}, {1, 30}, {1, 500}, {1, 530}}), Slices());

    m_clock.Advance(100);
    EXPECT_EQ(1, Task()->RescheduleOrders(""));
    // An empty id takes the whole list as one row across both batches, so the second batch follows
    // at 660 and does not start again at 600.
    EXPECT_EQ((SliceList{{1, 600}, {1, 630}, {1, 660}, {1, 690}}), Slices());
}

TEST_F(OrderSlicing, RescheduleOrdersNeedsSlicesAndRecords)
{
    EXPECT_EQ(0, Task()->RescheduleOrders(""));
    StartSending();
    // Without the trade data, which holds the interval, the call returns 0 and the slices keep
    // their old times.
    m_pTask->DropRecordsForTest(true, false);
    EXPECT_EQ(0, Task()->RescheduleOrders(""));
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Slices());
}

// ---- SetStatusStartStop ----

TEST_F(OrderSlicing, StopAndStartRetimeThePendingSlices)
{
    StartSending();
    Task()->SetStatusStartStop(0);
    EXPECT_EQ(TASK_STOPPED, State().m_nStatus);
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
    Task()->SetStatusStartStop(0); // a second stop keeps what the first saved
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Slices());

    m_clock.Advance(1000);
    // The start counts the intervals afresh from the clock, now 1000 seconds on. Without that, all
    // four slices would be overdue after the pause and would go out together.
    Task()->SetStatusStartStop(1);
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ((SliceList{{3, 1000}, {3, 1030}, {3, 1060}, {1, 1090}}), Slices());
    EXPECT_EQ((std::vector<std::string>{kPrefix + "SetStatusStartStop - STOP",
                                        kPrefix + "SetStatusStartStop - STOP",
                                        kPrefix + "SetStatusStartStop - START"}),
              m_host.logger.lines);
}

TEST_F(OrderSlicing, StartWithoutStopChangesNothing)
{
    StartSending();
    m_clock.Advance(1000);
    // Only a stopped task is brought back. The previous status here is watching, and taking it
    // over would let the next quote cut the whole order again.
    Task()->SetStatusStartStop(1);
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus); // not brought back: no second slicing
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Slices());
    EXPECT_EQ((std::vector<std::string>{kPrefix + "SetStatusStartStop - START"}), m_host.logger.lines);
}

TEST_F(OrderSlicing, StartAndStopWithoutTaskStateOnlyLog)
{
    StartSending();
    m_pTask->DropRecordsForTest(false, true);
    m_clock.Advance(1000);
    Task()->SetStatusStartStop(0);
    Task()->SetStatusStartStop(1);
    EXPECT_EQ((SliceList{{3, 0}, {3, 30}, {3, 60}, {1, 90}}), Slices());
    EXPECT_EQ(2u, m_host.logger.lines.size());
}

// The status changes of slicing, sending, cancelling, re-timing, stopping and starting.
struct TransitionCase
{
    // The statuses are plain numbers in this table; the row names show which is which: 0 stopped,
    // 1 watching, 4 sending, 8 completed, 16 error. The flag says whether slices are pending
    // before the operation.
    const char* pszName;
    int nStatus, nPrev;
    bool bSlices;
    std::function<void(ITradeTask*)> operation;
    int nExpectedStatus, nExpectedPrev;
};

class TransitionCases : public OrderSlicing, public ::testing::WithParamInterface<TransitionCase>
{
};

TEST_P(TransitionCases, MoveTheStatusAsTheStateTableSays)
{
    const TransitionCase& c = GetParam();
    // The slices are cut before the status is set, because a cut in the error status fails and the
    // rows that need pending slices in that status could not be prepared.
    if (c.bSlices)
    {
        ASSERT_NE(0, Control()->TradeVolDivide("b", 100.0));
    }
    EditState().m_nStatus = c.nStatus;
    EditState().m_nPrevStatus = c.nPrev;
    c.operation(Task());
    EXPECT_EQ(c.nExpectedStatus, State().m_nStatus);
    EXPECT_EQ(c.nExpectedPrev, State().m_nPrevStatus);
}

void SendNothingDue(ITradeTask* pTask)
{
    // A date far before any slice's send time, so the call can change the status only because the
    // list is empty, never by sending.
    pTask->CheckSendOrder(19700101, 0, nullptr, nullptr);
}
void CancelAll(ITradeTask* pTask)
{
    pTask->CancelOrder("");
}
void RetimeAll(ITradeTask* pTask)
{
    pTask->RescheduleOrders("");
}
void Stop(ITradeTask* pTask)
{
    pTask->SetStatusStartStop(0);
}
void Start(ITradeTask* pTask)
{
    pTask->SetStatusStartStop(1);
}
void StartWithTwo(ITradeTask* pTask)
{
    pTask->SetStatusStartStop(2);
}

// Cancelling the last slices completes a stopped task too, and stopped becomes its previous
// status. The error status outlasts both cancelling and an empty list. A start takes over the
// previous status and leaves that field as it is, so 0 with 4 before it becomes 4 and 4; a task
// that is not stopped keeps its status even when the previous one is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TransitionCases,
    ::testing::Values(TransitionCase{"SendEmptyWhileSending", 4, 1, false, SendNothingDue, 8, 4},
                      TransitionCase{"SendEmptyWhileWatching", 1, 1, false, SendNothingDue, 1, 1},
                      TransitionCase{"SendEmptyInError", 16, 4, false, SendNothingDue, 16, 4},
                      TransitionCase{"SendEmptyWhileStopped", 0, 4, false, SendNothingDue, 0, 4},
                      TransitionCase{"SendPendingNoneDue", 4, 1, true, SendNothingDue, 4, 1},
                      TransitionCase{"CancelAllWhileSending", 4, 1, true, CancelAll, 8, 4},
                      TransitionCase{"CancelAllWhileStopped", 0, 4, true, CancelAll, 8, 0},
                      TransitionCase{"CancelAllInError", 16, 4, true, CancelAll, 16, 4},
                      TransitionCase{"CancelOnEmptyList", 4, 1, false, CancelAll, 4, 1},
                      TransitionCase{"RetimeAfterCompletion", 8, 1, true, RetimeAll, 4, 1},
                      TransitionCase{"RetimeOnEmptyList", 8, 1, false, RetimeAll, 8, 1},
                      TransitionCase{"RetimeWhileStoppedStaysStopped", 0, 4, true, RetimeAll, 0, 4},
                      TransitionCase{"StopWhileSending", 4, 1, true, Stop, 0, 4},
                      TransitionCase{"StopWhileWatching", 1, 1, false, Stop, 0, 1},
                      TransitionCase{"StopWhileStopped", 0, 4, true, Stop, 0, 4},
                      TransitionCase{"StartWhileStoppedSending", 0, 4, true, Start, 4, 4},
                      TransitionCase{"StartWhileStoppedWatching", 0, 1, false, Start, 1, 1},
                      TransitionCase{"StartWhileStoppedCompleted", 0, 8, true, Start, 8, 8},
                      TransitionCase{"StartWithTwoStarts", 0, 4, true, StartWithTwo, 4, 4},
                      TransitionCase{"StartWhileSending", 4, 1, true, Start, 4, 1},
                      TransitionCase{"StartWhileWatching", 1, 0, false, Start, 1, 0},
                      TransitionCase{"StartWhileCompleted", 8, 0, false, Start, 8, 0}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.pszName); });

TEST_F(OrderSlicing, StartWithTwoLogsStop)
{
    Task()->SetStatusStartStop(2);
    EXPECT_EQ((std::vector<std::string>{kPrefix + "SetStatusStartStop - STOP"}), m_host.logger.lines);
}
} // namespace
