// A small timing loop for builds without Google Benchmark (the Windows cross build: Debian ships that
// library for Linux only). It offers the part of Google Benchmark's State that the bodies use, with
// manual timing: the loop runs until the measured time reaches the minimum (at least one iteration).
#pragma once

#include <cstdint>
#include <string>

class BenchState
{
public:
    BenchState(std::int64_t nRange, double fMinSeconds) : m_nRange(nRange), m_fMinSeconds(fMinSeconds) {}

    std::int64_t range(int) const { return m_nRange; }
    void SetIterationTime(double fSeconds) { m_fSeconds += fSeconds; }
    void SkipWithError(const char* pszError)
    {
        m_strError = pszError != nullptr ? pszError : "error";
        m_bError = true;
    }

    bool Failed() const { return m_bError; }
    const std::string& Error() const { return m_strError; }
    std::int64_t Iterations() const { return m_nIterations; }
    double Seconds() const { return m_fSeconds; }

    // for (auto _ : state): one more iteration while no error was reported and the time is short.
    struct Value
    {
        ~Value() {} // a loop variable that is never read is no warning
    };
    struct End
    {
    };
    class Iterator
    {
    public:
        explicit Iterator(BenchState* pState) : m_pState(pState) {}
        bool operator!=(End) const { return m_pState->KeepRunning(); }
        void operator++() {}
        Value operator*() const { return Value(); }

    private:
        BenchState* m_pState;
    };
    Iterator begin() { return Iterator(this); }
    End end() { return End(); }

private:
    bool KeepRunning()
    {
        if (m_bError || (m_nIterations > 0 && m_fSeconds >= m_fMinSeconds) || m_nIterations >= kMaxIterations)
            return false;
        ++m_nIterations;
        return true;
    }

    static constexpr std::int64_t kMaxIterations = 1000000000;
    std::int64_t m_nRange;
    double m_fMinSeconds;
    double m_fSeconds = 0.0;
    std::int64_t m_nIterations = 0;
    bool m_bError = false;
    std::string m_strError;
};

// Keeps a value alive for the optimiser, as Google Benchmark's DoNotOptimize does.
template <class T> inline void BenchKeep(T&& value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}
