// The runner on Google Benchmark: each entry at every size with manual timing, the fastest of three
// repetitions, Google Benchmark's own lines on the console.
#include "BenchTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Collects the fastest repetition of every run by (name, size), and each run's error.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    CTableReporter(CBenchResults& results, bool bColour)
        : ConsoleReporter(bColour ? OO_ColorTabular : OO_Tabular), m_results(results)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const std::string strName = run.run_name.function_name;
            const int nSize = std::atoi(run.run_name.args.c_str());
            if (run.error_occurred)
            {
                // The first repetition's error says what went wrong; later ones may only repeat it.
                if (m_results.Error(strName, nSize).empty())
                    m_results.SetError(strName, nSize, run.error_message);
                continue;
            }
            // The fastest of the repetitions: the machine's other work only ever adds time.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min" || run.iterations == 0 ||
                !m_results.Error(strName, nSize).empty())
                continue;
            m_results.SetTime(strName, nSize,
                              run.real_accumulated_time / static_cast<double>(run.iterations) * 1e9);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    CBenchResults& m_results;
};

double MinOf(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
} // namespace

int RunBenchEntries(const std::vector<const BenchEntry*>& entries, int argc, char** argv,
                    CBenchResults& results)
{
    int nTimed = 0;
    for (const BenchEntry* pEntry : entries)
    {
        if (pEntry->pfnMemory != nullptr)
            continue; // measured once, not timed
        ++nTimed;
        benchmark::internal::Benchmark* pBench =
            benchmark::RegisterBenchmark(pEntry->strName.c_str(),
                                         [pEntry, &results](benchmark::State& state)
                                         {
                                             SetBenchRunning(pEntry, &results);
                                             pEntry->pfnBody(state);
                                             SetBenchRunning(nullptr, nullptr);
                                         });
        for (int nSize : pEntry->arrSizes)
            pBench->Arg(nSize);
        pBench->UseManualTime()->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.05)->MinTime(0.2);
        pBench->Repetitions(3)->DisplayAggregatesOnly(true)->ComputeStatistics("min", MinOf);
    }
    // A reporter of one's own is not told Google Benchmark's --benchmark_color: it is read here.
    bool bColour = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_color=false") == 0 ||
            std::strcmp(argv[i], "--benchmark_color=no") == 0)
            bColour = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CTableReporter reporter(results, bColour);
    if (nTimed > 0)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
