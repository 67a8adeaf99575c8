// A terminal with many live tasks (100, 1,000 and 10,000, ten pending slices each) and one tick of its
// clock over all of them: a due check that finds nothing due, one that sends one slice of every task, and a
// new quote to every task. Time per task, against a floor that touches as much memory per task as a tick
// must: a virtual call per object that reads its own object and copies one slice record of its own.
#include "BenchHost.h"
#include "BenchTable.h"
#include "MarketStore.h"
#include "host/QuoteRecord.h"

#include <cstring>
#include <memory>
#include <vector>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
const std::vector<int> kTaskCounts = {100, 1000, 10000};
const int kSlicesPerTask = 10;

// N tasks made by the rule from the host's order records one after another, as a terminal makes them, each
// sliced by its first quote at the clock's time into ten slices of one lot, nInterval seconds apart.
class CManyTasks
{
public:
    CManyTasks(CBenchHost& host, int nTasks, int nInterval)
        : m_pRule(GetTradeRule(nullptr, &host.ruleHost, 0, nullptr))
    {
        const QuoteRecord quote = BenchQuote();
        CFakeOrderRecord record;
        FillBenchOrder(record, kSlicesPerTask, 1, nInterval);
        for (int i = 0; i < nTasks && m_pRule != nullptr; ++i)
        {
            ITradeTask* pTask = nullptr;
            if (m_pRule->MakeTask(&record, &pTask) == 0 || pTask == nullptr)
                break;
            m_arrTasks.push_back(pTask);
            int bHandled = 0, bStarted = 0;
            CString strBatchID = HostStrings().Nil();
            pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID);
            if (bStarted != 1 || static_cast<CBenchTask*>(pTask)->PeekOrderCount() != kSlicesPerTask)
                break;
            // The market stand-ins record every call; what they recorded is not the host's memory.
            CMarketStore::Get().ClearCalls();
        }
        m_bMade = static_cast<int>(m_arrTasks.size()) == nTasks; // each one made and sliced
    }
    ~CManyTasks()
    {
        for (ITradeTask* pTask : m_arrTasks)
            pTask->Release();
        if (m_pRule != nullptr)
            m_pRule->Release();
    }
    CManyTasks(const CManyTasks&) = delete;
    CManyTasks& operator=(const CManyTasks&) = delete;

    bool IsMade() const { return m_bMade; }
    const std::vector<ITradeTask*>& Tasks() const { return m_arrTasks; }

private:
    ITradeRule* m_pRule;
    std::vector<ITradeTask*> m_arrTasks;
    bool m_bMade = false;
};

// One tick of the host's clock: CheckSendOrder on every task, in the order they were made; the slices sent.
int CheckAll(const std::vector<ITradeTask*>& arrTasks, const LocalKey& key)
{
    int nSent = 0;
    for (ITradeTask* pTask : arrTasks)
    {
        int bSent = 0, bFinished = 0;
        pTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        nSent += bSent;
    }
    return nSent;
}

// The same for a tick that is measured, out of line so that a profiler can tell it from what the benchmark
// does around it (valgrind --tool=callgrind --toggle-collect='*TickAll*').
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int TickAll(const std::vector<ITradeTask*>& arrTasks, const LocalKey& key)
{
    return CheckAll(arrTasks, key);
}

// A tick whose due check finds nothing due on any task: the slices are due ten years on.
void ManyTasksNoneDue(BenchState& state)
{
    const int nTasks = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tNow = BenchStartTime();
    CTestClock clock(tNow + 10 * 366 * 86400LL);
    CManyTasks tasks(host, nTasks, 1);
    if (!tasks.IsMade())
    {
        state.SkipWithError("the tasks were not made and sliced");
        return;
    }
    // The tick after the first (which converts every new slice's send time once) is what is measured.
    CheckAll(tasks.Tasks(), LocalKeyOf(tNow));
    FwTime64 tTick = tNow;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        const LocalKey key = LocalKeyOf(++tTick);
        stopwatch.Start();
        const int nSent = TickAll(tasks.Tasks(), key);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nSent != 0)
        {
            state.SkipWithError("a slice was due");
            break;
        }
    }
}

// A tick that sends one slice of every task (the slices are one second apart, the ticks too); after it,
// outside the time taken, each task gets a slice appended at its end, so that every tick finds ten.
void ManyTasksOneDue(BenchState& state)
{
    const int nTasks = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tStart = BenchStartTime();
    CTestClock clock(tStart);
    CManyTasks tasks(host, nTasks, 1);
    if (!tasks.IsMade())
    {
        state.SkipWithError("the tasks were not made and sliced");
        return;
    }
    // From now on each TradeVolDivide appends one slice.
    CFakeOrderRecord record;
    FillBenchOrder(record, 1, 1, 1);
    for (ITradeTask* pTask : tasks.Tasks())
        static_cast<IdaTradeRuleCheckPrice*>(static_cast<CBenchTask*>(pTask))->CopySettingData(&record);
    // The tick after the first (which converts every new slice's send time once) is what is measured.
    if (CheckAll(tasks.Tasks(), LocalKeyOf(tStart - 1)) != 0)
    {
        state.SkipWithError("a slice was due before its time");
        return;
    }
    FwTime64 tDue = tStart;
    FwTime64 tAppend = tStart + kSlicesPerTask;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        const LocalKey key = LocalKeyOf(tDue++);
        const std::int64_t nSentBefore = host.sender.nSlices;
        stopwatch.Start();
        const int nSent = TickAll(tasks.Tasks(), key);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nSent != nTasks || host.sender.nSlices - nSentBefore != nTasks)
        {
            state.SkipWithError("not one slice of every task was sent");
            break;
        }
        clock.Set(tAppend++);
        for (ITradeTask* pTask : tasks.Tasks())
            static_cast<IdaTradeRuleCheckPrice*>(static_cast<CBenchTask*>(pTask))
                ->TradeVolDivide(kBenchBatchID, 101.5);
    }
}

// A new quote to every task, all of them sending already.
void ManyTasksNewQuote(BenchState& state)
{
    const int nTasks = static_cast<int>(state.range(0));
    CBenchHost host;
    CTestClock clock(BenchStartTime());
    CManyTasks tasks(host, nTasks, 1);
    if (!tasks.IsMade())
    {
        state.SkipWithError("the tasks were not made and sliced");
        return;
    }
    QuoteRecord quote = BenchQuote();
    CString strBatchID = HostStrings().Nil();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        quote.m_nPrice = quote.m_nPrice == 10150 ? 10155 : 10150;
        int nHandled = 0;
        stopwatch.Start();
        for (ITradeTask* pTask : tasks.Tasks())
        {
            int bHandled = 0, bStarted = 0;
            pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID);
            nHandled += bHandled;
        }
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nHandled != 0)
        {
            state.SkipWithError("a sending task took the quote as its first");
            break;
        }
    }
}

// The floor's task: an object of a task's size on the heap, made with ten slice records of its own as a
// task is, whose tick reads its own state and copies one slice record of its own into the host's.
class CFloorTask
{
public:
    CFloorTask()
    {
        for (auto& pSlice : m_arrSlices)
            pSlice = std::make_unique<CZiridiOrder>();
    }
    virtual ~CFloorTask() = default;
    virtual int Tick(CZiridiOrder& hostCopy)
    {
        const CZiridiOrder& slice = *m_arrSlices[m_nNext];
        std::memcpy(static_cast<void*>(&hostCopy), static_cast<const void*>(&slice), sizeof(CZiridiOrder));
        m_nNext = (m_nNext + 1) % kSlicesPerTask;
        return m_arrState[0] + m_arrState[sizeof(m_arrState) - 1];
    }

private:
    std::unique_ptr<CZiridiOrder> m_arrSlices[kSlicesPerTask];
    int m_nNext = 0;
    unsigned char m_arrState[sizeof(CBenchTask) - sizeof(m_arrSlices) - sizeof(int)] = {};
};

void FloorManyTasks(BenchState& state)
{
    const int nTasks = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CFloorTask>> tasks;
    for (int i = 0; i < nTasks; ++i)
        tasks.push_back(std::make_unique<CFloorTask>());
    alignas(CZiridiOrder) unsigned char arrCopy[sizeof(CZiridiOrder)];
    CZiridiOrder& hostCopy = *reinterpret_cast<CZiridiOrder*>(arrCopy);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        int nSum = 0;
        stopwatch.Start();
        for (const std::unique_ptr<CFloorTask>& pTask : tasks)
            nSum += pTask->Tick(hostCopy);
        BenchKeep(nSum);
        BenchKeep(arrCopy);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}
} // namespace

void RegisterManyTaskBenchmarks()
{
    const int nFrom = kTaskCounts.front();
    BenchGoals flat;
    flat.fMaxGrowth = 0.0;
    flat.fMaxGrowthOverFloor = 1.2;
    BenchGoals oneDue = flat;
    oneDue.fMaxGrowthOverFloor = 1.5;
    RegisterBench("ManyTasks.NoneDue", "Floor.ManyTasks", flat, ManyTasksNoneDue, "task", kTaskCounts, nFrom);
    RegisterBench("ManyTasks.OneDue", "Floor.ManyTasks", oneDue, ManyTasksOneDue, "task", kTaskCounts, nFrom);
    RegisterBench("ManyTasks.NewQuote", "Floor.ManyTasks", flat, ManyTasksNewQuote, "task", kTaskCounts,
                  nFrom);
    RegisterBaseline("Floor.ManyTasks", FloorManyTasks, kTaskCounts, nFrom);
}
