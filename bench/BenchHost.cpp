/*
 * Builds what the benchmarks work on: orders, tasks, stored progress texts, a quote and a fixed
 * start moment. Both task makers go through NewBoundTask, which gives a new task the host's
 * services and sender and its identity before the order reaches it. MakeBenchTask then only copies
 * the order in, while MakeDisplayedTask starts the task from its stored fields, slices it and
 * fetches the display info.
 */
#include "BenchHost.h"

#include <cstdio>
#include <cstring>
#include <malloc.h> // malloc_trim (glibc), _heapmin (the Windows C run-time)

namespace
{
// The volume of the i-th of the distinct slices: it differs from the one before.
int DistinctVolume(int i)
{
    // Runs from 1 to 97 and starts over: i = 96 gives 97, i = 97 gives 1.
    return 1 + i % 97;
}
} // namespace

void FillBenchOrder(CHostOrderRecord& record, int nVol, int nVolDivide, int nInterval)
{
    // Comes first, so that the three arguments replace whatever the typical order holds there.
    FillTypicalOrder(record);
    record.m_nVol = nVol;
    record.m_nVolDivide = nVolDivide;
    record.m_nInterval = nInterval;
}

LocalKey LocalKeyOf(FwTime64 tTime)
{
    return LocalKey{LocalDate(tTime), LocalTimeOfDay(tTime)};
}

FwTime64 BenchStartTime()
{
    return LocalSeconds(2024, 3, 5, 9, 30, 0);
}

size_t BenchParamLength(int nSize, int nSent)
{
    // The base's closing zero is not counted. With nSize = 2 and nSent = 0 the rest adds 6 + 1 +
    // 21 + 22 = 50 characters.
    return sizeof(kBenchStoredBase) - 1 + std::strlen("_#F03=") + std::to_string(nSent).size() +
           std::strlen(",2024/03/05_09:30:00,") + static_cast<size_t>(nSize) * std::strlen("1,101.5000,");
}

int DistinctPairsVolume(int nSize)
{
    // Sums the same DistinctVolume that DistinctPairs writes, so the two must change together.
    int nVolume = 0;
    for (int i = 0; i < nSize; ++i)
        nVolume += DistinctVolume(i);
    return nVolume;
}

std::string DistinctPairs(int nSize)
{
    std::string strPairs;
    // An item has at most 12 characters ("97,100.9972,"), so the text never grows past this
    // reservation.
    strPairs.reserve(static_cast<size_t>(nSize) * 13);
    char szPair[64];
    for (int i = 0; i < nSize; ++i)
    {
        const int nWritten =
            std::snprintf(szPair, sizeof(szPair), "%d,%.4f,", DistinctVolume(i), 100.0 + (i % 9973) * 0.0001);
        strPairs.append(szPair, static_cast<size_t>(nWritten));
    }
    return strPairs;
}

namespace
{
// A task bound to the host with its identity, and the host's order record of nVol lots in slices of one
// lot, nInterval seconds apart.
CBenchTask* NewBoundTask(CBenchHost& host, int nVol, int nInterval, CFakeOrderRecord& record)
{
    CBenchTask* pTask = new CBenchTask;
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->SetServices(&host.services);
    pControl->SetOrderSender(&host.sender);
    pControl->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58");
    FillBenchOrder(record, nVol, 1, nInterval);
    return pTask;
}
} // namespace

CBenchTask* MakeBenchTask(CBenchHost& host, int nVol, int nInterval)
{
    CFakeOrderRecord record;
    CBenchTask* pTask = NewBoundTask(host, nVol, nInterval, record);
    static_cast<IdaTradeRuleCheckPrice*>(pTask)->CopySettingData(&record);
    return pTask;
}

CBenchTask* MakeDisplayedTask(CBenchHost& host, int nSize, int nInterval, TaskDisplayInfo& info)
{
    CFakeOrderRecord record;
    CBenchTask* pTask = NewBoundTask(host, nSize, nInterval, record);
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->InitTask(kBenchStoredBase, &record, BenchStartTime());
    pControl->TradeVolDivide(kBenchBatchID, 101.5);
    // On failure the task is released here; otherwise the caller receives it and has to release
    // it.
    if (pTask->PeekOrderCount() != nSize || static_cast<ITradeTask*>(pTask)->GetDisplayInfo(&info) == 0)
    {
        static_cast<ITradeTask*>(pTask)->Release();
        return nullptr;
    }
    return pTask;
}

QuoteRecord BenchQuote()
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = 1; // TW
    std::strcpy(quote.m_szSymbol, "2330");
    // In hundredths: 10150 stands for 101.50.
    quote.m_nPrice = 10150;
    return quote;
}

void BenchColdHeap()
{
#if defined(_WIN32)
    _heapmin();
#else
    malloc_trim(0);
#endif
}
