// The bench main. Without options it runs every benchmark in this process and prints the table. The
// options let scripts/run-bench give every benchmark a fresh process (so no benchmark runs on a heap that
// another one shaped), collect the results in one file and print the table from it:
//   --da-list            the runs as NAME/SIZE, one a line, in the order to run them: at each size a floor
//                        just before the benchmarks held to it (so that the machine's load is alike for both)
//   --da-only=NAME       run only this benchmark (a floor or a benchmark); NAME/SIZE: at that size only
//   --da-results=FILE    add the results to FILE instead of printing the table
//   --da-table=FILE      print the table of the results in FILE, run nothing
// Other arguments go to the runner (Google Benchmark's, e.g. --benchmark_filter=CheckSendOrder). The heap
// is left as the C run-time sets it up, as in a host.
#include "BenchTable.h"
#include "MarketStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// The value of "--name=value" in pszArg, or null.
const char* OptionValue(const char* pszArg, const char* pszName)
{
    const size_t nName = std::strlen(pszName);
    return std::strncmp(pszArg, pszName, nName) == 0 && pszArg[nName] == '=' ? pszArg + nName + 1 : nullptr;
}

// The terminal's own time zone, as in the tests.
void SetTerminalZone()
{
#if defined(_WIN32)
    _putenv_s("TZ", "CST-8");
    _tzset();
#else
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
#endif
}
} // namespace

int main(int argc, char** argv)
{
    SetTerminalZone();
    CMarketStore::Get().LoadDefault();

    RegisterBaselines();
    RegisterSlicingBenchmarks();
    RegisterParamBenchmarks();
    RegisterEndToEndBenchmarks();
    RegisterModuleBenchmarks();
    RegisterManyTaskBenchmarks();
    RegisterMemoryBenchmarks();

    bool bList = false;
    const char* pszOnly = nullptr;
    const char* pszResults = nullptr;
    const char* pszTable = nullptr;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        const char* pszArg = argv[i];
        if (std::strcmp(pszArg, "--da-list") == 0)
            bList = true;
        else if (const char* psz = OptionValue(pszArg, "--da-only"))
            pszOnly = psz;
        else if (const char* psz = OptionValue(pszArg, "--da-results"))
            pszResults = psz;
        else if (const char* psz = OptionValue(pszArg, "--da-table"))
            pszTable = psz;
        else
            args.push_back(argv[i]);
    }

    if (bList)
    {
        for (const std::string& strName : BenchRunOrder())
            std::printf("%s\n", strName.c_str());
        return 0;
    }
    CBenchResults results;
    if (pszTable != nullptr)
    {
        if (!results.ReadFrom(pszTable))
        {
            std::fprintf(stderr, "cannot read %s\n", pszTable);
            return 1;
        }
        PrintBenchTable(results);
        return 0;
    }

    // NAME or NAME/SIZE: one benchmark, at all its sizes or at one.
    std::string strOnly = pszOnly != nullptr ? pszOnly : "";
    int nOnlySize = 0;
    if (const size_t nSlash = strOnly.find('/'); nSlash != std::string::npos)
    {
        nOnlySize = std::atoi(strOnly.c_str() + nSlash + 1);
        strOnly.resize(nSlash);
    }
    std::vector<BenchEntry> chosen;
    for (const BenchEntry& entry : BenchEntries())
    {
        if (pszOnly != nullptr && entry.strName != strOnly)
            continue;
        chosen.push_back(entry);
        if (nOnlySize > 0)
        {
            std::vector<int>& arrSizes = chosen.back().arrSizes;
            if (std::find(arrSizes.begin(), arrSizes.end(), nOnlySize) == arrSizes.end())
                chosen.pop_back();
            else
                arrSizes.assign(1, nOnlySize);
        }
    }
    if (chosen.empty())
    {
        std::fprintf(stderr, "no benchmark named %s\n", pszOnly);
        return 1;
    }
    std::vector<const BenchEntry*> entries;
    for (const BenchEntry& entry : chosen)
        entries.push_back(&entry);
    int nArgs = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int nResult = RunBenchEntries(entries, nArgs, args.data(), results);
    if (nResult != 0)
        return nResult;
    RunMemoryEntries(entries, results);
    if (pszResults != nullptr)
        results.AppendTo(pszResults);
    else
        PrintBenchTable(results);
    return 0;
}
