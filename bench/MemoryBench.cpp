// What a pending slice costs in memory: the growth of the process's resident memory over a task with
// N = 1,000,000 pending slices (after its first due check, which keeps their local moments), and the same
// once the host holds the refreshed parameter string in its record; beside each, the sum of what a slice
// needs: its record, its pointer in the pending list, its send time and local moment, its progress item
// (and, shown, the host's copy of that item).
#include "BenchHost.h"
#include "BenchTable.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <psapi.h>
#else
#include <cstdio>
#include <unistd.h>
#endif

#include <cstring>

namespace
{
// The process's resident memory in bytes, or negative.
double ResidentBytes()
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return -1.0;
    return static_cast<double>(counters.WorkingSetSize);
#else
    std::FILE* pFile = std::fopen("/proc/self/statm", "r");
    if (pFile == nullptr)
        return -1.0;
    long nSize = 0, nResident = -1;
    const int nRead = std::fscanf(pFile, "%ld %ld", &nSize, &nResident);
    std::fclose(pFile);
    return nRead == 2 ? static_cast<double>(nResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : -1.0;
#endif
}

// The bytes of one pending slice's progress item in the benchmarks' order ("1,101.5000,").
const size_t kItemBytes = std::strlen("1,101.5000,");

double SliceNeeds(int nSize, bool bShown)
{
    const size_t nBytes = sizeof(CZiridiOrder) + sizeof(CZiridiOrder*) + sizeof(FwTime64) +
                          sizeof(std::int64_t) + kItemBytes + (bShown ? kItemBytes : 0);
    return static_cast<double>(nBytes) * nSize;
}

double SliceBytesFloor(int nSize, std::string&)
{
    return SliceNeeds(nSize, false);
}

double SliceBytesShownFloor(int nSize, std::string&)
{
    return SliceNeeds(nSize, true);
}

// The growth of resident memory over a task of N pending slices, shown in the host's record or not.
double MeasurePendingSlices(int nSize, bool bShown, std::string& strError)
{
    CBenchHost host;
    const FwTime64 tStart = BenchStartTime();
    CTestClock clock(tStart);
    CHostDisplayInfo info;
    // Everything but the task is made before the first reading.
    const LocalKey keyBefore = LocalKeyOf(tStart - 1);
    BenchColdHeap();
    const double fBefore = ResidentBytes();
    CBenchTask* pTask = MakeBenchTask(host, nSize, 1);
    ITradeTask* pTradeTask = pTask;
    IdaTradeRuleCheckPrice* pControl = pTask;
    int bSent = -1, bFinished = -1;
    bool bMade = pControl->TradeVolDivide(kBenchBatchID, 101.5) != 0 && pTask->PeekOrderCount() == nSize;
    bMade = bMade && pTradeTask->CheckSendOrder(keyBefore.nDate, keyBefore.nTime, &bSent, &bFinished) != 0 &&
            bSent == 0;
    if (bShown)
        bMade = bMade && pTradeTask->GetDisplayInfo(&info) != 0;
    const double fAfter = ResidentBytes();
    pTradeTask->Release();
    if (!bMade || fBefore < 0 || fAfter < 0)
    {
        strError =
            bMade ? "no reading of resident memory" : "the task did not come out with N pending slices";
        return -1.0;
    }
    return fAfter - fBefore;
}

double PendingSlice(int nSize, std::string& strError)
{
    return MeasurePendingSlices(nSize, false, strError);
}

double PendingSliceShown(int nSize, std::string& strError)
{
    return MeasurePendingSlices(nSize, true, strError);
}
} // namespace

void RegisterMemoryBenchmarks()
{
    RegisterMemory("Memory.PendingSlice", "Floor.SliceBytes", 1.15, PendingSlice, {1000000});
    RegisterMemory("Memory.PendingSliceShown", "Floor.SliceBytesShown", 1.15, PendingSliceShown, {1000000});
    RegisterMemory("Floor.SliceBytes", nullptr, 0.0, SliceBytesFloor, {1000000});
    RegisterMemory("Floor.SliceBytesShown", nullptr, 0.0, SliceBytesShownFloor, {1000000});
}
