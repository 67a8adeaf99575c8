// Slicing and timed sending on the task object itself: the host's CheckSendOrder calls with none, all
// or one of N pending slices due, the first call after N new slices, and TradeVolDivide making N slices.
#include "BenchHost.h"
#include "BenchTable.h"

#include <memory>

namespace
{
const char* const kBatchID = kBenchBatchID;

struct TaskDeleter
{
    void operator()(CBenchTask* pTask) const { static_cast<ITradeTask*>(pTask)->Release(); }
};
typedef std::unique_ptr<CBenchTask, TaskDeleter> BenchTaskPtr;

// nSize slices from the clock's time on, nInterval seconds apart; false (and the benchmark skipped) when
// the task did not make them.
bool Divide(BenchState& state, CBenchTask& task, int nSize)
{
    IdaTradeRuleCheckPrice* pControl = &task;
    const INT_PTR nBefore = task.PeekOrderCount();
    if (pControl->TradeVolDivide(kBatchID, 101.5) == 0 || task.PeekOrderCount() != nBefore + nSize)
    {
        state.SkipWithError("TradeVolDivide did not make the slices");
        return false;
    }
    return true;
}

// Every call finds N pending slices of which none is due. The host's clock advances a second per call
// and the call gets that second's local date and time of day; the slices are due ten years on, after
// every second a run can reach.
void CheckSendOrderNoneDue(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    FwTime64 tGiven = BenchStartTime();
    const FwTime64 tFirstSend = tGiven + 10 * 366 * 86400LL;
    CTestClock clock(tFirstSend);
    BenchTaskPtr pTask(MakeBenchTask(host, nSize, 1));
    if (!Divide(state, *pTask, nSize))
        return;
    ITradeTask* pTradeTask = pTask.get();
    // The host asks again and again; what is measured is a call after the first.
    LocalKey key = LocalKeyOf(tGiven);
    int bSentFirst = -1, bFinishedFirst = -1;
    pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSentFirst, &bFinishedFirst);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        key = LocalKeyOf(++tGiven);
        int bSent = -1, bFinished = -1;
        stopwatch.Start();
        pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (bSent != 0 || bFinished != 0 || tGiven >= tFirstSend)
        {
            state.SkipWithError("a slice was due");
            break;
        }
    }
}

// The first call after the N pending slices (one second apart, none due) got send times no call has
// seen: every send time is converted to local time once, here. Each round re-times the slices as a start
// does (RescheduleOrders); a slicing's new slices are converted the same way, but making a million of them
// for every round would take the run's time.
void CheckSendOrderFirstCall(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tGiven = BenchStartTime();
    CTestClock clock(tGiven + 3600);
    BenchTaskPtr pTask(MakeBenchTask(host, nSize, 1));
    if (!Divide(state, *pTask, nSize))
        return;
    ITradeTask* pTradeTask = pTask.get();
    const LocalKey key = LocalKeyOf(tGiven);
    FwTime64 tBatch = tGiven + 3600;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        // Each round's send times follow the last round's: none of them was converted before.
        tBatch += nSize;
        clock.Set(tBatch);
        if (pTradeTask->RescheduleOrders(CString()) != 1)
        {
            state.SkipWithError("RescheduleOrders did not re-time the slices");
            break;
        }
        int bSent = -1, bFinished = -1;
        stopwatch.Start();
        pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (bSent != 0 || bFinished != 0)
        {
            state.SkipWithError("a slice was due");
            break;
        }
    }
}

// One call hands all N slices (interval 0) to the sender in one batch and deletes them.
void CheckSendOrderAllDue(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tStart = BenchStartTime();
    CTestClock clock(tStart);
    BenchTaskPtr pTask(MakeBenchTask(host, nSize, 0));
    ITradeTask* pTradeTask = pTask.get();
    FwTime64 tBatch = tStart;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        // Each round's slices are made a second after the last round's, and are due then.
        clock.Set(++tBatch);
        const LocalKey key = LocalKeyOf(tBatch);
        if (!Divide(state, *pTask, nSize))
            break;
        const std::int64_t nSentBefore = host.sender.nSlices;
        int bSent = -1, bFinished = -1;
        stopwatch.Start();
        pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (bSent != 1 || bFinished != 1 || host.sender.nSlices - nSentBefore != nSize)
        {
            state.SkipWithError("not every slice was sent");
            break;
        }
    }
}

// N slices one second apart; each call is one second later than the last and sends exactly one. A slice
// is appended after each call (outside the time taken), so every call finds N pending.
void CheckSendOrderOneDue(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tStart = BenchStartTime();
    CTestClock clock(tStart);
    BenchTaskPtr pTask(MakeBenchTask(host, nSize, 1));
    if (!Divide(state, *pTask, nSize))
        return;
    // From now on each TradeVolDivide appends one slice.
    CFakeOrderRecord record;
    FillBenchOrder(record, 1, 1, 1);
    static_cast<IdaTradeRuleCheckPrice*>(pTask.get())->CopySettingData(&record);
    ITradeTask* pTradeTask = pTask.get();
    // A call before the first due moment, as the host makes them: what is measured is a call after it.
    const LocalKey keyBefore = LocalKeyOf(tStart - 1);
    int bSentFirst = -1, bFinishedFirst = -1;
    pTradeTask->CheckSendOrder(keyBefore.nDate, keyBefore.nTime, &bSentFirst, &bFinishedFirst);
    FwTime64 tDue = tStart;
    FwTime64 tAppend = tStart + nSize;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        const LocalKey key = LocalKeyOf(tDue++);
        const std::int64_t nSentBefore = host.sender.nSlices;
        int bSent = -1, bFinished = -1;
        stopwatch.Start();
        pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (bSent != 1 || host.sender.nSlices - nSentBefore != 1)
        {
            state.SkipWithError("not exactly one slice was sent");
            break;
        }
        clock.Set(tAppend++);
        if (!Divide(state, *pTask, 1))
            break;
    }
}

// TradeVolDivide cutting the order into N slices of one lot on a cold heap, and the task dropping them
// again.
void TradeVolDivide(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CTestClock clock(BenchStartTime());
    BenchTaskPtr pTask(MakeBenchTask(host, nSize, 30));
    IdaTradeRuleCheckPrice* pControl = pTask.get();
    const CString strBatchID(kBatchID);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        BenchColdHeap();
        stopwatch.Start();
        const int nResult = pControl->TradeVolDivide(strBatchID, 101.5);
        const INT_PTR nMade = pTask->PeekOrderCount();
        pControl->ClearOrders();
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nResult == 0 || nMade != nSize)
        {
            state.SkipWithError("TradeVolDivide did not make the slices");
            break;
        }
    }
}
} // namespace

void RegisterSlicingBenchmarks()
{
    BenchGoals noneDue;
    noneDue.fMaxGrowth = 1.2;
    noneDue.bGrowthPerCall = true;
    RegisterBench("CheckSendOrder.NoneDue", "Floor.FlatScan", noneDue, CheckSendOrderNoneDue);
    BenchGoals allDue;
    allDue.fMaxRatio = 1.5;
    allDue.bRatioAtEveryN = true;
    allDue.fGrowthOverBaseline = 0.1;
    RegisterBench("CheckSendOrder.AllDue", "Floor.SendAll", allDue, CheckSendOrderAllDue);
    RegisterBench("CheckSendOrder.OneDue", "Floor.FlatScan", BenchGoals::Ratio(3.0), CheckSendOrderOneDue);
    RegisterBench("CheckSendOrder.FirstCall", "Floor.FlatScan", BenchGoals::Ratio(10.0),
                  CheckSendOrderFirstCall);
    // A million slices take fresh memory where ten thousand find theirs in the heap (Wine's heap hands the
    // large blocks back between rounds): the growth is held net of what that memory costs.
    BenchGoals slicing = BenchGoals::Ratio(3.0);
    slicing.strGrowthBaseline = "Floor.FreshSliceMemory";
    slicing.bGrowthNetOfFloor = true;
    RegisterBench("TradeVolDivide", "Floor.AllocSlices", slicing, TradeVolDivide);
}
