// Task initialisation from a parameter string: the order and fields kept, the progress of an earlier task
// rebuilt (counters, pending slices timed from now), and the creation time read from F01.
#include "fw/Clock.h"
#include "fw/Exception.h"
#include "param/ParamString.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Feeds parameter strings to a single task object without any rule around it and reads the rebuilt
// state back through the task's Peek methods. SetUp gives the task its services and identity, a
// test may then change the order, lot size or clock, and Init runs the whole initialisation: order
// copied, fields split, progress restored, creation time read. Some tests call CopySettingData,
// LoadParam or RestoreProgress on their own to reach one step. The typical order is 10000 units in
// slices of 3000 with lots of 1000, so it is cut into 3, 3, 3 and 1 lots, 30 seconds apart.
const std::string kTaskID = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
// The string of a task that has sent nothing yet: F00 to F02 and no F03.
const std::string kMadeParam = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=" + kTaskID;
// F03 holds the count of slices sent, a stamp, then a volume and a price for each pending slice,
// with a comma after each item. Here 2 slices are sent and 3 + 1 lots are pending.
const std::string kProgressParam = kMadeParam + "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5000,";
// The log line that shows a cancel took place; the refusal test below counts it.
const std::string kCancelLine = kTaskID + " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder";

// Passes the length explicitly, so the text is not measured by its terminator.
CString Text(const std::string& s)
{
    return CString(s.data(), static_cast<int>(s.size()));
}

// Runs f and returns the result code of a CFwException, or 0 if none was thrown. Exceptions of
// other types pass through and fail the test.
template <class F> HRESULT RaisedResult(F f)
{
    try
    {
        f();
    }
    catch (const CFwException& e)
    {
        return e.GetResult();
    }
    return 0;
}

typedef std::vector<std::pair<int, double>> Slices; // lots and price of each pending slice, in order

// Member order matters here: the clock is initialised from T, the record from the host's journal,
// and the task, declared last, is destroyed first while the host it points to still exists.
class TaskInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillTypicalOrder(record);
        task->SetServices(&host.services);
        // Set before any Init, because the task's log lines begin with this identity and tests
        // compare them.
        task->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Text(kTaskID));
    }
    // The order always goes in through the shared record, so a test changes that record first and
    // calls Init afterwards.
    void Init(const std::string& strParam) { Control()->InitTask(Text(strParam), &record, 0); }
    // Gives the task as its control interface, through which the tests call InitTask, LoadParam,
    // RestoreProgress and ClearOrders.
    IdaTradeRuleCheckPrice* Control() { return task.get(); }
    // Dereferences without a check, so it must not be used once a test has dropped the task state.
    const TaskState& State() { return *task->PeekTaskState(); }
    // Copies the pending list into plain pairs, so a later cancel or restore does not change a
    // result already taken.
    Slices Pending()
    {
        Slices slices;
        for (INT_PTR i = 0; i < task->PeekOrders().GetSize(); ++i)
            slices.emplace_back(task->PeekOrders()[i]->m_nOrderVol, task->PeekOrders()[i]->m_fOrderPrice);
        return slices;
    }

    // The day after the times in the stored strings, so a send time taken from a stored stamp
    // cannot pass for one taken from the clock.
    const FwTime64 T = LocalSeconds(2024, 3, 6, 13, 0, 0);
    CFakeHost host;
    CFakeOrderRecord record{&host.journal};
    CTestClock clock{T};
    std::unique_ptr<CdaTradeRule_Orvel_PartTimeAndVolCheckPrice> task{
        new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice};
};

TEST_F(TaskInit, TwoSentTwoPendingRestoresSlicesTimedFromNow)
{
    Init(kProgressParam);
    const TaskState& s = State();
    EXPECT_EQ(kProgressParam, Str(s.m_strParam));
    EXPECT_EQ("host order record", Str(s.m_strRecordText));
    EXPECT_EQ(10000, task->PeekTradeData()->m_nVol);
    EXPECT_EQ(2, s.m_nSentCount);
    // Two slices of 3000 units are 6000, or 6 lots of 1000.
    EXPECT_EQ(6, s.m_nSentVol);
    EXPECT_EQ((Slices{{3, 101.5}, {1, 101.5}}), Pending());
    const CZiridiOrderArray& orders = task->PeekOrders();
    // The first pending slice is due at once, and the next follows one order interval of 30
    // seconds later.
    EXPECT_EQ(T, orders[0]->m_tSendTime);
    EXPECT_EQ(T + 30, orders[1]->m_tSendTime);
    EXPECT_EQ("2330.TW", Str(orders[0]->m_strProdID)); // the rest comes from the order
    EXPECT_EQ("9800-123456", Str(orders[1]->m_strAccUI));
    EXPECT_EQ('B', orders[1]->m_eBS);
    // The progress text is the volume of the slice that goes next, here 3 lots.
    EXPECT_EQ("3", Str(s.m_strProgressText));
    EXPECT_EQ(TASK_SENDING, s.m_nStatus);
    EXPECT_EQ(TASK_WATCHING, s.m_nPrevStatus);
    EXPECT_EQ(LocalSeconds(2024, 3, 5, 9, 30, 0), s.m_tCreateTime);
    // One entry for each of F00 to F03.
    EXPECT_EQ(4, task->PeekParamFields().GetSize());
    // The count sent is turned into lots, which needs the host's lot size for this product.
    EXPECT_TRUE(host.journal.Contains("GetTradeUnit(0,1,2330.TW)"));
}

TEST_F(TaskInit, EverythingSentWithoutPairsCompletes)
{
    Init(kMadeParam + "_#F03=4,2024/03/05_09:32:00,");
    EXPECT_EQ(4, State().m_nSentCount);
    // Four slices of 3 would be 12 lots, but the last one is only the rest, so the volume is held
    // to the order's 10.
    EXPECT_EQ(10, State().m_nSentVol);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ("", Str(State().m_strProgressText));
}

TEST_F(TaskInit, MadeStringStartsFresh)
{
    Init(kMadeParam);
    EXPECT_EQ(0, State().m_nSentCount);
    EXPECT_EQ(0, State().m_nSentVol);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(LocalSeconds(2024, 3, 5, 9, 30, 0), State().m_tCreateTime);
    const CStringArray& fields = task->PeekParamFields();
    // There are four fields although the string has no F03; the missing one is left empty, so
    // later code can index it.
    ASSERT_EQ(4, fields.GetSize());
    EXPECT_EQ("2024-03-05 09:30:00", Str(fields[1]));
    EXPECT_EQ(kTaskID, Str(fields[2]));
    EXPECT_EQ("", Str(fields[3]));
    // The host's record text is fetched once per initialisation.
    EXPECT_EQ(1, host.journal.Count("GetRecordText"));
}

// A list longer than the runs the restore fills its slices in comes back whole: every slice with its own
// volume, price and send time in order, sharing the order's texts, and the string it composes is the
// one stored.
TEST_F(TaskInit, ALongListComesBackWholeInOrderAndAsStored)
{
    // With a lot of one unit, units and lots are the same number, and the order has room for the
    // whole list: 5 slices of 3 sent plus 1399 pending is far below 1000000.
    host.symbolInfo.nLot = 1;
    record.m_nVol = 1000000;
    record.m_nVolDivide = 3;
    record.m_nInterval = 2;
    clock.Set(T);
    std::string strItems;
    Slices expected;
    for (int i = 0; i < 700; ++i)
    {
        // Volumes repeat 1, 2, 3 and prices repeat after 250 items, so neighbours differ and a
        // slice given another's pair is noticed.
        const int nVolume = 1 + i % 3;
        const double fPrice = 100.0 + (i % 250) * 0.05;
        char sz[64];
        std::snprintf(sz, sizeof(sz), "%d,%.4f,", nVolume, fPrice);
        strItems += sz;
        // The volume has one digit, so the price starts at offset 2, after the comma. Reading it
        // back from the text gives the same double as the restore; the computed fPrice may differ
        // in its last bits.
        expected.emplace_back(nVolume, std::strtod(sz + 2, nullptr));
    }
    const std::string strStored = kMadeParam + "_#F03=5,2024/03/05_09:30:10," + strItems;
    Init(strStored);
    ASSERT_EQ(expected, Pending());
    const TradeData& d = *task->PeekTradeData();
    for (INT_PTR i = 0; i < task->PeekOrders().GetSize(); ++i)
    {
        const CZiridiOrder& slice = *task->PeekOrders()[i];
        // Two seconds apart, so slice 699 is due 1398 seconds after the restore.
        ASSERT_EQ(T + 2 * i, slice.m_tSendTime) << i;
        // Checks for a shared buffer, not just equal text: 700 slices must not hold 700 copies of
        // the product name.
        ASSERT_TRUE(slice.m_strProdID.SharesBufferWith(d.m_strProdID)) << i;
        ASSERT_EQ(d.m_eBS, slice.m_eBS) << i;
    }
    TaskDisplayInfo info;
    ASSERT_EQ(1, static_cast<ITradeTask*>(task.get())->GetDisplayInfo(&info));
    const std::string strComposed = Str(info.m_strParam);
    // Skips the comma before the stamp, its 19 characters and the comma after it, 21 in all, so
    // the comparison starts at the first volume.
    EXPECT_EQ(strItems, strComposed.substr(strComposed.rfind(",2024/") + 21));
    // Each slice holds one reference of the order's text, and gives it back.
    auto refs = [&]
    { return (reinterpret_cast<const CFwStringData*>(d.m_strProdID.GetString()) - 1)->nRefs; };
    // Taken while the slices are alive. The string's header lies just in front of its characters,
    // hence the step back by one CFwStringData.
    const LONG nWithSlices = refs();
    Control()->ClearOrders();
    // All 700 references must be gone. A smaller drop would mean a leaked slice, a larger one a
    // text released too often.
    EXPECT_EQ(nWithSlices - 700, refs());
}

// The stored stamp is never read: the slices are due from the moment of the restore.
class RestoreStamp : public TaskInit, public ::testing::WithParamInterface<const char*>
{
};

// Expects the same send times for a likely stamp, a long past one, a far future one, a text that
// is no time, and an empty one.
TEST_P(RestoreStamp, DoesNotMoveTheSlices)
{
    // Moves the clock before the restore; the slices have to follow it to T + 1000 and T + 1030.
    clock.Set(T + 1000);
    // An empty stamp still keeps its place between two commas, so the pairs after it do not shift.
    Init(kMadeParam + "_#F03=2," + GetParam() + ",3,101.5000,1,101.5000,");
    ASSERT_EQ(2, task->PeekOrders().GetSize());
    EXPECT_EQ(T + 1000, task->PeekOrders()[0]->m_tSendTime);
    EXPECT_EQ(T + 1030, task->PeekOrders()[1]->m_tSendTime);
}

INSTANTIATE_TEST_SUITE_P(Stamps, RestoreStamp,
                         ::testing::Values("2024/03/05_09:31:00", "1999/01/01_00:00:00",
                                           "2999/12/31_23:59:59", "garbage", ""));

// ---- progress lists and host lot sizes ----

struct RestoreCase
{
    const char* pszName;
    // Item 0 is the sent count, item 1 the stamp, and volume and price alternate from item 2 on.
    std::string strProgress; // after "_#F03="
    // The defaults from here on describe a task that watches with nothing sent or pending, so a
    // case lists only what differs.
    int nSentCount = 0;
    int nSentVol = 0;
    int nStatus = TASK_WATCHING;
    Slices slices = {};
    std::string strProgressText = "";
    // the order and the host
    int nVol = 10000;
    // With nVol and nLot this gives 10 lots cut by 3, so four slices; the counts and volumes in
    // the table are worked out from that.
    int nVolDivide = 3000;
    int nLot = 1000;
    // False removes the product information but leaves the services; bServices false takes the
    // services away from the task altogether. Both must end in counting by units.
    bool bSymbolInfo = true;
    bool bServices = true;
};

// Found by GoogleTest through argument-dependent lookup, so failures show the case name and not a
// byte dump.
void PrintTo(const RestoreCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class RestoreProgress : public TaskInit, public ::testing::WithParamInterface<RestoreCase>
{
};

// Order and host are set up before Init, because the restore reads the slice size and lot size
// while it runs.
TEST_P(RestoreProgress, RebuildsCountersAndSlices)
{
    const RestoreCase& c = GetParam();
    record.m_nVol = c.nVol;
    record.m_nVolDivide = c.nVolDivide;
    host.symbolInfo.nLot = c.nLot;
    if (!c.bSymbolInfo)
        host.services.pSymbolInfo = nullptr;
    if (!c.bServices)
        task->SetServices(nullptr);
    Init(kMadeParam + "_#F03=" + c.strProgress);
    EXPECT_EQ(c.nSentCount, State().m_nSentCount);
    EXPECT_EQ(c.nSentVol, State().m_nSentVol);
    EXPECT_EQ(c.nStatus, State().m_nStatus);
    // Each case starts from watching and changes state at most once, so the previous state stays
    // watching even in the error case.
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(c.slices, Pending());
    EXPECT_EQ(c.strProgressText, Str(State().m_strProgressText));
    EXPECT_EQ(LocalSeconds(2024, 3, 5, 9, 30, 0), State().m_tCreateTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreProgress,
    ::testing::Values(
        RestoreCase{.pszName = "NoItem", .strProgress = "2"},
        RestoreCase{.pszName = "OneItem", .strProgress = "2,"},
        RestoreCase{.pszName = "TwoEmptyItems", .strProgress = ",,"},
        // A task that sent slices and has none pending stays done: watching, it would slice the whole order
        // again on the next quote and send it a second time.
        RestoreCase{.pszName = "UnpairedVolumeIgnored",
                    .strProgress = "2,s,3,",
                    .nSentCount = 2,
                    .nSentVol = 6,
                    .nStatus = TASK_COMPLETED},
        RestoreCase{.pszName = "CancelledRestStaysDone",
                    .strProgress = "1,s,",
                    .nSentCount = 1,
                    .nSentVol = 3,
                    .nStatus = TASK_COMPLETED},
        RestoreCase{.pszName = "NothingSentYetWatchesAgain", .strProgress = "0,s,"},
        // A slice size below one lot sent the whole order as one slice.
        RestoreCase{.pszName = "SliceBelowOneLotSentTheWholeOrder",
                    .strProgress = "1,s,",
                    .nSentCount = 1,
                    .nSentVol = 10,
                    .nStatus = TASK_COMPLETED,
                    .nVolDivide = 500},
        RestoreCase{.pszName = "SliceBelowOneLotStillPending",
                    .strProgress = "0,s,10,101.5,",
                    .nStatus = TASK_SENDING,
                    .slices = {{10, 101.5}},
                    .strProgressText = "10",
                    .nVolDivide = 500},
        RestoreCase{.pszName = "UnpairedVolumeAfterAllSent",
                    .strProgress = "4,s,3,",
                    .nSentCount = 4,
                    .nSentVol = 10,
                    .nStatus = TASK_COMPLETED},
        // The order is cut into 4 slices: a stored count beyond them is held to 4.
        RestoreCase{.pszName = "SentCountHeldToTheSlicesOfTheOrder",
                    .strProgress = "9,s,",
                    .nSentCount = 4,
                    .nSentVol = 10,
                    .nStatus = TASK_COMPLETED},
        // A slice of no lots is no slice: never handed to the sender.
        RestoreCase{.pszName = "TextsReadAsZeroLotsAndDropped",
                    .strProgress = "2,s,abc,abc,",
                    .nSentCount = 2,
                    .nSentVol = 6,
                    .nStatus = TASK_COMPLETED},
        RestoreCase{.pszName = "NonPositiveVolumesDropped",
                    .strProgress = "0,s,0,1,-7,2,3,3,",
                    .nStatus = TASK_SENDING,
                    .slices = {{3, 3.0}},
                    .strProgressText = "3"},
        // Sent and pending together never exceed the order's 10 lots.
        RestoreCase{.pszName = "PendingHeldToTheOrder",
                    .strProgress = "0,s,2147483647,1.0,3,2.0,",
                    .nStatus = TASK_SENDING,
                    .slices = {{10, 1.0}},
                    .strProgressText = "10"},
        RestoreCase{.pszName = "PendingHeldToWhatWasNotSent",
                    .strProgress = "2,s,99999999999,1,3,2,",
                    .nSentCount = 2,
                    .nSentVol = 6,
                    .nStatus = TASK_SENDING,
                    .slices = {{4, 1.0}},
                    .strProgressText = "4"},
        // An order below one lot can never be sent: an error order, not a completed one.
        RestoreCase{.pszName = "OrderBelowOneLotIsAnError",
                    .strProgress = "0,s,1,101.5,",
                    .nStatus = TASK_ERROR,
                    .nVol = 999},
        // Nothing of it was ever sent, whatever count is stored.
        RestoreCase{.pszName = "OrderBelowOneLotSentNothing",
                    .strProgress = "3,s,1,101.5,",
                    .nStatus = TASK_ERROR,
                    .nVol = 999},
        // Equal items share one text once split; every slice still gets its own pair.
        RestoreCase{
            .pszName = "RepeatedAndChangingPairs",
            .strProgress = "0,s,3,101.5000,3,101.5000,1,101.5000,1,99.0000,1,99.0000,2,abc,2,abc,1,99.0000,"
                           "1,99.00001,",
            .nStatus = TASK_SENDING,
            .slices = {{3, 101.5},
                       {3, 101.5},
                       {1, 101.5},
                       {1, 99.0},
                       {1, 99.0},
                       {2, 0.0},
                       {2, 0.0},
                       {1, 99.0},
                       {1, 99.00001}},
            .strProgressText = "3",
            .nVol = 100000},
        RestoreCase{.pszName = "NonFinitePricesReadAsZero",
                    .strProgress = "0,s,1,nan,2,inf,3,-inf,4,1e999,5,101.5,",
                    .nStatus = TASK_SENDING,
                    .slices = {{1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0.0}, {5, 101.5}},
                    .strProgressText = "1",
                    .nVol = 100000},
        RestoreCase{.pszName = "NumbersReadLikeTheRuntime",
                    .strProgress = "  3abc,s, +42x,  101.5xyz,7,.5,",
                    .nSentCount = 3,
                    .nSentVol = 9,
                    .nStatus = TASK_SENDING,
                    .slices = {{42, 101.5}, {7, 0.5}},
                    .strProgressText = "42",
                    .nVol = 100000},
        RestoreCase{.pszName = "VolumesClamped",
                    .strProgress = "0,s,99999999999,1,-99999999999,2,",
                    .nStatus = TASK_SENDING,
                    .slices = {{INT_MAX, 1.0}},
                    .strProgressText = "2147483647",
                    .nVol = INT_MAX,
                    .nLot = 1},
        RestoreCase{.pszName = "SentCountClampedToTheOrder",
                    .strProgress = "99999999999,s,",
                    .nSentCount = 4,
                    .nSentVol = 10,
                    .nStatus = TASK_COMPLETED},
        // 2 x 2000000000 is past the 32-bit range; wrapped it would be negative, short of the total.
        RestoreCase{.pszName = "SentVolumeWithoutWrapping",
                    .strProgress = "2,s,",
                    .nSentCount = 2,
                    .nSentVol = 2100000000,
                    .nStatus = TASK_COMPLETED,
                    .nVol = 2100000000,
                    .nVolDivide = 2000000000,
                    .nLot = 1},
        // A count below 0 is no history: nothing was sent, and the task watches as a new one would.
        RestoreCase{.pszName = "NegativeSentCountReadAsNothingSent",
                    .strProgress = "-3,s,",
                    .nVol = 2100000000,
                    .nVolDivide = 2000000000,
                    .nLot = 1},
        RestoreCase{.pszName = "WithoutSymbolInfoCountsInUnits",
                    .strProgress = "2,s,3,101.5,",
                    .nSentCount = 2,
                    .nSentVol = 6000,
                    .nStatus = TASK_SENDING,
                    .slices = {{3, 101.5}},
                    .strProgressText = "3",
                    .bSymbolInfo = false},
        RestoreCase{.pszName = "WithoutServicesCountsInUnits",
                    .strProgress = "2,s,3,101.5,",
                    .nSentCount = 2,
                    .nSentVol = 6000,
                    .nStatus = TASK_SENDING,
                    .slices = {{3, 101.5}},
                    .strProgressText = "3",
                    .bServices = false},
        // No lot to count in: no sent volume, but the stored slices (in lots already) come back.
        RestoreCase{.pszName = "LotZero",
                    .strProgress = "2,s,3,101.5,",
                    .nSentCount = 2,
                    .nStatus = TASK_SENDING,
                    .slices = {{3, 101.5}},
                    .strProgressText = "3",
                    .nLot = 0},
        RestoreCase{.pszName = "LotNegative",
                    .strProgress = "2,s,3,101.5,",
                    .nSentCount = 2,
                    .nStatus = TASK_SENDING,
                    .slices = {{3, 101.5}},
                    .strProgressText = "3",
                    .nLot = -1000},
        // Without a lot size and with nothing sent, the task waits for the price as a new one would.
        RestoreCase{.pszName = "LotZeroNothingSentWatches", .strProgress = "0,s,", .nLot = 0}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.pszName); });

// What lies beyond the order is dropped with one line that says what was kept.
TEST_F(TaskInit, ProgressBeyondTheOrderLogsOneLine)
{
    // The count is held to 4 slices first. Those cover all 10 lots, so no room is left for the
    // pending pair and it is dropped.
    Init(kMadeParam + "_#F03=2147483647,x,2147483647,1.0,");
    EXPECT_EQ(4, State().m_nSentCount);
    EXPECT_TRUE(Pending().empty());
    const std::string strLine = kTaskID +
                                " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress held to "
                                "the order of 10 lots: sent count 4, 0 slices pending";
    // The text counted stops before the wording, so a second RestoreProgress line with other
    // numbers would be counted too.
    EXPECT_EQ(1, host.journal.Count("WriteLog(1," + kTaskID +
                                    " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress"));
    EXPECT_TRUE(host.journal.Contains("WriteLog(1," + strLine + ")"));
    // The stamp of the count kept stays in local time: the host can store the task again.
    TaskDisplayInfo info;
    ASSERT_EQ(1, static_cast<ITradeTask*>(task.get())->GetDisplayInfo(&info));
    // The stamp equals the creation time 09:30:00 plus 4 intervals of 30 seconds. The pair that
    // was dropped does not come back in the string.
    EXPECT_EQ(kMadeParam + "_#F03=4,2024/03/05_09:32:00,", Str(info.m_strParam));
}

// A list without a stamp after the count is refused as a whole: had the 5 been read, the sent
// count would no longer be 0.
TEST_F(TaskInit, ShortListChangesNothingAndCancelsNothing)
{
    Init(kMadeParam + "_#F03=2,");
    CStringArray arrItems;
    arrItems.Add(CString("5"));
    EXPECT_EQ(0, Control()->RestoreProgress(&arrItems));
    EXPECT_EQ(0, State().m_nSentCount);
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
}

TEST_F(TaskInit, ARestoreReplacesEarlierSlices)
{
    Init(kProgressParam);
    CStringArray arrItems;
    // One slice of 3 lots sent and 7 pending make exactly the order's 10, so the new slice is kept
    // uncut.
    for (const char* psz : {"1", "s", "7", "100.25"})
        arrItems.Add(CString(psz));
    EXPECT_EQ(1, Control()->RestoreProgress(&arrItems));
    // The two slices of the first restore are gone, not added to.
    EXPECT_EQ((Slices{{7, 100.25}}), Pending());
    // The first restore had already set the task to sending, so that is now the previous state
    // too.
    EXPECT_EQ(TASK_SENDING, State().m_nPrevStatus);
}

// Items that share one text, items equal without sharing, and one text used as a volume and as a price
// are each read for their own place.
// A restore over a task that has sent the front of its slices (its kept progress text starting past the
// items it dropped) stores the restored list whole, through LoadParam and through RestoreProgress, and goes
// on sending from it.
class RestoreOverSent : public TaskInit, public ::testing::WithParamInterface<bool>
{
protected:
    void Restore(const char* pszItems)
    {
        if (GetParam())
        {
            ASSERT_EQ(1, Control()->LoadParam(Text(kMadeParam + "_#F03=" + pszItems), nullptr));
            return;
        }
        CStringArray arrItems;
        paramstring::SplitProgressItems(Text(std::string("_#F03=") + pszItems), arrItems);
        ASSERT_EQ(1, Control()->RestoreProgress(&arrItems));
    }
    std::string Stored()
    {
        TaskDisplayInfo info;
        EXPECT_EQ(1, static_cast<ITradeTask*>(task.get())->GetDisplayInfo(&info));
        return Str(info.m_strParam);
    }
    int SendAt(FwTime64 t)
    {
        int bSent = -1, bFinished = -1;
        EXPECT_EQ(1, static_cast<ITradeTask*>(task.get())
                         ->CheckSendOrder(LocalDate(t), LocalTimeOfDay(t), &bSent, &bFinished));
        return bSent;
    }
};

TEST_P(RestoreOverSent, StoresTheRestoredListWhole)
{
    task->SetOrderSender(&host.sender);
    Init(kMadeParam + "_#F03=1,2024/03/05_09:30:30,1,101.5000,1,102.0000,1,102.5000,1,103.0000,");
    ASSERT_EQ(1, SendAt(T)); // the first slice goes: three of four items kept behind the dropped one
    ASSERT_EQ(kMadeParam + "_#F03=2,2024/03/05_09:31:00,1,102.0000,1,102.5000,1,103.0000,", Stored());

    Restore("2,s,2,100.2500,1,99.0000,");
    EXPECT_EQ(kMadeParam + "_#F03=2,2024/03/05_09:31:00,2,100.2500,1,99.0000,", Stored());
    ASSERT_EQ(1, SendAt(T));
    EXPECT_EQ(kMadeParam + "_#F03=3,2024/03/05_09:31:30,1,99.0000,", Stored());
}

INSTANTIATE_TEST_SUITE_P(Forms, RestoreOverSent, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "LoadParam" : "RestoreProgress"); });

// Items that share one text, items equal without sharing, and one text used as a volume and as a price
// are each read for their own place.
TEST_F(TaskInit, SharedItemTextsAreReadForEachPlace)
{
    record.m_nVol = 100000; // room for every slice
    // RestoreProgress is called without Init here, so the order has to be copied first: the limit
    // on lots and the slices' other fields come from it.
    Control()->CopySettingData(&record);
    const CString strVolume("2");
    const CString strPrice("50.5");
    CStringArray arrItems;
    arrItems.Add(CString("0"));
    arrItems.Add(CString("s"));
    for (int i = 0; i < 2; ++i)
    {
        // Both rounds add the same two CString objects, so equal items can share one buffer.
        arrItems.Add(strVolume);
        arrItems.Add(strPrice);
    }
    // Equal text built anew, so its buffer is a different one.
    arrItems.Add(CString("2"));
    arrItems.Add(CString("50.5"));
    // The same texts with their places swapped: "50.5" as a volume reads 50, and "2" as a price
    // reads 2.0. A number remembered for the text alone, without its place, would give a wrong
    // slice.
    arrItems.Add(strPrice);
    arrItems.Add(strVolume);
    arrItems.Add(strVolume);
    arrItems.Add(strPrice);
    EXPECT_EQ(1, Control()->RestoreProgress(&arrItems));
    EXPECT_EQ((Slices{{2, 50.5}, {2, 50.5}, {2, 50.5}, {50, 2.0}, {2, 50.5}}), Pending());
}

// ---- refused slices ----

TEST_F(TaskInit, RefusedSliceInErrorStateRestoresNothing)
{
    Init(kMadeParam);
    // The task offers only a const view of its state, so the test casts that away to force the
    // error state before the progress is loaded.
    const_cast<TaskState*>(task->PeekTaskState())->m_nStatus = TASK_ERROR;
    // Loading still returns 1 although no slice was accepted; the refusal shows in the empty list
    // and the unchanged state.
    EXPECT_EQ(1, Control()->LoadParam(Text(kProgressParam), nullptr));
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(TASK_ERROR, State().m_nStatus);
}

TEST_F(TaskInit, SliceRefusedHalfwayCancelsTheSlicesAlreadyRebuilt)
{
    // The host's tick service puts the task in its error state while the second slice is priced.
    record.m_eWPT = 1;
    // Together with the price type above, this makes the restore ask the host for a tick price for
    // each slice, which gives the test a place to step in.
    record.m_nSpread = 1;
    int nCalls = 0;
    // Captures by reference, so the counter and the task must still exist whenever the host calls
    // it.
    host.services.tickFunction = [&](int, double fPrice)
    {
        // The first slice has already been accepted when the state changes, so there is something
        // to take back.
        if (++nCalls == 2)
            const_cast<TaskState*>(task->PeekTaskState())->m_nStatus = TASK_ERROR;
        return fPrice + 0.5;
    };
    Init(kMadeParam + "_#F03=0,s,3,101.5,2,101.5,1,101.5,");
    // The third slice is never priced: rebuilding stops at the refusal.
    EXPECT_EQ(2, nCalls);
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(TASK_ERROR, State().m_nStatus);
    // One cancel for the whole list, and the error state stays in place after it.
    EXPECT_EQ(1, host.journal.Count("WriteLog(1," + kCancelLine + ")"));
}

// ---- missing records and arguments ----

TEST_F(TaskInit, WithoutRecordNothingIsInitialised)
{
    // Without an order there is nothing to restore against, so even the parameter string is not
    // kept.
    Control()->InitTask(Text(kProgressParam), nullptr, 0);
    EXPECT_EQ("", Str(State().m_strParam));
    EXPECT_EQ(0, task->PeekParamFields().GetSize());
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(0, host.journal.Count("GetRecordText"));
}

TEST_F(TaskInit, WithoutTaskStateNothingIsInitialised)
{
    // The second argument drops the task state. State() would dereference null from here on, so
    // only the journal and the pending list are checked.
    task->DropRecordsForTest(false, true);
    Init(kProgressParam);
    EXPECT_EQ(0, host.journal.Count("GetRecordText"));
    EXPECT_TRUE(Pending().empty());
}

TEST_F(TaskInit, RestoreWithoutItemsOrOrderRecordFails)
{
    // A null list is refused while the order record is still there, so each of the two causes is
    // tested alone.
    EXPECT_EQ(0, Control()->RestoreProgress(nullptr));
    // The first argument drops the order record and leaves the task state, so the sent count can
    // still be read below.
    task->DropRecordsForTest(true, false);
    CStringArray arrItems;
    for (const char* psz : {"2", "s", "3", "101.5"})
        arrItems.Add(CString(psz));
    EXPECT_EQ(0, Control()->RestoreProgress(&arrItems));
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(0, State().m_nSentCount);
}

TEST_F(TaskInit, LoadParamWithoutFieldListStillRestores)
{
    record.m_nVol = 10000;
    // LoadParam does not copy the order, so this must come first or the restore would have no
    // order to work with.
    Control()->CopySettingData(&record);
    EXPECT_EQ(1, Control()->LoadParam(Text(kProgressParam), nullptr));
    EXPECT_EQ((Slices{{3, 101.5}, {1, 101.5}}), Pending());
    // With null for the list, the split fields are used for the restore but not stored in the
    // task.
    EXPECT_EQ(0, task->PeekParamFields().GetSize());
}

// ---- the creation time of F01 ----

struct CreateTimeCase
{
    const char* pszName;
    std::string strCreateTime;
    HRESULT hrRaised; // 0: accepted
    // Year, month, day, hour, minute, second; left at zeros in refused cases, where it is not
    // used.
    int arrLocal[6];  // the local time it gives when accepted
};

void PrintTo(const CreateTimeCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CreateTime : public TaskInit, public ::testing::WithParamInterface<CreateTimeCase>
{
};

// Puts the text between the F01 and F02 markers of an otherwise good string, so only the creation
// time can cause a refusal.
TEST_P(CreateTime, IsReadOrRefused)
{
    const CreateTimeCase& c = GetParam();
    EXPECT_EQ(c.hrRaised,
              RaisedResult([&] { Init("_#F00=1.00_#F01=" + c.strCreateTime + "_#F02=" + kTaskID); }));
    const int* n = c.arrLocal;
    // After a refusal the creation time is still 0, so no half-read date is left behind.
    EXPECT_EQ(c.hrRaised == 0 ? LocalSeconds(n[0], n[1], n[2], n[3], n[4], n[5]) : 0, State().m_tCreateTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateTime,
    ::testing::Values(
        CreateTimeCase{"Padded", "2024-03-05 09:30:00", 0, {2024, 3, 5, 9, 30, 0}},
        CreateTimeCase{"NoLeadingZeros", "2024-3-5 9:30:0", 0, {2024, 3, 5, 9, 30, 0}},
        CreateTimeCase{"BlanksAndTrailingText", "  2024-03-05 \t 09:30:00 later", 0, {2024, 3, 5, 9, 30, 0}},
        CreateTimeCase{"DayPastMonthEndCarries", "2024-02-30 10:00:00", 0, {2024, 3, 1, 10, 0, 0}},
        CreateTimeCase{"February31Carries", "2024-02-31 09:00:00", 0, {2024, 3, 2, 9, 0, 0}},
        CreateTimeCase{"FirstSecondOf1970", "1970-01-01 08:00:00", 0, {1970, 1, 1, 8, 0, 0}},
        CreateTimeCase{"Year3000", "3000-01-01 00:00:00", 0, {3000, 1, 1, 0, 0, 0}},
        CreateTimeCase{"YearBelow1970", "1969-12-31 23:59:59", E_FAIL, {}},
        CreateTimeCase{"Month13", "2024-13-01 00:00:00", E_FAIL, {}},
        CreateTimeCase{"Month0", "2024-00-10 00:00:00", E_FAIL, {}},
        CreateTimeCase{"Day0", "2024-01-00 00:00:00", E_FAIL, {}},
        CreateTimeCase{"Day32", "2024-01-32 00:00:00", E_FAIL, {}},
        CreateTimeCase{"Hour24", "2024-01-01 24:00:00", E_FAIL, {}},
        CreateTimeCase{"HourNegative", "2024-01-01 -1:00:00", E_FAIL, {}},
        CreateTimeCase{"Minute60", "2024-01-01 00:60:00", E_FAIL, {}},
        CreateTimeCase{"Second60", "2024-01-01 00:00:60", E_FAIL, {}},
        CreateTimeCase{"MinuteNegative", "2024-01-01 00:-1:00", E_FAIL, {}},
        CreateTimeCase{"SecondNegative", "2024-01-01 00:00:-1", E_FAIL, {}},
        CreateTimeCase{"MonthBeyond32Bits", "2024-99999999999-01 00:00:00", E_FAIL, {}},
        CreateTimeCase{"DateOnly", "2024-03-05", E_FAIL, {}},
        CreateTimeCase{"SecondMissing", "2024-03-05 09:30", E_FAIL, {}},
        CreateTimeCase{"Slashes", "2024/03/05 09:30:00", E_FAIL, {}}, CreateTimeCase{"Empty", "", E_FAIL, {}},
        CreateTimeCase{"Letters", "abc", E_FAIL, {}}),
    [](const ::testing::TestParamInfo<CreateTimeCase>& info) { return std::string(info.param.pszName); });

TEST_F(TaskInit, MissingTimeMarkerIsOutOfRange)
{
    // Without the F01 marker its field stays empty, and an empty time is refused like any other
    // unreadable one.
    EXPECT_EQ(E_FAIL, RaisedResult([&] { Init("_#F00=1.00_#F02=" + kTaskID); }));
    EXPECT_EQ("", Str(task->PeekParamFields()[1]));
}

TEST_F(TaskInit, FarFutureYearIsHeldInRange)
{
    // The year is clamped to the 32-bit range; the platform's conversion then takes it or refuses it.
    struct tm calendar = {};
    // tm_year counts from 1900, so this stands for the year INT_MAX, the value the huge stored
    // year is held to.
    calendar.tm_year = INT_MAX - 1900;
    calendar.tm_mon = 11;
    calendar.tm_mday = 31;
    calendar.tm_hour = 23;
    calendar.tm_min = 59;
    calendar.tm_sec = 59;
    // A negative value lets the conversion decide whether daylight saving time applies.
    calendar.tm_isdst = -1;
    FwTime64 tExpected = 0;
    // Asks the platform first, because whether so late a year can be converted differs between
    // systems.
    const bool bConverts = FwMakeLocalTime(&calendar, &tExpected);
    const HRESULT hr = RaisedResult([&] { Init("_#F00=1.00_#F01=99999999999999-12-31 23:59:59_#F02=x"); });
    // A year the conversion refuses gives E_INVALIDARG, not the E_FAIL of a field that is out of
    // range.
    EXPECT_EQ(bConverts ? 0 : E_INVALIDARG, hr);
    EXPECT_EQ(bConverts ? tExpected : 0, State().m_tCreateTime);
}

TEST_F(TaskInit, RefusedTimeLeavesTheRestInPlace)
{
    // Only the creation time is bad; order, identity and progress are good, so whatever is missing
    // afterwards was lost through the error.
    const std::string strParam = "_#F00=1.00_#F01=1969-12-31 23:59:59_#F02=" + kTaskID + "_#F03=2,s,3,101.5,";
    EXPECT_EQ(E_FAIL, RaisedResult([&] { Init(strParam); }));
    EXPECT_EQ(strParam, Str(State().m_strParam));
    EXPECT_EQ("host order record", Str(State().m_strRecordText));
    EXPECT_EQ(10000, task->PeekTradeData()->m_nVol);
    EXPECT_EQ(4, task->PeekParamFields().GetSize());
    // The slices are there although initialisation threw, so the progress is restored before the
    // time is read. A caller that catches the error holds a task with live slices and has to
    // release it.
    EXPECT_EQ((Slices{{3, 101.5}}), Pending());
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(0, State().m_tCreateTime);
}

// ---- round trip through the progress composition ----

TEST_F(TaskInit, ComposedProgressRestoresIntoANewTask)
{
    record.m_nVol = 100000; // room for every slice
    // Three slices of 3 lots sent and 15 pending make 24 of 100 lots, so nothing is trimmed. The
    // price 0.0001 is the smallest step that four decimals can carry.
    Init(kMadeParam + "_#F03=3,2024/03/05_09:31:30,5,100.2500,2,99.0000,7,101.5000,1,0.0001,");
    ASSERT_EQ(TASK_SENDING, State().m_nStatus);
    const std::string strComposed = Str(task->ComposeProgressParam());
    // Searches for a second F03 after the first: composing must replace the old progress, not
    // append to it.
    EXPECT_EQ(std::string::npos, strComposed.find("_#F03=", strComposed.find("_#F03=") + 1));

    // Moved on, so the new task's send times must come from its own restore and not from the first
    // task.
    clock.Set(T + 500);
    // A second task beside the fixture's, with the same services and identity, so the two can be
    // compared field by field.
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice restored;
    restored.SetServices(&host.services);
    restored.SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Text(kTaskID));
    static_cast<IdaTradeRuleCheckPrice&>(restored).InitTask(Text(strComposed), &record, 0);

    EXPECT_EQ(3, restored.PeekTaskState()->m_nSentCount);
    EXPECT_EQ(State().m_nSentVol, restored.PeekTaskState()->m_nSentVol);
    EXPECT_EQ(State().m_tCreateTime, restored.PeekTaskState()->m_tCreateTime);
    const CZiridiOrderArray& orders = restored.PeekOrders();
    Slices slices;
    for (INT_PTR i = 0; i < orders.GetSize(); ++i)
        slices.emplace_back(orders[i]->m_nOrderVol, orders[i]->m_fOrderPrice);
    EXPECT_EQ(Pending(), slices);
    // Compared with the literal values as well, in case both tasks had gone wrong in the same way.
    EXPECT_EQ((Slices{{5, 100.25}, {2, 99.0}, {7, 101.5}, {1, 0.0001}}), slices);
    EXPECT_EQ(T + 500, orders[0]->m_tSendTime);
    // Composing again gives the identical string although 500 seconds have passed, so the stamp
    // does not depend on the clock and repeated storing and restoring does not drift.
    EXPECT_EQ(strComposed, Str(restored.ComposeProgressParam()));
}
} // namespace
