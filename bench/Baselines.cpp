// The floors: for each kind of work the least that any code must do for N slices on this machine, run in
// the same program and the same run as the benchmarks they are compared with.
#include "BenchHost.h"
#include "BenchTable.h"
#include "fw/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The order settings a task holds for the benchmarks' order.
TradeData BenchTradeData()
{
    CBenchOrderRecord record;
    FillBenchOrder(record, 1, 1, 1);
    TradeData d;
    d.m_eType = record.m_eType;
    d.m_eTT = record.m_eTT;
    d.m_eBS = record.m_eBS;
    d.m_eOT = record.m_eOT;
    d.m_ePT = record.m_ePT;
    d.m_eCond = record.m_eCond;
    d.m_strAccSSID = record.m_strAccSSID;
    d.m_strTradeID = record.m_strTradeID;
    d.m_strAccUI = record.m_strAccUI;
    d.m_strTradeKEY = record.m_strTradeKEY;
    d.m_strProdID = record.m_strProdID;
    d.m_strProdName = record.m_strProdName;
    d.m_fPrice = record.m_fPrice;
    return d;
}

// A slice as the task fills it: the order's enumerations and texts, volume, send time, price, batch id.
void FillSlice(CZiridiOrder& slice, const TradeData& d, FwTime64 tSend, const CString& strBatchID)
{
    slice.m_eType = d.m_eType;
    slice.m_eTT = d.m_eTT;
    slice.m_eBS = d.m_eBS;
    slice.m_eBS1 = d.m_eBS1;
    slice.m_eBS2 = d.m_eBS2;
    slice.m_eOT = d.m_eOT;
    slice.m_ePT = d.m_ePT;
    slice.m_eOffset = d.m_eOffset;
    slice.m_eCond = d.m_eCond;
    slice.m_strAccSSID = d.m_strAccSSID;
    slice.m_strTradeID = d.m_strTradeID;
    slice.m_strAccUI = d.m_strAccUI;
    slice.m_strTradeKEY = d.m_strTradeKEY;
    slice.m_strProdID = d.m_strProdID;
    slice.m_strProdName = d.m_strProdName;
    slice.m_strProdID2 = d.m_strProdID2;
    slice.m_strProdName2 = d.m_strProdName2;
    slice.m_nOrderVol = 1;
    slice.m_tSendTime = tSend;
    slice.m_fOrderPrice = d.m_fPrice;
    slice.m_strBatchID = strBatchID;
}

// N heap slices in a pending array of pointers, allocated one after another as a task does, nInterval
// seconds apart from tStart.
void MakePending(CZiridiOrderArray& arrPending, int nSize, FwTime64 tStart, int nInterval)
{
    const TradeData d = BenchTradeData();
    const CString strBatchID("0f3c2a9e-5d41-4b7a-9e13-6a2b8c7d4e50");
    for (int i = 0; i < nSize; ++i)
    {
        CZiridiOrder* pSlice = new CZiridiOrder;
        FillSlice(*pSlice, d, tStart + static_cast<FwTime64>(i) * nInterval, strBatchID);
        arrPending.Add(pSlice);
    }
}

void FreePending(CZiridiOrderArray& arrPending)
{
    for (INT_PTR i = 0; i < arrPending.GetSize(); ++i)
        delete arrPending[i];
    arrPending.RemoveAll();
}

// The floor of a due test that touches each slice: walk the pending pointers and compare each record's
// send time with one 64-bit moment.
void FloorWalkSendTimes(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime() + 3600;
    CZiridiOrderArray arrPending;
    MakePending(arrPending, nSize, tStart, 1);
    const FwTime64 tGiven = BenchStartTime();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        CZiridiOrder* const* ppSlices = arrPending.GetData();
        const INT_PTR nCount = arrPending.GetSize();
        INT_PTR nDue = 0;
        for (INT_PTR i = 0; i < nCount; ++i)
            nDue += ppSlices[i]->m_tSendTime <= tGiven ? 1 : 0;
        benchmark::DoNotOptimize(nDue);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
    FreePending(arrPending);
}

// The floor of a due test that reads each send time in local time: N distinct times converted with the C
// run-time (through the framework) into a local date and time of day.
void FloorLocalTimes(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime() + 3600;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        std::int64_t nSum = 0;
        for (int i = 0; i < nSize; ++i)
        {
            struct tm local = {};
            FwLocalTime(tStart + i, &local);
            nSum += (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday +
                    local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
        }
        benchmark::DoNotOptimize(nSum);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of sending every slice at once: the walk, each due slice into one batch handed to the sender,
// then each deleted and the pending list compacted.
void FloorSendAll(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime();
    CBenchSender sender;
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        CZiridiOrderArray arrPending;
        MakePending(arrPending, nSize, tStart, 0);
        stopwatch.Start();
        CZiridiOrderArray arrBatch;
        CZiridiOrder** ppSlices = arrPending.GetData();
        const INT_PTR nCount = arrPending.GetSize();
        for (INT_PTR i = 0; i < nCount; ++i)
            if (ppSlices[i]->m_tSendTime <= tStart)
                arrBatch.Add(ppSlices[i]);
        sender.SendOrders(&arrBatch);
        arrBatch.RemoveAll();
        INT_PTR nKept = 0;
        for (INT_PTR i = 0; i < nCount; ++i)
        {
            if (ppSlices[i]->m_tSendTime <= tStart)
                delete ppSlices[i];
            else
                ppSlices[nKept++] = ppSlices[i];
        }
        arrPending.SetSize(nKept);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of making slices: allocate, fill (texts copied) and append N slices, then free them.
void FloorMakeSlices(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const TradeData d = BenchTradeData();
    const CString strBatchID("0f3c2a9e-5d41-4b7a-9e13-6a2b8c7d4e50");
    const FwTime64 tStart = BenchStartTime();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        CZiridiOrderArray arrPending;
        for (int i = 0; i < nSize; ++i)
        {
            CZiridiOrder* pSlice = new CZiridiOrder;
            FillSlice(*pSlice, d, tStart + i, strBatchID);
            arrPending.Add(pSlice);
        }
        benchmark::DoNotOptimize(arrPending.GetData());
        FreePending(arrPending);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of writing a progress list: N pairs of volume and price formatted with snprintf into one
// buffer that is already large enough.
void FloorFormatPairs(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    std::vector<char> buffer(static_cast<size_t>(nSize) * 32 + 64);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        char* pch = buffer.data();
        size_t nLeft = buffer.size();
        for (int i = 0; i < nSize; ++i)
        {
            const int nWritten = std::snprintf(pch, nLeft, "%d,%.4f,", 1, 101.5);
            pch += nWritten;
            nLeft -= static_cast<size_t>(nWritten);
        }
        benchmark::DoNotOptimize(buffer.data());
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of reading a progress list: N pairs parsed with strtol and strtod.
void FloorParsePairs(benchmark::State& state)
{
    const int nSize = static_cast<int>(state.range(0));
    std::string strList;
    strList.reserve(static_cast<size_t>(nSize) * 11);
    for (int i = 0; i < nSize; ++i)
        strList += "1,101.5000,";
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const char* pch = strList.c_str();
        long nVolume = 0;
        double fPrice = 0.0;
        for (int i = 0; i < nSize; ++i)
        {
            char* pEnd = nullptr;
            nVolume += std::strtol(pch, &pEnd, 10);
            pch = pEnd + 1;
            fPrice += std::strtod(pch, &pEnd);
            pch = pEnd + 1;
        }
        benchmark::DoNotOptimize(nVolume);
        benchmark::DoNotOptimize(fPrice);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}
} // namespace

void RegisterBaselines()
{
    RegisterBaseline("Floor.WalkSendTimes", FloorWalkSendTimes);
    RegisterBaseline("Floor.LocalTimes", FloorLocalTimes);
    RegisterBaseline("Floor.SendAll", FloorSendAll);
    RegisterBaseline("Floor.MakeSlices", FloorMakeSlices);
    RegisterBaseline("Floor.FormatPairs", FloorFormatPairs);
    RegisterBaseline("Floor.ParsePairs", FloorParsePairs);
}
