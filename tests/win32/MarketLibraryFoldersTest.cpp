// The plug-in in terminals whose folders hold other market-data libraries than the ones it was built
// with: the host simulator, the plug-in and the quote proxy copied to a folder of their own, with the
// C++ market-data libraries absent. The DLL loads, creates and runs the task through the quote proxy, and
// says once for each entry point which library it did not find.
#include "host/win32/MarketEntryNames.h"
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
// The current folder while it lives: a program started meanwhile finds no library in the test's own
// folder (Windows searches the current folder for DLLs too).
class CCurrentFolder
{
public:
    explicit CCurrentFolder(const fs::path& path) : m_saved(fs::current_path()) { fs::current_path(path); }
    ~CCurrentFolder() { fs::current_path(m_saved); }
    CCurrentFolder(const CCurrentFolder&) = delete;
    CCurrentFolder& operator=(const CCurrentFolder&) = delete;

private:
    fs::path m_saved;
};

struct CFolderRun
{
    CProcessResult process;
    std::string strLog;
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
    std::ifstream in(folder / "plugin.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.strLog = text.str();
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
    EXPECT_NE(std::string::npos, run.process.strOut.find("task      #1 created"));
    EXPECT_NE(std::string::npos,
              run.process.strOut.find("run ends at +90s: 1 task, 4 batches, 10 lots sent in this run"))
        << run.process.strOut;
    // Without a symbol there is no spread type, so the spread table is never needed.
    for (const CMarketEntryName& name : kMarketEntryNames)
    {
        const std::string strLine =
            std::string("market data library ") + name.pszLibrary + ".dll not found for " + name.pszName;
        EXPECT_EQ(name.eEntry == MARKET_SPREAD_GET_INFO ? 0 : 1, CountLines(run.strLog, strLine))
            << strLine << "\n"
            << run.strLog;
    }
    EXPECT_EQ(MARKET_ENTRY_COUNT - 1, CountLines(run.strLog, "market data library "));
}
