// The floors: for each kind of work the least that any code must do for N slices on this machine, run by
// the same program in the same run as the benchmarks they are compared with (each in a process of its
// own, like every benchmark, when scripts/run-bench runs them).
#include "BenchHost.h"
#include "BenchTable.h"
#include "fw/Clock.h"
#include "fw/Memory.h"
#include "task/LocalMoments.h"
#include "task/OrderFields.h"
#include "task/SliceRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The order settings a task holds for the benchmarks' order.
TradeData BenchTradeData()
{
    CFakeOrderRecord record;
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

// Slice records in blocks, as the slicing makes them: each in a slot after a word naming its block, a slice
// run's records to a heap block, a large order's to a large block of fw/Memory.h.
class CSliceBlocks
{
public:
    explicit CSliceBlocks(int nSize)
        : m_nCount(static_cast<size_t>(nSize)), m_nWord((sizeof(void*) + alignof(CZiridiOrder) - 1) /
                                                        alignof(CZiridiOrder) * alignof(CZiridiOrder)),
          m_nSlot(m_nWord + sizeof(CZiridiOrder)), m_bLarge(nSize >= CSliceMaker::GetLargeBlockSlices()),
          m_nPerBlock(m_bLarge ? (FwLargeBlockSize() - 16) / m_nSlot : orderfields::kSliceRun),
          m_blocks((m_nCount + m_nPerBlock - 1) / m_nPerBlock)
    {
    }
    CSliceBlocks(const CSliceBlocks&) = delete;
    CSliceBlocks& operator=(const CSliceBlocks&) = delete;
    ~CSliceBlocks() { Free(); }

    // The N records into ppRecords, each constructed where it lies (its table pointer, defaults and empty
    // texts written); false without memory.
    bool Make(CZiridiOrder** ppRecords)
    {
        size_t nMade = 0;
        for (void*& pBlock : m_blocks)
        {
            const size_t nRecords = m_nCount - nMade < m_nPerBlock ? m_nCount - nMade : m_nPerBlock;
            pBlock = m_bLarge ? FwAllocLargeBlock() : std::malloc(16 + nRecords * m_nSlot);
            if (pBlock == nullptr)
                return false;
            unsigned char* pSlot = static_cast<unsigned char*>(pBlock) + 16;
            for (size_t i = 0; i < nRecords; ++i, ++nMade, pSlot += m_nSlot)
            {
                *reinterpret_cast<void**>(pSlot) = pBlock;
                ppRecords[nMade] = ::new (static_cast<void*>(pSlot + m_nWord)) CZiridiOrder;
            }
        }
        return true;
    }
    // Gives every block back; the records' texts are empty by then, so nothing else is to be destroyed.
    void Free()
    {
        for (void*& pBlock : m_blocks)
        {
            if (pBlock != nullptr)
                m_bLarge ? FwFreeLargeBlock(pBlock) : std::free(pBlock);
            pBlock = nullptr;
        }
    }

private:
    size_t m_nCount;
    size_t m_nWord;
    size_t m_nSlot;
    bool m_bLarge;
    size_t m_nPerBlock;
    std::vector<void*> m_blocks;
};

// The floor of any scan of the pending slices: a flat loop over N 64-bit send times, each compared with
// one moment.
void FloorFlatScan(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime() + 3600;
    std::vector<std::int64_t> times(static_cast<size_t>(nSize));
    for (int i = 0; i < nSize; ++i)
        times[static_cast<size_t>(i)] = tStart + i;
    const FwTime64 tGiven = BenchStartTime();
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const std::int64_t* pTimes = times.data();
        std::int64_t nDue = 0;
        for (int i = 0; i < nSize; ++i)
            nDue += pTimes[i] <= tGiven ? 1 : 0;
        BenchKeep(nDue);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of reading N consecutive send times in local time: one C run-time conversion per change of
// the zone's offset (the terminal's zone has none, so one), and the local seconds of every send time by
// addition.
void FloorLocalTimesPerTransition(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime() + 3600;
    std::vector<std::int64_t> locals(static_cast<size_t>(nSize));
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        struct tm local = {};
        FwLocalTime(tStart, &local);
        const std::int64_t nOffset = CLocalMoments::CalendarSeconds(local) - tStart;
        std::int64_t* pLocals = locals.data();
        for (int i = 0; i < nSize; ++i)
            pLocals[i] = tStart + i + nOffset;
        BenchKeep(pLocals);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of sending every slice at once: the due test on a flat array of send times kept beside the
// list, the due slices' pointers into a batch sized once, the batch handed to the sender (which copies
// each slice), then the slices' texts given up one field of all slices at a time and their blocks given
// back (the slices made before, as the slicing makes them: in blocks, their texts shared).
void FloorSendAll(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime();
    const std::vector<FwTime64> times(static_cast<size_t>(nSize), tStart);
    CBenchHost host;
    CFakeOrderSender& sender = host.sender;
    const TradeData d = BenchTradeData();
    const CString strBatchID(kBenchBatchID);
    std::vector<CZiridiOrder*> slices(static_cast<size_t>(nSize));
    CSliceBlocks blocks(nSize);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        if (!blocks.Make(slices.data()))
        {
            state.SkipWithError("no memory");
            break;
        }
        for (CZiridiOrder* pSlice : slices)
            FillSlice(*pSlice, d, tStart, strBatchID);
        stopwatch.Start();
        CZiridiOrder** ppSlices = slices.data();
        const INT_PTR nCount = static_cast<INT_PTR>(slices.size());
        INT_PTR nDue = 0;
        for (INT_PTR i = 0; i < nCount; ++i)
            nDue += times[static_cast<size_t>(i)] <= tStart ? 1 : 0;
        CZiridiOrderArray arrBatch;
        arrBatch.SetSize(nDue);
        CZiridiOrder** ppBatch = arrBatch.GetData();
        for (INT_PTR i = 0, k = 0; i < nCount; ++i)
            if (times[static_cast<size_t>(i)] <= tStart)
                ppBatch[k++] = ppSlices[i];
        sender.SendOrders(&arrBatch);
        arrBatch.RemoveAll();
        for (CString CZiridiOrder::*pText :
             {&CZiridiOrder::m_strAccSSID, &CZiridiOrder::m_strTradeID, &CZiridiOrder::m_strAccUI,
              &CZiridiOrder::m_strTradeKEY, &CZiridiOrder::m_strProdID, &CZiridiOrder::m_strProdName,
              &CZiridiOrder::m_strProdID2, &CZiridiOrder::m_strProdName2, &CZiridiOrder::m_strBatchID})
            CString::ReleaseMany(nCount, [&](INT_PTR i) -> CString& { return ppSlices[i]->*pText; });
        blocks.Free();
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of making slices: N records of a slice's size allocated and freed on the C run-time's heap,
// cold at the start of each round as it is for the slicing (nothing tuned), their pointers in storage
// made beforehand.
void FloorAllocSlices(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    std::vector<void*> records(static_cast<size_t>(nSize));
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        BenchColdHeap();
        stopwatch.Start();
        for (int i = 0; i < nSize; ++i)
            records[static_cast<size_t>(i)] = std::malloc(sizeof(CZiridiOrder));
        BenchKeep(records.data());
        for (int i = 0; i < nSize; ++i)
            std::free(records[static_cast<size_t>(i)]);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of the memory the slicing of N slices must take and write: the records fresh from a cold heap
// in the blocks they come in (runs of a slice run's records from the heap, for a large order the large
// blocks of fw/Memory.h), each constructed once where it lies (its table pointer, defaults and empty texts
// written), and what the schedule keeps beside each (its pointer, send time and local moment, its progress
// item and that item's end) written into arrays of N that are there already; then the blocks given back.
void FloorFreshSliceMemory(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const size_t nCount = static_cast<size_t>(nSize);
    const char kItem[] = "1,101.5000,";
    const size_t nItem = sizeof(kItem) - 1;
    std::vector<CZiridiOrder*> records(nCount);
    std::vector<std::int64_t> times(nCount), moments(nCount);
    std::vector<char> items(nCount * nItem);
    std::vector<size_t> ends(nCount);
    CSliceBlocks blocks(nSize);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        BenchColdHeap();
        stopwatch.Start();
        const bool bMemory = blocks.Make(records.data());
        for (size_t i = 0; i < nCount && bMemory; ++i)
        {
            times[i] = static_cast<std::int64_t>(i);
            moments[i] = static_cast<std::int64_t>(i);
            std::memcpy(items.data() + i * nItem, kItem, nItem);
            ends[i] = (i + 1) * nItem;
        }
        BenchKeep(records.data());
        BenchKeep(ends.data());
        blocks.Free();
        stopwatch.Stop();
        stopwatch.Report(state);
        if (!bMemory)
        {
            state.SkipWithError("no memory");
            break;
        }
    }
}

// For reference: N pairs of volume and price formatted with snprintf into one buffer that is already
// large enough (what composing the progress list afresh on every call costs at least).
void FloorFormatPairs(BenchState& state)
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
        BenchKeep(buffer.data());
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of handing out a parameter string with N pending slices: one memcpy of its bytes (the
// stored fields, the header of the progress list and N pairs "1,101.5000,") into a buffer already there.
void FloorCopyText(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const size_t nBytes = BenchParamLength(nSize);
    const std::vector<char> source(nBytes, '1');
    std::vector<char> target(nBytes);
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        std::memcpy(target.data(), source.data(), nBytes);
        BenchKeep(target.data());
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}

// The floor of reading a progress list: N distinct pairs parsed with strtol and strtod.
void FloorParsePairs(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const std::string strList = DistinctPairs(nSize);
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
        BenchKeep(nVolume);
        BenchKeep(fPrice);
        stopwatch.Stop();
        stopwatch.Report(state);
    }
}
} // namespace

void RegisterBaselines()
{
    RegisterBaseline("Floor.FlatScan", FloorFlatScan);
    RegisterBaseline("Floor.LocalTimesPerTransition", FloorLocalTimesPerTransition);
    RegisterBaseline("Floor.SendAll", FloorSendAll);
    RegisterBaseline("Floor.AllocSlices", FloorAllocSlices);
    RegisterBaseline("Floor.FreshSliceMemory", FloorFreshSliceMemory);
    RegisterBaseline("Floor.FormatPairs", FloorFormatPairs);
    RegisterBaseline("Floor.CopyText", FloorCopyText);
    RegisterBaseline("Floor.ParsePairs", FloorParsePairs);
}
