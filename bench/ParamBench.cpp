// The parameter string with N pending slices: GetDisplayInfo composing the progress list on every call,
// and MakeTaskByParam re-creating a task from a stored string, restoring its N slices.
#include "BenchHost.h"
#include "BenchTable.h"

#include <string>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
const char kStoredBase[] = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";

// The host asks for the task list row again and again; every call composes the progress of N slices.
void GetDisplayInfo(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CBenchClock clock(BenchStartTime());
    CBenchTask* pTask = new CBenchTask;
    IdaTradeRuleCheckPrice* pControl = pTask;
    ITradeTask* pTradeTask = pTask;
    pControl->SetServices(&host.services);
    pControl->SetOrderSender(&host.sender);
    pControl->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58");
    CBenchOrderRecord record;
    FillBenchOrder(record, nSize, 1, 30);
    pControl->InitTask(kStoredBase, &record, BenchStartTime());
    pControl->TradeVolDivide("0f3c2a9e-5d41-4b7a-9e13-6a2b8c7d4e50", 101.5);
    TaskDisplayInfo info;
    // The first call builds the fixed texts; the host's later calls are the ones measured.
    if (pTask->PeekOrders().GetSize() != nSize || pTradeTask->GetDisplayInfo(&info) == 0)
        state.SkipWithError("the task has no row with N slices");
    // The length of the progress list the calls must write.
    const int nExpected = info.m_strParam.GetLength();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const int nResult = pTradeTask->GetDisplayInfo(&info);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nResult == 0 || info.m_strParam.GetLength() != nExpected || nExpected < nSize * 11)
        {
            state.SkipWithError("GetDisplayInfo did not compose the progress list");
            break;
        }
    }
    pTradeTask->Release();
}

// A stored string whose progress list holds N pending slices of one lot at 101.5.
CString StoredString(int nSize)
{
    std::string strParam(kStoredBase);
    strParam += "_#F03=0,2024/03/05_09:30:00,";
    strParam.reserve(strParam.size() + static_cast<size_t>(nSize) * 11);
    for (int i = 0; i < nSize; ++i)
        strParam += "1,101.5000,";
    return CString(strParam.c_str(), static_cast<int>(strParam.size()));
}

// The host re-creates a stored task after a restart; the restore rebuilds its N pending slices.
void MakeTaskByParam(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CBenchHost host;
    CBenchClock clock(BenchStartTime());
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    const CString strParam = StoredString(nSize);
    CBenchOrderRecord record;
    FillBenchOrder(record, nSize, 1, 30);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        ITradeTask* pTask = nullptr;
        int bSending = -1;
        stopwatch.Start();
        const int nResult = pRule->MakeTaskByParam(strParam, &record, &pTask, &bSending);
        stopwatch.Stop();
        stopwatch.Report(state);
        const bool bRestored = nResult != 0 && pTask != nullptr && bSending == 1 &&
                               static_cast<CBenchTask*>(pTask)->PeekOrders().GetSize() == nSize;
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
} // namespace

void RegisterParamBenchmarks()
{
    RegisterBench("GetDisplayInfo", "Floor.FormatPairs", 3.0, GetDisplayInfo);
    RegisterBench("MakeTaskByParam.Restore", "Floor.ParsePairs", 3.0, MakeTaskByParam);
}
