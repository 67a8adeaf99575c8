// Where the plug-in looks for the market-data libraries it binds by name: the terminal's program folder,
// the plug-in's own folder and the system folder, never the current folder or a folder on PATH, where
// anyone may put a DLL of that name. Libraries planted there (tests/win32/fixtures/PlantedLibrary.cpp)
// leave a mark when they are loaded; the host simulator runs the default order with the real libraries
// absent, beside the program, or beside the plug-in only.
#include "host/win32/MarketEntryNames.h"
#include "support/CurrentFolder.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char kFullRun[] = "run ends at +90s: 1 task, 4 batches, 10 lots sent in this run";
const char* const kCppLibraries[] = {"daSymbolCache.dll", "daSpreadTable.dll", "daStockKey.dll"};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path NewFolder(const std::string& strName)
{
    const fs::path folder = fs::path(::testing::TempDir()) / ("search-" + strName);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The planted library under each C++ market-data library's name in the folder.
void Plant(const fs::path& folder)
{
    for (const char* pszFile : kCppLibraries)
        fs::copy_file(fs::current_path() / "fixtures" / "daPlantedLibrary.dll", folder / pszFile);
}

// The marks that planted libraries left in the folder.
std::vector<std::string> Marks(const fs::path& folder)
{
    std::vector<std::string> marks;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".loaded")
            marks.push_back(entry.path().string());
    return marks;
}

// PATH of the programs this process starts, with one folder put first, for the life of the object.
class CPathFirst
{
public:
    explicit CPathFirst(const fs::path& folder)
    {
        const char* pszPath = std::getenv("PATH");
        m_strSaved = pszPath != nullptr ? pszPath : "";
        SetChildEnvironment("PATH", (folder.string() + ";" + m_strSaved).c_str());
    }
    ~CPathFirst() { SetChildEnvironment("PATH", m_strSaved.c_str()); }
    CPathFirst(const CPathFirst&) = delete;
    CPathFirst& operator=(const CPathFirst&) = delete;

private:
    std::string m_strSaved;
};

int CountLines(const std::string& strText, const std::string& strPart)
{
    int nCount = 0;
    std::istringstream lines(strText);
    std::string strLine;
    while (std::getline(lines, strLine))
        nCount += strLine.find(strPart) != std::string::npos ? 1 : 0;
    return nCount;
}

struct CSearchCase
{
    const char* pszName;
    bool bBesideProgram;  // the real libraries in the program's folder
    bool bBesidePlugin;   // the real libraries in the plug-in's own folder (the plug-in then lives there)
    bool bPlantInCurrent; // planted ones in the current folder too, not only on PATH
};

std::ostream& operator<<(std::ostream& out, const CSearchCase& c)
{
    return out << c.pszName;
}

class MarketLibrarySearch : public ::testing::TestWithParam<CSearchCase>
{
};
} // namespace

// dasim (the terminal) and the quote proxy in a program folder; the plug-in there or in a folder of its
// own; the real C++ libraries where the case puts them; planted ones in a folder at the head of PATH and
// (but in one case) in the current folder. No planted library is ever loaded; the real ones are found where
// they are.
TEST_P(MarketLibrarySearch, PlantedLibrariesAreNeverLoadedAndTheRealOnesAreFound)
{
    const CSearchCase& c = GetParam();
    const std::string strName = c.pszName;
    const fs::path program = NewFolder(strName + "-program");
    const fs::path pluginFolder = c.bBesidePlugin ? NewFolder(strName + "-plugin") : program;
    const fs::path current = NewFolder(strName + "-current");
    const fs::path onPath = NewFolder(strName + "-path");
    const fs::path built = fs::current_path();
    for (const char* pszFile : {DA_SIM_EXECUTABLE, "daQuoteProxy.dll", "daMarketStore.dll"})
        fs::copy_file(built / pszFile, program / pszFile);
    fs::copy_file(built / DA_PLUGIN_LIBRARY, pluginFolder / DA_PLUGIN_LIBRARY);
    for (const char* pszFile : kCppLibraries)
    {
        if (c.bBesideProgram)
            fs::copy_file(built / pszFile, program / pszFile);
        if (c.bBesidePlugin)
            fs::copy_file(built / pszFile, pluginFolder / pszFile);
    }
    if (c.bPlantInCurrent)
        Plant(current);
    Plant(onPath);

    CProcessResult process;
    {
        CCurrentFolder inCurrent(current);
        CPathFirst pathFirst(onPath);
        process =
            RunProcess((program / DA_SIM_EXECUTABLE).string(), {"--start", "2024-03-05 09:00:00", "--plugin",
                                                                (pluginFolder / DA_PLUGIN_LIBRARY).string(),
                                                                "--log", (program / "plugin.log").string()});
    }
    const std::string strLog = ReadText(program / "plugin.log");
    ASSERT_EQ(0, process.nExit) << process.strOut << process.strErr;
    EXPECT_NE(std::string::npos, process.strOut.find(kFullRun)) << process.strOut;
    for (const fs::path& folder : {current, onPath})
        EXPECT_EQ(std::vector<std::string>(), Marks(folder)) << "a planted library was loaded";
    if (c.bBesideProgram || c.bBesidePlugin)
    {
        // Every entry point found.
        EXPECT_EQ(0, CountLines(strLog, "market data ")) << strLog;
    }
    else
    {
        // Nothing found: each library the plug-in needed is reported missing, not without entry points.
        EXPECT_EQ(0, CountLines(strLog, "has no entry point")) << strLog;
        EXPECT_EQ(MARKET_ENTRY_COUNT - 1, CountLines(strLog, " not found for ")) << strLog;
    }
}

const CSearchCase kSearchCases[] = {
    {"Absent", false, false, true},
    // The current folder comes before PATH in Windows' usual search: PATH alone, to see it is not searched.
    {"AbsentPlantedOnPathOnly", false, false, false},
    {"BesideTheProgram", true, false, true},
    {"BesideThePlugin", false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Places, MarketLibrarySearch, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<CSearchCase>& info)
                         { return std::string(info.param.pszName); });
