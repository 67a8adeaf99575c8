// The typical road through the built dynamic library, as the terminal takes it, per task: load the
// library, GetTradeRule, MakeTask, one quote, CheckSendOrder four times (one slice each), Release.
#include "BenchHost.h"
#include "BenchTable.h"
#include "MarketStore.h"
#include "host/QuoteRecord.h"
#include "support/DynamicLibrary.h"

#include <ctime>

namespace
{
typedef ITradeRule*(FW_CDECL* PFN_GetTradeRule)(HWND, IRuleHost*, int, HWND);

// Keeps the library loaded for the whole run, so that each task's load only finds it.
const CDynamicLibrary& KeptLibrary()
{
    static const CDynamicLibrary s_library(DA_PLUGIN_LIBRARY);
    return s_library;
}

// The local date and time of day of a moment, remembered for the last second asked about.
class CKeyCache
{
public:
    LocalKey Get(FwTime64 tTime)
    {
        if (tTime != m_tTime)
        {
            m_tTime = tTime;
            m_key = LocalKeyOf(tTime);
        }
        return m_key;
    }

private:
    FwTime64 m_tTime = -1;
    LocalKey m_key = {0, 0};
};

// One task's road; false when it did not go as the typical road goes.
bool RunTypicalRoad(CBenchHost& host, const QuoteRecord& quote, CKeyCache& keys)
{
    const CDynamicLibrary library(DA_PLUGIN_LIBRARY);
    auto pfnGetTradeRule = reinterpret_cast<PFN_GetTradeRule>(library.FindExport("GetTradeRule"));
    bool bOk = false;
    ITradeRule* pRule =
        pfnGetTradeRule != nullptr ? pfnGetTradeRule(nullptr, &host.ruleHost, 0, nullptr) : nullptr;
    if (pRule != nullptr)
    {
        CFakeOrderRecord record;
        FillBenchOrder(record, 10000, 3000, 30);
        ITradeTask* pTask = nullptr;
        if (pRule->MakeTask(&record, &pTask) != 0 && pTask != nullptr)
        {
            int bHandled = 0, bStarted = 0;
            CString strBatchID = HostStrings().Nil();
            pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID);
            // The slices are due now, 30, 60 and 90 seconds on; the host asks at each of those moments.
            const FwTime64 tQuote = std::time(nullptr);
            const std::int64_t nSentBefore = host.sender.nSlices;
            int nSends = 0;
            int bFinished = 0;
            for (int i = 0; i < 4; ++i)
            {
                const LocalKey key = keys.Get(tQuote + 30 * i);
                int bSent = 0;
                pTask->CheckSendOrder(key.nDate, key.nTime, &bSent, &bFinished);
                nSends += bSent;
            }
            bOk = nSends == 4 && bFinished == 1 && host.sender.nSlices - nSentBefore == 4 &&
                  pTask->GetStatus() == TASK_COMPLETED;
            pTask->Release();
        }
        pRule->Release();
    }
    return bOk;
}

void TypicalRoad(BenchState& state)
{
    const int nTasks = static_cast<int>(state.range(0));
    if (!KeptLibrary().IsLoaded())
    {
        state.SkipWithError("the plug-in library does not load");
        return;
    }
    CBenchHost host;
    const QuoteRecord quote = BenchQuote();
    CKeyCache keys;
    CBenchStopwatch stopwatch;
    // The stand-in market-data libraries record every call; that record is emptied between rounds, out
    // of the time taken.
    const int kRound = 1000;
    for (auto _ : state)
    {
        bool bOk = true;
        for (int nDone = 0; nDone < nTasks && bOk; nDone += kRound)
        {
            const int nRound = nTasks - nDone < kRound ? nTasks - nDone : kRound;
            stopwatch.Start();
            for (int i = 0; i < nRound && bOk; ++i)
                bOk = RunTypicalRoad(host, quote, keys);
            stopwatch.Stop();
            CMarketStore::Get().ClearCalls();
        }
        stopwatch.Report(state);
        if (!bOk)
        {
            state.SkipWithError("a task did not go the typical road");
            break;
        }
    }
}
} // namespace

void RegisterEndToEndBenchmarks()
{
    RegisterBench("EndToEnd.TypicalRoad", nullptr, BenchGoals(), TypicalRoad, "task");
}
