// The benchmarks' registry, their goals and the table that ends a run: every benchmark runs at the same
// sizes, each beside the floor of its work, and the table shows time per slice, the ratio to the floor,
// how the time grows with the size, and each goal's verdict.
//
// The bodies are written against BenchState: Google Benchmark's State where that library is built
// (Linux), else the small timing loop of MiniBenchmark.h (the Windows cross build), so both platforms run
// the same bodies.
#pragma once

#if DA_BENCH_MINI
#include "MiniBenchmark.h"
#else
#include <benchmark/benchmark.h>
typedef benchmark::State BenchState;
template <class T> inline void BenchKeep(T&& value)
{
    benchmark::DoNotOptimize(value);
}
#endif

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The sizes a benchmark runs at unless it says otherwise: pending slices.
inline constexpr int kBenchSizes[] = {100, 10000, 1000000};

typedef void (*BenchBody)(BenchState& state);
// A memory benchmark: what N of something take, in bytes, measured once (no timing); negative with
// strError on a failure.
typedef double (*MemoryBody)(int nSize, std::string& strError);

// What a benchmark is held to. Ratios are taken against the baseline at the same N; growth is the value per
// unit at the largest N over that at the size growth is measured from (10,000 unless the benchmark says
// otherwise), divided by their ratio of sizes (1.0 is linear).
struct BenchGoals
{
    // The most ratio allowed, per unit, at N >= 10,000 (where the work per slice outweighs what a call
    // costs whatever its size; the ratio at N = 100 is printed beside the verdict); 0: none.
    double fMaxRatio = 0.0;
    bool bRatioAtEveryN = false; // the ratio is held at N = 100 too
    double fMaxGrowth = 1.5;     // the most growth allowed; 0: none
    // Growth of the time per call instead of per unit, held across every pair of sizes (a call whose
    // cost must not depend on N).
    bool bGrowthPerCall = false;
    // When >= 0: the growth may exceed the baseline's growth by at most this much (besides fMaxGrowth).
    double fGrowthOverBaseline = -1.0;
    // When > 0: the growth over the baseline's growth (both from the same sizes) is at most this (a
    // baseline that touches the same memory grows with the caches as the work must).
    double fMaxGrowthOverFloor = 0.0;
    // The growth goal is held net of the growth floor at the largest N: (time at the largest N less the
    // floor's there) over the time at the size growth is measured from. For work that at a large size
    // must take fresh memory that a smaller one finds in the heap (the floor's time: what that memory
    // costs), which under Wine is most of what grows.
    bool bGrowthNetOfFloor = false;
    // The floor the growth goals above compare with, when not the baseline of the ratio.
    std::string strGrowthBaseline;

    // A ratio goal besides the usual growth goal.
    static BenchGoals Ratio(double fMaxRatio)
    {
        BenchGoals goals;
        goals.fMaxRatio = fMaxRatio;
        return goals;
    }
};

struct BenchEntry
{
    std::string strName;     // e.g. "CheckSendOrder.NoneDue"
    std::string strBaseline; // the floor it is compared with; empty for a baseline or an unpaired one
    BenchGoals goals;
    std::string strUnit; // what the size counts: "slice" or "task"
    bool bBaseline;      // a floor: shown for reference, held to no goal
    BenchBody pfnBody;
    std::vector<int> arrSizes;      // the sizes it runs at, smallest first
    int nGrowthFrom = 10000;        // the size its growth is measured from (to the largest)
    MemoryBody pfnMemory = nullptr; // a memory benchmark instead of a timed one
};

// Lists a benchmark for the runner and the table. The size is state.range(0); timing is manual (each
// benchmark times only its own work, through CBenchStopwatch). Sizes empty: kBenchSizes.
void RegisterBench(const char* pszName, const char* pszBaseline, const BenchGoals& goals, BenchBody pfnBody,
                   const char* pszUnit = "slice", std::vector<int> arrSizes = {}, int nGrowthFrom = 10000);
// Lists a floor the same way; baselines are listed after the benchmarks in the table.
void RegisterBaseline(const char* pszName, BenchBody pfnBody, std::vector<int> arrSizes = {},
                      int nGrowthFrom = 10000);
// Lists a memory benchmark (bytes per unit, shown in a table of its own) or, without a baseline and
// goals, a memory floor.
void RegisterMemory(const char* pszName, const char* pszBaseline, double fMaxRatio, MemoryBody pfnBody,
                    std::vector<int> arrSizes);
const std::vector<BenchEntry>& BenchEntries();
// Every run, NAME/SIZE, in the order to run them: size by size, a floor just before the benchmarks held to
// it, so that a benchmark and its floor are measured seconds apart, under the same load of the machine.
std::vector<std::string> BenchRunOrder();

// Nanoseconds (bytes, for memory) per iteration of each run by (name, size), the error of each run that
// failed, and a note on a run that is reported with a figure of its own (one over its time budget).
class CBenchResults
{
public:
    void SetTime(const std::string& strName, int nSize, double fNanoseconds);
    void SetError(const std::string& strName, int nSize, const std::string& strError);
    void SetNote(const std::string& strName, int nSize, const std::string& strNote);
    // Negative when the run is missing (failed or not run).
    double Time(const std::string& strName, int nSize) const;
    std::string Error(const std::string& strName, int nSize) const;
    std::string Note(const std::string& strName, int nSize) const;
    // One line per run: "T name size ns", "E name size error" or "N name size note".
    void AppendTo(const std::string& strPath) const;
    bool ReadFrom(const std::string& strPath);

private:
    std::map<std::pair<std::string, int>, double> m_times;
    std::map<std::pair<std::string, int>, std::string> m_errors;
    std::map<std::pair<std::string, int>, std::string> m_notes;
};

void PrintBenchTable(const CBenchResults& results);

// A note on the run in progress (the runner's current benchmark at state.range(0)), e.g. that it passed
// its time budget and which figure it reports instead.
void BenchNote(BenchState& state, const std::string& strNote);
// The runner tells whose run is in progress.
void SetBenchRunning(const BenchEntry* pEntry, CBenchResults* pResults);

// Runs the memory benchmarks among entries (each at its sizes) and records them.
void RunMemoryEntries(const std::vector<const BenchEntry*>& entries, CBenchResults& results);

// The runner of the build (Google Benchmark or the timing loop): runs the timed entries at their sizes, the
// fastest of three repetitions of at least 0.2 s of measured time each, after a warm-up, and records
// them. Arguments it does not know are an error (1).
int RunBenchEntries(const std::vector<const BenchEntry*>& entries, int argc, char** argv,
                    CBenchResults& results);

// Times the part of an iteration that counts; the rest (preparing and clearing up) is left out.
class CBenchStopwatch
{
public:
    void Start() { m_tStart = std::chrono::steady_clock::now(); }
    void Stop()
    {
        m_fSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tStart).count();
    }
    // Seconds measured since the last Report, the running part included when bRunning.
    double Elapsed(bool bRunning) const
    {
        return m_fSeconds +
               (bRunning ? std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tStart).count()
                         : 0.0);
    }
    // Hands the time since the last Report to the benchmark as the iteration's time (times fScale: a run
    // that did a part of its work reports what the whole would take at that pace).
    void Report(BenchState& state, double fScale = 1.0)
    {
        state.SetIterationTime(m_fSeconds * fScale);
        m_fSeconds = 0.0;
    }

private:
    std::chrono::steady_clock::time_point m_tStart;
    double m_fSeconds = 0.0;
};

// The benchmark files' registrations, called in this order by the bench main.
void RegisterBaselines();
void RegisterSlicingBenchmarks();
void RegisterParamBenchmarks();
void RegisterEndToEndBenchmarks();
void RegisterModuleBenchmarks();
void RegisterManyTaskBenchmarks();
void RegisterMemoryBenchmarks();
