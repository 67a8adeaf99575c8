// The plug-in in terminals whose folders hold other market-data libraries than the ones it was built
// with: the host simulator, the plug-in and the quote proxy copied to a folder of their own, first with the
// C++ market-data libraries absent (the DLL loads, creates and runs the task through the quote proxy, and
// says once for each entry point which library it did not find), then with libraries that clang built for
// the MSVC ABI from declarations of their own (tests/msvchost/marketdata), which the plug-in must find and
// call as such a library expects.
#include "host/win32/MarketEntryNames.h"
#include "support/CurrentFolder.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char kFullRun[] = "run ends at +90s: 1 task, 4 batches, 10 lots sent in this run";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CFolderRun
{
    CProcessResult process;
    std::string strLog;
    std::string strCalls; // what the clang-built libraries recorded
};

// Runs dasim's default order in a new folder holding dasim, the plug-in, the quote proxy (with the store
// behind it) and the given further files.
CFolderRun RunInFolder(const std::string& strName, const std::vector<fs::path>& extraFiles)
{
    const fs::path folder = fs::path(::testing::TempDir()) / ("market-" + strName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path built = fs::current_path();
    for (const char* pszFile :
         {DA_SIM_EXECUTABLE, DA_PLUGIN_LIBRARY, "daQuoteProxy.dll", "daMarketStore.dll"})
        fs::copy_file(built / pszFile, folder / pszFile);
    for (const fs::path& file : extraFiles)
        fs::copy_file(file, folder / file.filename());

    CFolderRun run;
    {
        CCurrentFolder current(folder);
        run.process =
            RunProcess((folder / DA_SIM_EXECUTABLE).string(),
                       {"--start", "2024-03-05 09:00:00", "--log", (folder / "plugin.log").string()});
    }
    run.strLog = ReadText(folder / "plugin.log");
    run.strCalls = ReadText(folder / "marketcalls.txt");
    return run;
}

int CountLines(const std::string& strText, const std::string& strPart)
{
    int nCount = 0;
    std::istringstream lines(strText);
    std::string strLine;
    while (std::getline(lines, strLine))
        nCount += strLine.find(strPart) != std::string::npos ? 1 : 0;
    return nCount;
}
} // namespace

TEST(MarketLibraryFolders, WithoutTheCppLibrariesTheOrderStillRunsAndEachMissingEntryIsLoggedOnce)
{
    const CFolderRun run = RunInFolder("absent", {});
    ASSERT_EQ(0, run.process.nExit) << run.process.strOut << run.process.strErr;
    EXPECT_NE(std::string::npos, run.process.strOut.find("task       #1 created"));
    EXPECT_NE(std::string::npos, run.process.strOut.find(kFullRun)) << run.process.strOut;
    // Without a symbol there is no spread type, so the spread table is never needed.
    for (const CMarketEntryName& name : kMarketEntryNames)
    {
        const std::string strLine =
            std::string("market data library ") + name.m_pszLibrary + ".dll not found for " + name.m_pszName;
        EXPECT_EQ(name.m_eEntry == MARKET_SPREAD_GET_INFO ? 0 : 1, CountLines(run.strLog, strLine))
            << strLine << "\n"
            << run.strLog;
    }
    EXPECT_EQ(MARKET_ENTRY_COUNT - 1, CountLines(run.strLog, "market data library "));
}

TEST(MarketLibraryFolders, LibrariesBuiltForTheMsvcAbiAreFoundAndCalledAsTheyExpect)
{
    const fs::path clangBuilt = fs::current_path() / "msvcmarket";
    const CFolderRun run =
        RunInFolder("msvc", {clangBuilt / "daSymbolCache.dll", clangBuilt / "daSpreadTable.dll",
                             clangBuilt / "daStockKey.dll"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strOut << run.process.strErr;
    EXPECT_NE(std::string::npos, run.process.strOut.find(kFullRun)) << run.process.strOut;
    // Every entry point found, no object beyond its room.
    EXPECT_EQ(0, CountLines(run.strLog, "market data ")) << run.strLog;
    // The libraries saw what they expect of their callers (a broken expectation is a FAIL line), and the
    // plug-in went the whole way: product name, exchange code, symbol with its three numbers, tick table.
    EXPECT_EQ(0, CountLines(run.strCalls, "FAIL")) << run.strCalls;
    for (const char* pszCall :
         {"CStaticKey(2330.TW)", "GetName(2330.TW)", "~CStaticKey(2330.TW)", "FindExchangeCode(1)",
          "FindSymbol(2330.TW)", "GetSymbType", "GetDP", "GetSpreadType", "Spread::GetInfo(1)"})
        EXPECT_LE(1, CountLines(run.strCalls, pszCall)) << pszCall << "\n" << run.strCalls;
}
