// The registry, the results of the runs (kept in memory or in a file that several processes add to) and
// the table with the goals' verdicts.
#include "BenchTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
std::vector<BenchEntry>& Entries()
{
    static std::vector<BenchEntry> s_entries;
    return s_entries;
}

const int kSmall = 10000;
const int kLarge = 1000000;

// Time per slice (or task) at a size in nanoseconds, or negative.
double PerUnit(const CBenchResults& results, const std::string& strName, int nSize)
{
    const double fTime = results.Time(strName, nSize);
    return fTime < 0 ? -1.0 : fTime / nSize;
}

double Growth(const CBenchResults& results, const std::string& strName)
{
    const double fSmall = PerUnit(results, strName, kSmall);
    const double fLarge = PerUnit(results, strName, kLarge);
    return fSmall > 0 && fLarge >= 0 ? fLarge / fSmall : -1.0;
}

// The largest ratio of the time per call at a larger size to that at a smaller one.
double GrowthPerCall(const CBenchResults& results, const std::string& strName)
{
    double fWorst = -1.0;
    for (int nSmall : kBenchSizes)
        for (int nLarge : kBenchSizes)
        {
            const double fSmall = results.Time(strName, nSmall);
            const double fLarge = results.Time(strName, nLarge);
            if (nLarge > nSmall && fSmall > 0 && fLarge >= 0)
                fWorst = std::max(fWorst, fLarge / fSmall);
        }
    return fWorst;
}

void PrintNumber(double fValue, const char* pszFormat, int nWidth)
{
    if (fValue < 0)
        std::printf("%*s", nWidth, "-");
    else
        std::printf(pszFormat, nWidth, fValue);
}

struct Verdict
{
    std::string strText;
    bool bMet;
};

std::string Formatted(const char* pszFormat, double fA, double fB)
{
    char sz[200];
    std::snprintf(sz, sizeof(sz), pszFormat, fA, fB);
    return sz;
}

// A measured value, or "-" for none.
std::string Value(double fValue)
{
    return fValue < 0 ? std::string("-") : Formatted("%.2f", fValue, 0);
}

// Every goal of one benchmark with the value measured, met or missed.
std::vector<Verdict> JudgeGoals(const CBenchResults& results, const BenchEntry& entry)
{
    std::vector<Verdict> verdicts;
    const BenchGoals& g = entry.goals;
    for (int nSize : kBenchSizes)
    {
        if (results.Time(entry.strName, nSize) < 0)
        {
            const std::string strError = results.Error(entry.strName, nSize);
            verdicts.push_back({"no result at N = " + std::to_string(nSize) +
                                    (strError.empty() ? std::string() : ": " + strError),
                                false});
        }
    }
    if (g.fMaxRatio > 0)
    {
        auto ratioAt = [&](int nSize)
        {
            const double fUnit = PerUnit(results, entry.strName, nSize);
            const double fFloor = PerUnit(results, entry.strBaseline, nSize);
            return fUnit < 0 || fFloor <= 0 ? -1.0 : fUnit / fFloor;
        };
        double fWorst = -1.0;
        bool bAll = true;
        for (int nSize : kBenchSizes)
        {
            if (nSize < kSmall && !g.bRatioAtEveryN)
                continue;
            const double fRatio = ratioAt(nSize);
            if (fRatio < 0)
                bAll = false;
            else
                fWorst = std::max(fWorst, fRatio);
        }
        std::string strText =
            "ratio to " + entry.strBaseline +
            (g.bRatioAtEveryN ? Formatted(" at every N <= %.1f: worst ", g.fMaxRatio, 0)
                              : Formatted(" at N >= 10,000 <= %.1f: worst ", g.fMaxRatio, 0)) +
            Value(fWorst);
        if (!g.bRatioAtEveryN)
            strText += " (N = 100, not held: " + Value(ratioAt(kBenchSizes[0])) + ")";
        verdicts.push_back({strText, bAll && fWorst <= g.fMaxRatio});
    }
    if (g.fMaxGrowth > 0)
    {
        const double fGrowth =
            g.bGrowthPerCall ? GrowthPerCall(results, entry.strName) : Growth(results, entry.strName);
        const char* pszWhat = g.bGrowthPerCall ? "time per call, largest N over smaller N" : "growth";
        verdicts.push_back({std::string(pszWhat) + Formatted(" <= %.1f: ", g.fMaxGrowth, 0) + Value(fGrowth),
                            fGrowth >= 0 && fGrowth <= g.fMaxGrowth});
    }
    if (g.fGrowthOverBaseline >= 0)
    {
        const double fGrowth = Growth(results, entry.strName);
        const double fFloorGrowth = Growth(results, entry.strBaseline);
        verdicts.push_back(
            {Formatted("growth within %.1f of its baseline's: ", g.fGrowthOverBaseline, 0) + Value(fGrowth) +
                 " against " + Value(fFloorGrowth),
             fGrowth >= 0 && fFloorGrowth >= 0 && fGrowth <= fFloorGrowth + g.fGrowthOverBaseline});
    }
    return verdicts;
}
} // namespace

void RegisterBench(const char* pszName, const char* pszBaseline, const BenchGoals& goals, BenchBody pfnBody,
                   const char* pszUnit)
{
    Entries().push_back(
        BenchEntry{pszName, pszBaseline != nullptr ? pszBaseline : "", goals, pszUnit, false, pfnBody});
}

void RegisterBaseline(const char* pszName, BenchBody pfnBody)
{
    BenchGoals none;
    none.fMaxGrowth = 0.0;
    Entries().push_back(BenchEntry{pszName, "", none, "slice", true, pfnBody});
}

const std::vector<BenchEntry>& BenchEntries()
{
    return Entries();
}

void CBenchResults::SetTime(const std::string& strName, int nSize, double fNanoseconds)
{
    m_times[{strName, nSize}] = fNanoseconds;
    m_errors.erase({strName, nSize});
}

void CBenchResults::SetError(const std::string& strName, int nSize, const std::string& strError)
{
    m_errors[{strName, nSize}] = strError;
    m_times.erase({strName, nSize});
}

double CBenchResults::Time(const std::string& strName, int nSize) const
{
    auto it = m_times.find({strName, nSize});
    return it == m_times.end() ? -1.0 : it->second;
}

std::string CBenchResults::Error(const std::string& strName, int nSize) const
{
    auto it = m_errors.find({strName, nSize});
    return it == m_errors.end() ? std::string() : it->second;
}

void CBenchResults::AppendTo(const std::string& strPath) const
{
    std::ofstream out(strPath, std::ios::app);
    char szTime[64];
    for (const auto& [key, fTime] : m_times)
    {
        std::snprintf(szTime, sizeof(szTime), "%.6f", fTime);
        out << "T " << key.first << ' ' << key.second << ' ' << szTime << '\n';
    }
    for (const auto& [key, strError] : m_errors)
        out << "E " << key.first << ' ' << key.second << ' ' << strError << '\n';
}

bool CBenchResults::ReadFrom(const std::string& strPath)
{
    std::ifstream in(strPath);
    if (!in)
        return false;
    std::string strLine;
    while (std::getline(in, strLine))
    {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        std::istringstream fields(strLine);
        std::string strKind, strName;
        int nSize = 0;
        if (!(fields >> strKind >> strName >> nSize))
            continue;
        std::string strRest;
        std::getline(fields >> std::ws, strRest);
        if (strKind == "T")
            SetTime(strName, nSize, std::strtod(strRest.c_str(), nullptr));
        else if (strKind == "E")
            SetError(strName, nSize, strRest);
    }
    return true;
}

void PrintBenchTable(const CBenchResults& results)
{
    std::printf("\n%-30s %9s %12s  %-26s %12s %7s %7s\n", "benchmark", "N", "ns/unit", "baseline", "floor ns",
                "ratio", "growth");
    // The benchmarks first, then the floors.
    std::vector<const BenchEntry*> rows;
    for (const BenchEntry& entry : Entries())
        if (!entry.bBaseline)
            rows.push_back(&entry);
    for (const BenchEntry& entry : Entries())
        if (entry.bBaseline)
            rows.push_back(&entry);
    auto ran = [&](const BenchEntry& entry)
    {
        for (int nSize : kBenchSizes)
            if (results.Time(entry.strName, nSize) >= 0 || !results.Error(entry.strName, nSize).empty())
                return true;
        return false;
    };
    for (const BenchEntry* pEntry : rows)
    {
        const BenchEntry& entry = *pEntry;
        if (!ran(entry))
            continue; // left out of this run (filtered)
        for (int nSize : kBenchSizes)
        {
            const double fUnit = PerUnit(results, entry.strName, nSize);
            const double fFloor =
                entry.strBaseline.empty() ? -1.0 : PerUnit(results, entry.strBaseline, nSize);
            std::printf("%-30s %9d", entry.strName.c_str(), nSize);
            PrintNumber(fUnit, " %*.2f", 12);
            std::printf("  %-26s", entry.strBaseline.empty() ? "-" : entry.strBaseline.c_str());
            PrintNumber(fFloor, " %*.2f", 12);
            PrintNumber(fUnit >= 0 && fFloor > 0 ? fUnit / fFloor : -1.0, " %*.2f", 7);
            PrintNumber(nSize == kLarge ? Growth(results, entry.strName) : -1.0, " %*.2f", 7);
            std::printf("\n");
        }
    }
    std::printf(
        "\nns/unit: time per pending slice (end to end: per task). ratio: ns/unit over the baseline's at "
        "the same N.\ngrowth: ns/unit at N = 1,000,000 over ns/unit at N = 10,000 (1.0 is linear).\n");

    std::printf("\nGoals:\n");
    int nMissed = 0;
    int nMet = 0;
    for (const BenchEntry* pEntry : rows)
    {
        if (pEntry->bBaseline || !ran(*pEntry))
            continue;
        for (const Verdict& verdict : JudgeGoals(results, *pEntry))
        {
            std::printf("%-6s %s: %s\n", verdict.bMet ? "met" : "MISSED", pEntry->strName.c_str(),
                        verdict.strText.c_str());
            (verdict.bMet ? nMet : nMissed) += 1;
        }
    }
    if (nMissed == 0)
        std::printf("All goals met (%d).\n", nMet);
    else
        std::printf("%d goals met, %d missed.\n", nMet, nMissed);
}
