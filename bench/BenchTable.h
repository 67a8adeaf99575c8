// The benchmarks' registry and the table that ends a run: every benchmark runs at the same sizes, each
// beside the baseline that is the floor of its work, and the table shows time per slice, the ratio to the
// baseline and how the time grows with the size.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

// The sizes every benchmark runs at: pending slices (or, end to end, tasks).
inline constexpr int kBenchSizes[] = {100, 10000, 1000000};

struct BenchEntry
{
    std::string strName;     // e.g. "CheckSendOrder.NoneDue"
    std::string strBaseline; // the floor it is compared with; empty for a baseline or an unpaired one
    double fGoalRatio;       // most time per slice allowed against the baseline; 0: no ratio goal
    std::string strUnit;     // what the size counts: "slice" or "task"
    bool bBaseline;          // a floor: shown for reference, held to no goal
};

// Registers pfn at every size with manual timing (each benchmark times only its own work) and lists it
// for the table. The size is state.range(0).
void RegisterBench(const char* pszName, const char* pszBaseline, double fGoalRatio,
                   void (*pfn)(benchmark::State&), const char* pszUnit = "slice");
// Registers a floor the same way; baselines are listed after the benchmarks in the table.
void RegisterBaseline(const char* pszName, void (*pfn)(benchmark::State&));
const std::vector<BenchEntry>& BenchEntries();

// Times the part of an iteration that counts; the rest (preparing and clearing up) is left out.
class CBenchStopwatch
{
public:
    void Start() { m_tStart = std::chrono::steady_clock::now(); }
    void Stop()
    {
        m_fSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tStart).count();
    }
    // Hands the time since the last Report to the benchmark as the iteration's time.
    void Report(benchmark::State& state)
    {
        state.SetIterationTime(m_fSeconds);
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
