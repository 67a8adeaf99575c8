// The runner on the small timing loop: each entry at every size, a warm-up of at least 0.05 s of measured
// time, then the fastest of three repetitions of at least 0.2 s each; one line per run on the console.
#include "BenchTable.h"

#include <cstdio>

namespace
{
// Nanoseconds per iteration of one repetition, or negative with the error in strError.
double RunOnce(const BenchEntry& entry, int nSize, double fMinSeconds, std::string& strError)
{
    BenchState state(nSize, fMinSeconds);
    entry.pfnBody(state);
    if (state.Failed())
    {
        strError = state.Error();
        return -1.0;
    }
    if (state.Iterations() == 0)
    {
        strError = "no iteration";
        return -1.0;
    }
    return state.Seconds() / static_cast<double>(state.Iterations()) * 1e9;
}
} // namespace

int RunBenchEntries(const std::vector<const BenchEntry*>& entries, int argc, char** argv,
                    CBenchResults& results)
{
    if (argc > 1)
    {
        std::fprintf(stderr, "unknown argument: %s\n", argv[1]);
        return 1;
    }
    for (const BenchEntry* pEntry : entries)
    {
        if (pEntry->pfnMemory != nullptr)
            continue; // measured once, not timed
        SetBenchRunning(pEntry, &results);
        for (int nSize : pEntry->arrSizes)
        {
            std::string strError;
            double fBest = RunOnce(*pEntry, nSize, 0.05, strError);
            for (int i = 0; i < 3 && fBest >= 0; ++i)
            {
                const double fTime = RunOnce(*pEntry, nSize, 0.2, strError);
                if (fTime < 0 || i == 0 || fTime < fBest)
                    fBest = fTime;
            }
            if (fBest < 0)
            {
                results.SetError(pEntry->strName, nSize, strError);
                std::printf("%s/%d ERROR: %s\n", pEntry->strName.c_str(), nSize, strError.c_str());
            }
            else
            {
                results.SetTime(pEntry->strName, nSize, fBest);
                std::printf("%s/%d_min %14.3f us\n", pEntry->strName.c_str(), nSize, fBest / 1000.0);
            }
            std::fflush(stdout);
        }
        SetBenchRunning(nullptr, nullptr);
    }
    return 0;
}
