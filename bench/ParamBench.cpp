// The parameter string with N pending slices: GetDisplayInfo handing out the progress list again and
// again, MakeTaskByParam re-creating a task from a stored string (restoring its N slices), and a host
// that drains an order refreshing its task list after every send.
#include "BenchHost.h"
#include "BenchTable.h"

#include <map>
#include <string>
#include <vector>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
const char* const kStoredBase = kBenchStoredBase;

// A stored task made afresh, with N pending slices of one lot at 101.5 from the clock's time on,
// nInterval seconds apart, as the host sees it after the first quote; the first GetDisplayInfo call (which
// builds the fixed texts) is behind it. Null when the task did not come out so.
CBenchTask* MakeDisplayedTask(CBenchHost& host, int nSize, int nInterval)
{
    CBenchTask* pTask = new CBenchTask;
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->SetServices(&host.services);
    pControl->SetOrderSender(&host.sender);
    pControl->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58");
    CBenchOrderRecord record;
    FillBenchOrder(record, nSize, 1, nInterval);
    pControl->InitTask(kStoredBase, &record, BenchStartTime());
    pControl->TradeVolDivide("0f3c2a9e-5d41-4b7a-9e13-6a2b8c7d4e50", 101.5);
    TaskDisplayInfo info;
    if (pTask->PeekOrderCount() != nSize || static_cast<ITradeTask*>(pTask)->GetDisplayInfo(&info) == 0)
    {
        static_cast<ITradeTask*>(pTask)->Release();
        return nullptr;
    }
    return pTask;
}

// The host asks for the task list row again and again; every call composes the progress of N slices.
void GetDisplayInfo(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CBenchClock clock(BenchStartTime());
    CBenchTask* pTask = MakeDisplayedTask(host, nSize, 30);
    if (pTask == nullptr)
    {
        state.SkipWithError("the task has no row with N slices");
        return;
    }
    ITradeTask* pTradeTask = pTask;
    TaskDisplayInfo info;
    pTradeTask->GetDisplayInfo(&info);
    // The length of the progress list the calls must write.
    const int nExpected = info.m_strParam.GetLength();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const int nResult = pTradeTask->GetDisplayInfo(&info);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nResult == 0 || info.m_strParam.GetLength() != nExpected ||
            static_cast<size_t>(nExpected) != BenchParamLength(nSize))
        {
            state.SkipWithError("GetDisplayInfo did not compose the progress list");
            break;
        }
    }
    pTradeTask->Release();
}

// A stored string whose progress list holds N distinct pending slices.
CString StoredString(int nSize)
{
    std::string strParam(kStoredBase);
    strParam += "_#F03=0,2024/03/05_09:30:00,";
    strParam += DistinctPairs(nSize);
    return CString(strParam.c_str(), static_cast<int>(strParam.size()));
}

// The host re-creates a stored task after a restart; the restore rebuilds its N pending slices on a cold
// heap, as a host that has just started has.
void MakeTaskByParam(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CBenchClock clock(BenchStartTime());
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    const CString strParam = StoredString(nSize);
    CBenchOrderRecord record;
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
// The host calls of one drain: the local date and time of day of each of its CheckSendOrder calls.
std::vector<LocalKey> DrainCalls(int nSize, int nStep)
{
    std::vector<LocalKey> keys;
    for (int nSent = nStep; nSent <= nSize; nSent += nStep)
        keys.push_back(LocalKeyOf(BenchStartTime() + nSent - 1));
    return keys;
}

// The most one drain may take; a slower one is reported as a failed run instead of being waited for.
const double kDrainBudgetSeconds = 20.0;

// A host that refreshes its task list after every send, until the order is done: an order of N slices
// one second apart, CheckSendOrder once a second of the host's clock (one slice each), then
// GetDisplayInfo. At N = 1,000,000 the host asks every 100 seconds, so that every call sends 100 slices:
// the same 10,000 calls and refreshes as at N = 10,000, each with 100 times the slices.
void Drain(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const int nStep = nSize > 10000 ? nSize / 10000 : 1;
    CBenchHost host;
    CBenchClock clock(BenchStartTime());
    const std::vector<LocalKey> calls = DrainCalls(nSize, nStep);
    // A size that ran over its budget once is not waited for again (the warm-up and each repetition
    // would take the whole budget).
    static std::map<int, std::string> s_overBudget;
    if (auto it = s_overBudget.find(nSize); it != s_overBudget.end())
    {
        state.SkipWithError(it->second.c_str());
        return;
    }
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        CBenchTask* pTask = MakeDisplayedTask(host, nSize, 1);
        if (pTask == nullptr)
        {
            state.SkipWithError("the task has no row with N slices");
            break;
        }
        ITradeTask* pTradeTask = pTask;
        const std::int64_t nSentBefore = host.sender.m_nSlices;
        TaskDisplayInfo info;
        bool bDone = true;
        int bFinished = 0;
        stopwatch.Start();
        for (const LocalKey& key : calls)
        {
            int bSent = 0;
            pTradeTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
            bDone = bDone && bSent == 1 && pTradeTask->GetDisplayInfo(&info) != 0;
            if (stopwatch.Elapsed(true) > kDrainBudgetSeconds)
                break;
        }
        stopwatch.Stop();
        const std::int64_t nSent = host.sender.m_nSlices - nSentBefore;
        pTradeTask->Release();
        if (nSent < nSize && stopwatch.Elapsed(false) > kDrainBudgetSeconds)
        {
            const std::string strError = "over its budget of " +
                                         std::to_string(static_cast<int>(kDrainBudgetSeconds)) + " s after " +
                                         std::to_string(nSent) + " of " + std::to_string(nSize) + " slices";
            s_overBudget[nSize] = strError;
            state.SkipWithError(strError.c_str());
            break;
        }
        stopwatch.Report(state);
        if (!bDone || bFinished != 1 || nSent != nSize)
        {
            state.SkipWithError("the drain did not send every slice with one refresh per send");
            break;
        }
    }
}
} // namespace

void RegisterParamBenchmarks()
{
    RegisterBench("GetDisplayInfo", "Floor.CopyText", BenchGoals::Ratio(2.0), GetDisplayInfo);
    RegisterBench("MakeTaskByParam.Restore", "Floor.ParsePairs", BenchGoals::Ratio(3.0), MakeTaskByParam);
    BenchGoals drain;
    drain.fMaxGrowth = 1.2;
    RegisterBench("Drain", nullptr, drain, Drain);
}
