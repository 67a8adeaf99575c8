// The benchmarks' host: the tests' fake host (support/FakeHost.h) with recording stopped, so that it does
// what a terminal does and no more (texts in its own string manager, a sender that copies every slice into
// records of its own, a logger that drops the lines), with lot size 1; and what the benchmarks make through
// it: orders, tasks, stored strings and the host's clock.
#pragma once

#include "host/QuoteRecord.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <cstdint>
#include <string>

struct CBenchHost : CFakeHost
{
    CBenchHost()
    {
        StopRecording();
        symbolInfo.nLot = 1;
    }
};

// The typical order (support/FakeHost.h) with nVol units in slices of nVolDivide units, nInterval seconds
// apart.
void FillBenchOrder(CHostOrderRecord& record, int nVol, int nVolDivide, int nInterval);

// The host's side of CheckSendOrder: the local date (yyyymmdd) and time of day (hhmmss) of a moment.
struct LocalKey
{
    int nDate;
    int nTime;
};
LocalKey LocalKeyOf(FwTime64 tTime);

// Gives the free memory of the C run-time's heap back to the system, so that what is allocated next
// starts on a cold heap, as a host's first slicing of an order does (called outside the time measured).
void BenchColdHeap();

// A fixed moment on a trading day, local time: 2024-03-05 09:30:00.
FwTime64 BenchStartTime();

// The stored fields (F00 to F02) of the benchmarks' stored task, created 2024-03-05 09:30:00.
inline constexpr char kBenchStoredBase[] =
    "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
// The length of the parameter string that GetDisplayInfo hands out for that task with nSent slices sent and
// N pending slices of one lot at 101.5.
size_t BenchParamLength(int nSize, int nSent = 0);

// N progress items of distinct pending slices as a stored progress list writes them ("%d,%.4f,"): each
// volume and each price differs from the slice's before it.
std::string DistinctPairs(int nSize);
// The lots of those N slices together: an order of that volume (lot size 1) holds them all.
int DistinctPairsVolume(int nSize);

typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CBenchTask;

// A task bound to the host with an order of nVol lots in slices of one lot, nInterval seconds apart, copied
// in as task creation leaves it before the first quote.
CBenchTask* MakeBenchTask(CBenchHost& host, int nVol, int nInterval);

// A stored task made afresh with N pending slices of one lot at 101.5 from the clock's time on, nInterval
// seconds apart, as the host sees it after the first quote, with the first GetDisplayInfo (which builds
// the fixed texts) into info behind it. Null when the task did not come out so.
CBenchTask* MakeDisplayedTask(CBenchHost& host, int nSize, int nInterval, TaskDisplayInfo& info);

// A quote of 2330 on the TW exchange at 101.50, as the quote proxy hands it to CheckTask.
QuoteRecord BenchQuote();

// The batch id of the benchmarks' slicings.
inline constexpr char kBenchBatchID[] = "0f3c2a9e-5d41-4b7a-9e13-6a2b8c7d4e50";
