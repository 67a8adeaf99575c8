// The parameter string with N pending slices, through the host's own record and texts: GetDisplayInfo
// refreshing the host's row with nothing changed and after a send, MakeTaskByParam re-creating a task from
// a stored string (restoring its N slices), and a host that drains an order refreshing its task list after
// every send, beside the floor of that drain.
#include "BenchHost.h"
#include "BenchTable.h"

#include <cstring>
#include <string>
#include <vector>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
// The host asks for the task list row again and again into its own record, with nothing changed between
// the calls: every call writes the parameter string of N slices into the host's text.
void GetDisplayInfoNothingChanged(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CTestClock clock(BenchStartTime());
    CHostDisplayInfo info;
    CBenchTask* pTask = MakeDisplayedTask(host, nSize, 30, info);
    if (pTask == nullptr)
    {
        state.SkipWithError("the task has no row with N slices");
        return;
    }
    ITradeTask* pTradeTask = pTask;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const int nResult = pTradeTask->GetDisplayInfo(&info);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nResult == 0 || static_cast<size_t>(info.m_strParam.GetLength()) != BenchParamLength(nSize) ||
            !IsHostText(info.m_strParam))
        {
            state.SkipWithError("GetDisplayInfo did not write the parameter string into the host's text");
            break;
        }
    }
    pTradeTask->Release();
}

// The host refreshes its row after every send: before each call one slice is sent (and one appended at the
// end, so that N stay pending), both outside the time taken.
void GetDisplayInfoAfterSend(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    const FwTime64 tStart = BenchStartTime();
    CTestClock clock(tStart);
    CHostDisplayInfo info;
    CBenchTask* pTask = MakeDisplayedTask(host, nSize, 1, info);
    if (pTask == nullptr)
    {
        state.SkipWithError("the task has no row with N slices");
        return;
    }
    // From now on each TradeVolDivide appends one slice.
    CFakeOrderRecord record;
    FillBenchOrder(record, 1, 1, 1);
    static_cast<IdaTradeRuleCheckPrice*>(pTask)->CopySettingData(&record);
    ITradeTask* pTradeTask = pTask;
    FwTime64 tDue = tStart;
    FwTime64 tAppend = tStart + nSize;
    int nSent = 0;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        const LocalKey key = LocalKeyOf(tDue++);
        int bSent = 0, bFinished = 0;
        pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
        clock.Set(tAppend++);
        static_cast<IdaTradeRuleCheckPrice*>(pTask)->TradeVolDivide(kBenchBatchID, 101.5);
        ++nSent;
        stopwatch.Start();
        const int nResult = pTradeTask->GetDisplayInfo(&info);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (bSent != 1 || nResult == 0 ||
            static_cast<size_t>(info.m_strParam.GetLength()) != BenchParamLength(nSize, nSent))
        {
            state.SkipWithError("a slice was not sent, or GetDisplayInfo did not write the parameter string");
            break;
        }
    }
    pTradeTask->Release();
}

// A stored string whose progress list holds N distinct pending slices, as the host keeps it: its own text.
CString StoredString(int nSize)
{
    std::string strParam(kBenchStoredBase);
    strParam += "_#F03=0,2024/03/05_09:30:00,";
    strParam += DistinctPairs(nSize);
    return HostStrings().Make(strParam.c_str(), static_cast<int>(strParam.size()));
}

// The host re-creates a stored task after a restart; the restore rebuilds its N pending slices on a cold
// heap, as a host that has just started has.
void MakeTaskByParam(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CTestClock clock(BenchStartTime());
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    const CString strParam = StoredString(nSize);
    CFakeOrderRecord record;
    FillBenchOrder(record, DistinctPairsVolume(nSize), 1, 30);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        ITradeTask* pTask = nullptr;
        int bSending = -1;
        BenchColdHeap();
        stopwatch.Start();
        const int nResult = pRule->MakeTaskByParam(strParam, &record, &pTask, &bSending);
        stopwatch.Stop();
        stopwatch.Report(state);
        const bool bRestored = nResult != 0 && pTask != nullptr && bSending == 1 &&
                               static_cast<CBenchTask*>(pTask)->PeekOrderCount() == nSize;
        if (pTask != nullptr)
            pTask->Release();
        if (!bRestored)
        {
            state.SkipWithError("MakeTaskByParam did not restore the slices");
            break;
        }
    }
    pRule->Release();
}

// The most one drain may take. A longer one stops there and reports the time per slice of the slices it
// sent (at N = 1,000,000, where a refresh writes megabytes, a whole drain would take many minutes).
const double kDrainBudgetSeconds = 10.0;

// A host that refreshes its task list after every send, until the order is done: an order of N slices one
// second apart, CheckSendOrder once a second of the host's clock (one slice each), and after each send
// what pfnRefresh does (GetDisplayInfo into the host's record, or the floor's copy). The time is per slice
// sent.
template <class TRefresh> void RunDrain(BenchState& state, TRefresh refresh)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CTestClock clock(BenchStartTime());
    std::vector<LocalKey> calls;
    for (int nSent = 1; nSent <= nSize; ++nSent)
        calls.push_back(LocalKeyOf(BenchStartTime() + nSent - 1));
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        CHostDisplayInfo info;
        CBenchTask* pTask = MakeDisplayedTask(host, nSize, 1, info);
        if (pTask == nullptr)
        {
            state.SkipWithError("the task has no row with N slices");
            break;
        }
        ITradeTask* pTradeTask = pTask;
        const std::int64_t nSentBefore = host.sender.nSlices;
        bool bDone = true;
        int bFinished = 0;
        int nCalls = 0;
        stopwatch.Start();
        for (const LocalKey& key : calls)
        {
            int bSent = 0;
            pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
            ++nCalls;
            bDone = bDone && bSent == 1 && refresh(*pTradeTask, info, nSize - nCalls, nCalls);
            if ((nCalls & 63) == 0 && stopwatch.Elapsed(true) > kDrainBudgetSeconds)
                break;
        }
        stopwatch.Stop();
        const std::int64_t nSent = host.sender.nSlices - nSentBefore;
        pTradeTask->Release();
        if (!bDone || nSent != nCalls)
        {
            state.SkipWithError("the drain did not send one slice with one refresh per call");
            break;
        }
        if (nCalls < nSize)
        {
            // Over the budget: the time of the slices sent, as if every slice had taken as long.
            stopwatch.Report(state, static_cast<double>(nSize) / nCalls);
            BenchNote(state, "over its time budget of " +
                                 std::to_string(static_cast<int>(kDrainBudgetSeconds)) + " s after " +
                                 std::to_string(nCalls) + " of " + std::to_string(nSize) +
                                 " slices; the time per slice of those");
            continue;
        }
        stopwatch.Report(state);
        if (bFinished != 1)
        {
            state.SkipWithError("the drain did not finish the order");
            break;
        }
    }
}

void Drain(BenchState& state)
{
    RunDrain(state, [](ITradeTask& task, CHostDisplayInfo& info, int, int)
             { return task.GetDisplayInfo(&info) != 0 && IsHostText(info.m_strParam); });
}

// The floor of that drain: the same due checks, and after each send one memcpy of the bytes the
// parameter string has then.
void FloorDrainCopy(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const std::vector<char> source(BenchParamLength(nSize, nSize), '1');
    std::vector<char> target(source.size());
    RunDrain(state,
             [&](ITradeTask&, CHostDisplayInfo&, int nPending, int nSent)
             {
                 std::memcpy(target.data(), source.data(), BenchParamLength(nPending, nSent));
                 BenchKeep(target.data());
                 return true;
             });
}
} // namespace

void RegisterParamBenchmarks()
{
    // A refresh writes the whole string: held to a copy of its bytes at each N, which leaves the cache as
    // N grows just as the refresh does (so no growth goal of its own).
    BenchGoals refresh = BenchGoals::Ratio(1.3);
    refresh.fMaxGrowth = 0.0;
    RegisterBench("GetDisplayInfo.NothingChanged", "Floor.CopyText", refresh, GetDisplayInfoNothingChanged);
    RegisterBench("GetDisplayInfo.AfterSend", "Floor.CopyText", refresh, GetDisplayInfoAfterSend);
    RegisterBench("MakeTaskByParam.Restore", "Floor.ParsePairs", BenchGoals::Ratio(3.0), MakeTaskByParam);
    // A refresh after every send writes the whole string each time, so the drain's time per slice grows
    // with N by nature; it is held to its floor at every N instead.
    BenchGoals drain = BenchGoals::Ratio(1.3);
    drain.bRatioAtEveryN = true;
    drain.fMaxGrowth = 0.0;
    RegisterBench("Drain", "Floor.DrainCopy", drain, Drain);
    RegisterBaseline("Floor.DrainCopy", FloorDrainCopy);
}
