// The registry, the results of the runs (kept in memory or in a file that several processes add to) and
// the table with the goals' verdicts.
#include "BenchTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// The one registry, built at the first call and kept in the order of registration, which the run
// order and the table rows follow. Pointers to its elements are handed around, so nothing may be
// registered while they are in use: a push_back can move the elements.
std::vector<BenchEntry>& Entries()
{
    static std::vector<BenchEntry> s_entries;
    return s_entries;
}

// From this size on a ratio goal is held even without bRatioAtEveryN. RegisterBaseline also takes
// a growth start below it as the sign that a floor counts tasks, not slices.
const int kSmall = 10000;

// The entry now running and the results its notes go to, both set by SetBenchRunning; with either
// null BenchNote drops the note.
const BenchEntry* s_pRunning = nullptr;
CBenchResults* s_pRunningResults = nullptr;

// Value per slice (or task) at a size: nanoseconds, or bytes for memory; negative when missing.
double PerUnit(const CBenchResults& results, const std::string& strName, int nSize)
{
    // Results hold the total for all nSize units, so the division happens here. A missing result
    // stays -1, the mark that the code below tests for.
    const double fTime = results.Time(strName, nSize);
    return fTime < 0 ? -1.0 : fTime / nSize;
}

// The growth of an entry's value per unit from nFrom to nTo (1.0 is linear).
double GrowthBetween(const CBenchResults& results, const std::string& strName, int nFrom, int nTo)
{
    // With 50 ns per unit at nFrom and 60 at nTo the growth is 1.2. A missing value at either end,
    // or a zero at nFrom that could not be divided by, gives -1.
    const double fSmall = PerUnit(results, strName, nFrom);
    const double fLarge = PerUnit(results, strName, nTo);
    return fSmall > 0 && fLarge >= 0 ? fLarge / fSmall : -1.0;
}

double Growth(const CBenchResults& results, const BenchEntry& entry)
{
    // Takes the last size for the largest, so an entry's sizes have to be registered in ascending
    // order, and nGrowthFrom has to be one of them or there is no growth to report.
    return GrowthBetween(results, entry.strName, entry.nGrowthFrom, entry.arrSizes.back());
}

// The largest ratio of the time per call at a larger size to that at a smaller one.
double GrowthPerCall(const CBenchResults& results, const BenchEntry& entry)
{
    // Compares whole calls, not units, so work that does not depend on N gives about 1.0. Times of
    // 100, 90 and 120 ns at rising sizes give 120 / 90 = 1.33, the worst of the three pairs.
    // Without a usable pair the result stays -1.
    double fWorst = -1.0;
    for (int nSmall : entry.arrSizes)
        for (int nLarge : entry.arrSizes)
        {
            const double fSmall = results.Time(entry.strName, nSmall);
            const double fLarge = results.Time(entry.strName, nLarge);
            if (nLarge > nSmall && fSmall > 0 && fLarge >= 0)
                fWorst = std::max(fWorst, fLarge / fSmall);
        }
    return fWorst;
}

// The format has to take the width as a * argument before the value, as in " %*.2f". Any negative
// value counts as missing and prints as a dash.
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

// Both numbers are passed on every call; a format with a single conversion ignores the second,
// which is why callers give 0 for it. Text beyond 199 characters is cut off.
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

// Groups the digits by thousands. Working from the right keeps the positions still to come valid:
// 1234567 becomes 1234,567 and then 1,234,567, while 100 stays as it is.
std::string SizeText(int nSize)
{
    std::string str = std::to_string(nSize);
    for (int i = static_cast<int>(str.size()) - 3; i > 0; i -= 3)
        str.insert(static_cast<size_t>(i), ",");
    return str;
}

// Every goal of one benchmark with the value measured, met or missed.
std::vector<Verdict> JudgeGoals(const CBenchResults& results, const BenchEntry& entry)
{
    std::vector<Verdict> verdicts;
    const BenchGoals& g = entry.goals;
    // A size without a result is a missed goal of its own, so a run that failed or was left out
    // cannot pass unnoticed. The error text, if there is one, goes into the verdict.
    for (int nSize : entry.arrSizes)
    {
        if (results.Time(entry.strName, nSize) < 0)
        {
            const std::string strError = results.Error(entry.strName, nSize);
            verdicts.push_back(
                {"no result at N = " + SizeText(nSize) + (strError.empty() ? std::string() : ": " + strError),
                 false});
        }
    }
    // A limit of zero switches this goal off, and likewise the growth goals with fMaxGrowth and
    // fMaxGrowthOverFloor.
    if (g.fMaxRatio > 0)
    {
        auto ratioAt = [&](int nSize)
        {
            const double fUnit = PerUnit(results, entry.strName, nSize);
            const double fFloor = PerUnit(results, entry.strBaseline, nSize);
            return fUnit < 0 || fFloor <= 0 ? -1.0 : fUnit / fFloor;
        };
        double fWorst = -1.0;
        // Goes false when a size that is held has no ratio. The worst value alone would not show
        // it, since it is taken only over the ratios that exist.
        bool bAll = true;
        for (int nSize : entry.arrSizes)
        {
            if (nSize < kSmall && !g.bRatioAtEveryN)
                continue;
            const double fRatio = ratioAt(nSize);
            if (fRatio < 0)
                bAll = false;
            else
                fWorst = std::max(fWorst, fRatio);
        }
        // When even the smallest size reaches kSmall, the goal does cover every N and is worded
        // so. Otherwise the ratio at the smallest size is printed for information only: 3.00 at N
        // = 1,000 does not break a limit of 1.50.
        const bool bEvery = g.bRatioAtEveryN || entry.arrSizes.front() >= kSmall;
        std::string strText = "ratio to " + entry.strBaseline +
                              (bEvery ? Formatted(" at every N <= %.2f: worst ", g.fMaxRatio, 0)
                                      : Formatted(" at N >= 10,000 <= %.2f: worst ", g.fMaxRatio, 0)) +
                              Value(fWorst);
        if (!bEvery)
            strText += " (N = " + SizeText(entry.arrSizes.front()) +
                       ", not held: " + Value(ratioAt(entry.arrSizes.front())) + ")";
        verdicts.push_back({strText, bAll && fWorst <= g.fMaxRatio});
    }
    const std::string strSpan =
        " from N = " + SizeText(entry.nGrowthFrom) + " to " + SizeText(entry.arrSizes.back());
    const std::string& strGrowthFloor = g.strGrowthBaseline.empty() ? entry.strBaseline : g.strGrowthBaseline;
    // Measured over the benchmark's own span, so the floor needs results at both of these sizes.
    // Without them this is -1, and the two goals that compare against the floor's growth are
    // missed.
    const double fFloorGrowth =
        GrowthBetween(results, strGrowthFloor, entry.nGrowthFrom, entry.arrSizes.back());
    if (g.fMaxGrowth > 0)
    {
        const double fGrowth = g.bGrowthPerCall ? GrowthPerCall(results, entry) : Growth(results, entry);
        const std::string strWhat =
            g.bGrowthPerCall ? std::string("time per call, largest N over smaller N") : "growth" + strSpan;
        if (g.bGrowthNetOfFloor)
        {
            const int nLarge = entry.arrSizes.back();
            const double fLarge = PerUnit(results, entry.strName, nLarge);
            const double fFloor = PerUnit(results, strGrowthFloor, nLarge);
            const double fSmall = PerUnit(results, entry.strName, entry.nGrowthFrom);
            // Takes the floor's cost at the large size off the benchmark's before comparing with
            // the small size. With 10 ns at the small size, 25 at the large and a floor of 12
            // there, the net growth is (25 - 12) / 10 = 1.3, where the plain growth is 2.5.
            const double fNet = fLarge >= 0 && fFloor >= 0 && fSmall > 0 ? (fLarge - fFloor) / fSmall : -1.0;
            verdicts.push_back({"growth" + strSpan + " net of " + strGrowthFloor +
                                    " at N = " + SizeText(nLarge) + Formatted(" <= %.1f: ", g.fMaxGrowth, 0) +
                                    Value(fNet) + " (growth " + Value(fGrowth) + ")",
                                fNet >= 0 && fNet <= g.fMaxGrowth});
        }
        else
        {
            verdicts.push_back({strWhat + Formatted(" <= %.1f: ", g.fMaxGrowth, 0) + Value(fGrowth),
                                fGrowth >= 0 && fGrowth <= g.fMaxGrowth});
        }
    }
    // Tested with >= because zero is a real goal here, no more growth than the floor's; a negative
    // value switches it off. The margin is added: a floor growth of 1.4 and a margin of 0.3 allow
    // up to 1.7.
    if (g.fGrowthOverBaseline >= 0)
    {
        const double fGrowth = Growth(results, entry);
        verdicts.push_back(
            {Formatted("growth within %.1f of ", g.fGrowthOverBaseline, 0) + strGrowthFloor +
                 "'s: " + Value(fGrowth) + " against " + Value(fFloorGrowth),
             fGrowth >= 0 && fFloorGrowth >= 0 && fGrowth <= fFloorGrowth + g.fGrowthOverBaseline});
    }
    if (g.fMaxGrowthOverFloor > 0)
    {
        const double fGrowth = Growth(results, entry);
        // Here the two growths are divided, not subtracted: 1.8 against a floor's 1.5 gives 1.2.
        const double fOver = fGrowth >= 0 && fFloorGrowth > 0 ? fGrowth / fFloorGrowth : -1.0;
        verdicts.push_back({"growth" + strSpan + " over " + strGrowthFloor + "'s" +
                                Formatted(" <= %.1f: ", g.fMaxGrowthOverFloor, 0) + Value(fOver) + " (" +
                                Value(fGrowth) + " against " + Value(fFloorGrowth) + ")",
                            fOver >= 0 && fOver <= g.fMaxGrowthOverFloor});
    }
    return verdicts;
}

// An error counts as having run, so that a failed benchmark keeps its rows and its missed goals.
// One size is enough; the entry's other sizes then show a dash.
bool Ran(const CBenchResults& results, const BenchEntry& entry)
{
    for (int nSize : entry.arrSizes)
        if (results.Time(entry.strName, nSize) >= 0 || !results.Error(entry.strName, nSize).empty())
            return true;
    return false;
}

// The rows of one table, the benchmarks first, then the floors; only those that ran.
std::vector<const BenchEntry*> TableRows(const CBenchResults& results, bool bMemory)
{
    std::vector<const BenchEntry*> rows;
    // Two passes over the registry put the floors last while both groups keep their order of
    // registration. Memory entries go to a table of their own because their values are bytes, not
    // nanoseconds.
    for (int nPass = 0; nPass < 2; ++nPass)
        for (const BenchEntry& entry : Entries())
            if (entry.bBaseline == (nPass == 1) && (entry.pfnMemory != nullptr) == bMemory &&
                Ran(results, entry))
                rows.push_back(&entry);
    return rows;
}

// One table: a row per entry and size; notes on figures are numbered beside them and listed below.
void PrintRows(const CBenchResults& results, const std::vector<const BenchEntry*>& rows, const char* pszUnit,
               std::vector<std::string>& notes)
{
    std::printf("\n%-30s %9s %12s  %-30s %12s %7s %7s\n", "benchmark", "N", pszUnit, "baseline", "floor",
                "ratio", "growth");
    for (const BenchEntry* pEntry : rows)
    {
        const BenchEntry& entry = *pEntry;
        for (int nSize : entry.arrSizes)
        {
            const double fUnit = PerUnit(results, entry.strName, nSize);
            const double fFloor =
                entry.strBaseline.empty() ? -1.0 : PerUnit(results, entry.strBaseline, nSize);
            std::printf("%-30s %9d", entry.strName.c_str(), nSize);
            PrintNumber(fUnit, " %*.2f", 12);
            std::printf("  %-30s", entry.strBaseline.empty() ? "-" : entry.strBaseline.c_str());
            PrintNumber(fFloor, " %*.2f", 12);
            PrintNumber(fUnit >= 0 && fFloor > 0 ? fUnit / fFloor : -1.0, " %*.2f", 7);
            // Growth belongs to the whole span, so it stands only in the row of the last size, and
            // not at all for an entry with a single size.
            PrintNumber(nSize == entry.arrSizes.back() && entry.arrSizes.size() > 1 ? Growth(results, entry)
                                                                                    : -1.0,
                        " %*.2f", 7);
            for (const std::string& strName : {entry.strName, entry.strBaseline})
            {
                const std::string strNote = strName.empty() ? std::string() : results.Note(strName, nSize);
                if (!strNote.empty())
                {
                    // The number printed is the note's place in the list, which both tables share,
                    // so the numbering runs on from the first table to the second. A floor's note
                    // is listed again, under a new number, for each row that is compared with that
                    // floor.
                    notes.push_back(strName + " at N = " + SizeText(nSize) + ": " + strNote);
                    std::printf("  [%d]", static_cast<int>(notes.size()));
                }
            }
            std::printf("\n");
        }
    }
}
} // namespace

void RegisterBench(const char* pszName, const char* pszBaseline, const BenchGoals& goals, BenchBody pfnBody,
                   const char* pszUnit, std::vector<int> arrSizes, int nGrowthFrom)
{
    if (arrSizes.empty())
        arrSizes.assign(std::begin(kBenchSizes), std::end(kBenchSizes));
    // The null at the end, in place of a memory body, marks the entry as a timed one;
    // RunMemoryEntries passes it over and TableRows puts it into the time table.
    Entries().push_back(BenchEntry{pszName, pszBaseline != nullptr ? pszBaseline : "", goals, pszUnit, false,
                                   pfnBody, std::move(arrSizes), nGrowthFrom, nullptr});
}

void RegisterBaseline(const char* pszName, BenchBody pfnBody, std::vector<int> arrSizes, int nGrowthFrom)
{
    if (arrSizes.empty())
        arrSizes.assign(std::begin(kBenchSizes), std::end(kBenchSizes));
    BenchGoals none;
    // Zero means no growth goal; a floor is only something to compare with, and PrintBenchTable
    // does not judge it.
    none.fMaxGrowth = 0.0;
    const char* pszUnit = nGrowthFrom < kSmall ? "task" : "slice";
    Entries().push_back(
        BenchEntry{pszName, "", none, pszUnit, true, pfnBody, std::move(arrSizes), nGrowthFrom, nullptr});
}

// A null baseline registers a floor. Unlike the two functions above, this one has no default
// sizes, so the list must not be empty.
void RegisterMemory(const char* pszName, const char* pszBaseline, double fMaxRatio, MemoryBody pfnBody,
                    std::vector<int> arrSizes)
{
    BenchGoals goals;
    goals.fMaxGrowth = 0.0;
    goals.fMaxRatio = fMaxRatio;
    goals.bRatioAtEveryN = true;
    const bool bBaseline = pszBaseline == nullptr;
    // Read before the list is moved into the entry below, which leaves nothing to rely on in
    // arrSizes.
    const int nFrom = arrSizes.front();
    Entries().push_back(BenchEntry{pszName, bBaseline ? "" : pszBaseline, goals, "slice", bBaseline, nullptr,
                                   std::move(arrSizes), nFrom, pfnBody});
}

const std::vector<BenchEntry>& BenchEntries()
{
    return Entries();
}

std::vector<std::string> BenchRunOrder()
{
    std::vector<std::string> order;
    // Adds a run once: the first place it gets is kept, and later requests for it do nothing. The
    // loops below can therefore ask for the same run repeatedly. An empty name, as of a benchmark
    // without a floor, is ignored.
    auto add = [&order](const std::string& strName, int nSize)
    {
        const std::string strRun = strName + "/" + std::to_string(nSize);
        if (!strName.empty() && std::find(order.begin(), order.end(), strRun) == order.end())
            order.push_back(strRun);
    };
    auto has = [](const BenchEntry& entry, int nSize)
    { return std::find(entry.arrSizes.begin(), entry.arrSizes.end(), nSize) != entry.arrSizes.end(); };
    auto find = [](const std::string& strName) -> const BenchEntry*
    {
        for (const BenchEntry& entry : Entries())
            if (entry.strName == strName)
                return &entry;
        return nullptr;
    };
    // Each floor and the benchmarks held to it (with the floors of their growth), size by size.
    std::vector<std::string> floorsDone;
    // Each benchmark not yet in a group opens one and draws in all benchmarks with the same floor.
    // Those without a floor form groups of one.
    for (const BenchEntry& first : Entries())
    {
        if (first.bBaseline || std::find(floorsDone.begin(), floorsDone.end(),
                                         first.strBaseline + "|" + first.strName) != floorsDone.end())
            continue;
        std::vector<const BenchEntry*> group;
        for (const BenchEntry& entry : Entries())
            if (!entry.bBaseline && entry.strBaseline == first.strBaseline &&
                (!entry.strBaseline.empty() || &entry == &first))
            {
                group.push_back(&entry);
                floorsDone.push_back(entry.strBaseline + "|" + entry.strName);
            }
        const BenchEntry* pFloor = find(first.strBaseline);
        // The floor's sizes lead the way; without a floor the benchmark's own do. For a floor F at
        // 1000 and 10000 with benchmarks A and B the order is F/1000, A/1000, B/1000, F/10000,
        // A/10000, B/10000.
        std::vector<int> arrSizes = pFloor != nullptr ? pFloor->arrSizes : first.arrSizes;
        for (int nSize : arrSizes)
        {
            if (pFloor != nullptr)
                add(pFloor->strName, nSize);
            for (const BenchEntry* pEntry : group)
            {
                // A separate growth floor runs just before the benchmark that names it, if it has
                // this size at all.
                if (const BenchEntry* pGrowth = find(pEntry->goals.strGrowthBaseline);
                    pGrowth && has(*pGrowth, nSize))
                    add(pGrowth->strName, nSize);
                if (has(*pEntry, nSize))
                    add(pEntry->strName, nSize);
            }
        }
        // Picks up the sizes that a benchmark has and its floor does not.
        for (const BenchEntry* pEntry : group)
            for (int nSize : pEntry->arrSizes)
                add(pEntry->strName, nSize);
    }
    // Last come the runs no group asked for, such as floors that no benchmark is held to.
    for (const BenchEntry& entry : Entries())
        for (int nSize : entry.arrSizes)
            add(entry.strName, nSize);
    return order;
}

// Keeps the pointers only, so the entry and the results must outlive the run or be replaced by
// null before they go.
void SetBenchRunning(const BenchEntry* pEntry, CBenchResults* pResults)
{
    s_pRunning = pEntry;
    s_pRunningResults = pResults;
}

void BenchNote(BenchState& state, const std::string& strNote)
{
    // The size comes from the run's own argument, so the note is filed under the name and size
    // that the table looks up.
    if (s_pRunning != nullptr && s_pRunningResults != nullptr)
        s_pRunningResults->SetNote(s_pRunning->strName, static_cast<int>(state.range(0)), strNote);
}

void RunMemoryEntries(const std::vector<const BenchEntry*>& entries, CBenchResults& results)
{
    for (const BenchEntry* pEntry : entries)
    {
        if (pEntry->pfnMemory == nullptr)
            continue;
        for (int nSize : pEntry->arrSizes)
        {
            std::string strError;
            // The body returns the bytes for all nSize slices together, or a negative number for
            // failure with the reason in strError. The total is stored through SetTime like a
            // time, so PerUnit and the goals treat both alike.
            const double fBytes = pEntry->pfnMemory(nSize, strError);
            if (fBytes < 0)
            {
                results.SetError(pEntry->strName, nSize, strError.empty() ? "no result" : strError);
                std::printf("%s/%d ERROR: %s\n", pEntry->strName.c_str(), nSize, strError.c_str());
            }
            else
            {
                results.SetTime(pEntry->strName, nSize, fBytes);
                std::printf("%s/%d %14.2f bytes per unit\n", pEntry->strName.c_str(), nSize, fBytes / nSize);
            }
            // Flushed after each size, so that the lines already printed are not lost in the
            // buffer if a later body ends the process.
            std::fflush(stdout);
        }
    }
}

// A name and size has either a time or an error, never both: SetTime and SetError each remove the
// other's entry, so the last result counts. Notes are kept apart and survive both.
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

void CBenchResults::SetNote(const std::string& strName, int nSize, const std::string& strNote)
{
    m_notes[{strName, nSize}] = strNote;
}

double CBenchResults::Time(const std::string& strName, int nSize) const
{
    auto it = m_times.find({strName, nSize});
    // The -1 stands for "no result" throughout the table code, so a stored value must not be
    // negative.
    return it == m_times.end() ? -1.0 : it->second;
}

std::string CBenchResults::Error(const std::string& strName, int nSize) const
{
    auto it = m_errors.find({strName, nSize});
    return it == m_errors.end() ? std::string() : it->second;
}

std::string CBenchResults::Note(const std::string& strName, int nSize) const
{
    auto it = m_notes.find({strName, nSize});
    return it == m_notes.end() ? std::string() : it->second;
}

// Writes one line per value, such as "T Floor.FlatScan 10000 5234.000000", with E for errors and N
// for notes. ReadFrom splits at blanks, so a name must contain none; an error or a note may, but
// has to fit on one line.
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
    for (const auto& [key, strNote] : m_notes)
        out << "N " << key.first << ' ' << key.second << ' ' << strNote << '\n';
}

// Adds the file's lines to what is already held, a later line replacing an earlier one for the
// same name and size. Returns false only when the file cannot be opened; lines without kind, name
// and size are skipped.
bool CBenchResults::ReadFrom(const std::string& strPath)
{
    std::ifstream in(strPath);
    if (!in)
        return false;
    std::string strLine;
    while (std::getline(in, strLine))
    {
        // With Windows line ends read elsewhere, the carriage return would otherwise stay at the
        // end of errors and notes.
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
        else if (strKind == "N")
            SetNote(strName, nSize, strRest);
    }
    return true;
}

void PrintBenchTable(const CBenchResults& results)
{
    std::vector<std::string> notes;
    // The rows are chosen once and used for both the tables and the goals, so a benchmark that did
    // not run is neither printed nor counted as missed.
    const std::vector<const BenchEntry*> timed = TableRows(results, false);
    const std::vector<const BenchEntry*> memory = TableRows(results, true);
    if (!timed.empty())
    {
        PrintRows(results, timed, "ns/unit", notes);
        std::printf(
            "\nns/unit: time per pending slice (end to end and many tasks: per task). ratio: ns/unit over "
            "the baseline's at the same N.\ngrowth: ns/unit at the largest N over ns/unit at N = 10,000 "
            "(many tasks: at N = 100); 1.0 is linear.\n");
    }
    if (!memory.empty())
    {
        PrintRows(results, memory, "bytes/unit", notes);
        std::printf(
            "\nbytes/unit: growth of the process's resident memory per pending slice (the floor: the sum "
            "of what a slice needs).\n");
    }
    if (!notes.empty())
    {
        std::printf("\n");
        for (size_t i = 0; i < notes.size(); ++i)
            std::printf("[%d] %s\n", static_cast<int>(i + 1), notes[i].c_str());
    }

    std::printf("\nGoals:\n");
    int nMissed = 0;
    int nMet = 0;
    for (const std::vector<const BenchEntry*>* pRows : {&timed, &memory})
        for (const BenchEntry* pEntry : *pRows)
        {
            if (pEntry->bBaseline)
                continue;
            // Each goal counts for itself, so one benchmark can add to both totals.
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
