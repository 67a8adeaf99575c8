// The bench main: runs every benchmark once at each size (Google Benchmark's own lines first), then
// prints the table of time per slice, ratio to the baseline and growth, with each goal's verdict.
#include "BenchTable.h"
#include "MarketStore.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

namespace
{
std::vector<BenchEntry>& Entries()
{
    static std::vector<BenchEntry> s_entries;
    return s_entries;
}

// The most the time per slice may grow from 10,000 to 1,000,000 slices (1.0 is linear).
const double kGrowthGoal = 1.5;

// Collects the time per iteration of every run by (name, size), besides the usual console lines.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // The fastest of the repetitions: the machine's other work only ever adds time.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min" || run.error_occurred ||
                run.iterations == 0)
                continue;
            const int nSize = std::atoi(run.run_name.args.c_str());
            m_results[{run.run_name.function_name, nSize}] =
                run.real_accumulated_time / static_cast<double>(run.iterations) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration; negative when the run is missing (failed or filtered out).
    double Time(const std::string& strName, int nSize) const
    {
        auto it = m_results.find({strName, nSize});
        return it == m_results.end() ? -1.0 : it->second;
    }

private:
    std::map<std::pair<std::string, int>, double> m_results;
};

// Time per slice (or task) at a size in nanoseconds, or negative.
double PerUnit(const CTableReporter& reporter, const std::string& strName, int nSize)
{
    const double fTime = reporter.Time(strName, nSize);
    return fTime < 0 ? -1.0 : fTime / nSize;
}

double Growth(const CTableReporter& reporter, const std::string& strName)
{
    const double fSmall = PerUnit(reporter, strName, 10000);
    const double fLarge = PerUnit(reporter, strName, 1000000);
    return fSmall > 0 && fLarge >= 0 ? fLarge / fSmall : -1.0;
}

void PrintNumber(double fValue, const char* pszFormat, int nWidth)
{
    if (fValue < 0)
        std::printf("%*s", nWidth, "-");
    else
        std::printf(pszFormat, nWidth, fValue);
}

void PrintTable(const CTableReporter& reporter)
{
    std::printf("\n%-30s %9s %12s  %-26s %12s %7s %6s %7s\n", "benchmark", "N", "ns/unit", "baseline",
                "floor ns", "ratio", "goal", "growth");
    std::vector<std::string> misses;
    // The benchmarks first, then the floors.
    std::vector<const BenchEntry*> rows;
    for (const BenchEntry& entry : Entries())
        if (!entry.bBaseline)
            rows.push_back(&entry);
    for (const BenchEntry& entry : Entries())
        if (entry.bBaseline)
            rows.push_back(&entry);
    for (const BenchEntry* pEntry : rows)
    {
        const BenchEntry& entry = *pEntry;
        // Left out of this run (filtered): no rows.
        bool bAny = false;
        for (int nSize : kBenchSizes)
            bAny = bAny || reporter.Time(entry.strName, nSize) >= 0;
        if (!bAny)
            continue;
        double fWorstRatio = 0.0;
        bool bMissing = false;
        for (int nSize : kBenchSizes)
        {
            const double fUnit = PerUnit(reporter, entry.strName, nSize);
            const double fFloor =
                entry.strBaseline.empty() ? -1.0 : PerUnit(reporter, entry.strBaseline, nSize);
            const double fRatio = fUnit >= 0 && fFloor > 0 ? fUnit / fFloor : -1.0;
            if (fUnit < 0 || (!entry.strBaseline.empty() && fRatio < 0))
                bMissing = true;
            if (fRatio > fWorstRatio)
                fWorstRatio = fRatio;
            std::printf("%-30s %9d", entry.strName.c_str(), nSize);
            PrintNumber(fUnit, " %*.2f", 12);
            std::printf("  %-26s", entry.strBaseline.empty() ? "-" : entry.strBaseline.c_str());
            PrintNumber(fFloor, " %*.2f", 12);
            PrintNumber(fRatio, " %*.2f", 7);
            PrintNumber(entry.fGoalRatio > 0 && nSize == kBenchSizes[0] ? entry.fGoalRatio : -1.0, " %*.1f",
                        6);
            PrintNumber(nSize == 1000000 ? Growth(reporter, entry.strName) : -1.0, " %*.2f", 7);
            std::printf("\n");
        }
        if (entry.bBaseline)
            continue;
        const double fGrowth = Growth(reporter, entry.strName);
        if (bMissing)
            misses.push_back(entry.strName + ": a run is missing");
        if (fGrowth > kGrowthGoal)
        {
            char szMiss[160];
            const double fFloorGrowth =
                entry.strBaseline.empty() ? -1.0 : Growth(reporter, entry.strBaseline);
            std::snprintf(szMiss, sizeof(szMiss), ": growth %.2f above %.1f (its baseline's growth: %.2f)",
                          fGrowth, kGrowthGoal, fFloorGrowth);
            misses.push_back(entry.strName + szMiss);
        }
        if (entry.fGoalRatio > 0 && fWorstRatio > entry.fGoalRatio)
        {
            char szMiss[160];
            std::snprintf(szMiss, sizeof(szMiss), ": ratio %.2f above its goal %.1f", fWorstRatio,
                          entry.fGoalRatio);
            misses.push_back(entry.strName + szMiss);
        }
    }
    std::printf(
        "\nns/unit: time per pending slice (end to end: per task). ratio: ns/unit over the baseline's at "
        "the same N.\ngrowth: time at N = 1,000,000 over time at N = 10,000, divided by 100 (1.0 is "
        "linear; goal <= %.1f).\ngoal: the most ratio allowed at every N.\n",
        kGrowthGoal);
    if (misses.empty())
        std::printf("All goals met.\n");
    for (const std::string& strMiss : misses)
        std::printf("MISSED %s\n", strMiss.c_str());
}
} // namespace

namespace
{
double MinOf(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void RegisterAtEverySize(const char* pszName, void (*pfn)(benchmark::State&))
{
    benchmark::internal::Benchmark* pBench = benchmark::RegisterBenchmark(pszName, pfn);
    for (int nSize : kBenchSizes)
        pBench->Arg(nSize);
    // The warm-up grows the heap to the size's needs before anything is measured; of three repetitions
    // the table takes the fastest.
    pBench->UseManualTime()->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05)->MinTime(0.2);
    pBench->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", MinOf);
}
} // namespace

void RegisterBench(const char* pszName, const char* pszBaseline, double fGoalRatio,
                   void (*pfn)(benchmark::State&), const char* pszUnit)
{
    RegisterAtEverySize(pszName, pfn);
    Entries().push_back(
        BenchEntry{pszName, pszBaseline != nullptr ? pszBaseline : "", fGoalRatio, pszUnit, false});
}

void RegisterBaseline(const char* pszName, void (*pfn)(benchmark::State&))
{
    RegisterAtEverySize(pszName, pfn);
    Entries().push_back(BenchEntry{pszName, "", 0.0, "slice", true});
}

const std::vector<BenchEntry>& BenchEntries()
{
    return Entries();
}

int main(int argc, char** argv)
{
    // The terminal's own time zone, as in the tests.
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    CMarketStore::Get().LoadDefault();
    // A host that runs for hours keeps its heap grown: freed memory stays in the process instead of going
    // back to the system after each iteration, so the large sizes do not pay the system's page faults for
    // the same memory again and again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    RegisterBaselines();
    RegisterSlicingBenchmarks();
    RegisterParamBenchmarks();
    RegisterEndToEndBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}
