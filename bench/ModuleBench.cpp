// The two pieces that GetDisplayInfo and CheckSendOrder are to be built on, on their own: the kept
// progress text composing a parameter string with N pending slices, and the local moments of N send
// times in list order. They are held to the goals of the operations they are for.
#include "BenchHost.h"
#include "BenchTable.h"
#include "param/ProgressText.h"
#include "task/LocalMoments.h"

#include <vector>

namespace
{
// The parameter string of a task with N pending slices of one lot at 101.5, nothing sent, composed again
// and again from the kept text (the text is written once, before) into a text of the host's.
void ProgressTextCompose(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    CProgressText text;
    for (int i = 0; i < nSize; ++i)
        text.Append(1, 101.5);
    const CString strBase(kBenchStoredBase);
    const CString strStamp("2024/03/05_09:30:00");
    CString strParam = HostStrings().Nil(); // the host's text, as GetDisplayInfo writes it
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        const bool bComposed = text.ComposeParam(strBase, 0, strStamp, strParam);
        stopwatch.Stop();
        stopwatch.Report(state);
        if (!bComposed || static_cast<size_t>(strParam.GetLength()) != BenchParamLength(nSize))
        {
            state.SkipWithError("the parameter string did not come out");
            break;
        }
    }
}

// The local moments of N send times one second apart, as the first CheckSendOrder after a slicing needs
// them, by a reader made for the pass.
void LocalMomentsInOrder(BenchState& state)
{
    const int nSize = static_cast<int>(state.range(0));
    const FwTime64 tStart = BenchStartTime() + 3600;
    std::vector<FwTime64> times(static_cast<size_t>(nSize));
    for (int i = 0; i < nSize; ++i)
        times[static_cast<size_t>(i)] = tStart + i;
    std::vector<std::int64_t> moments(static_cast<size_t>(nSize));
    CBenchStopwatch stopwatch;
    for (auto _ : state)
    {
        stopwatch.Start();
        CLocalMoments reader;
        reader.Fill(times.data(), moments.data(), nSize);
        BenchKeep(moments.data());
        stopwatch.Stop();
        stopwatch.Report(state);
        if (nSize > 0 && moments.back() != CLocalMoments::Convert(times.back()))
        {
            state.SkipWithError("a moment is not its conversion");
            break;
        }
    }
}
} // namespace

void RegisterModuleBenchmarks()
{
    BenchGoals compose = BenchGoals::Ratio(1.3);
    compose.fMaxGrowth = 0.0; // a copy of the string's bytes, as its floor is
    RegisterBench("ProgressText.Compose", "Floor.CopyText", compose, ProgressTextCompose);
    RegisterBench("LocalMoments.InOrder", "Floor.FlatScan", BenchGoals::Ratio(10.0), LocalMomentsInOrder);
}
