// dasim --check-install on terminal folders made for the test: one with the build's market-data stand-ins
// (all found), one with the libraries that clang built for the MSVC ABI, and folders with one thing
// missing or wrong each (the plug-in's DLL, a library, an entry point, a function the plug-in imports, a
// DLL of another machine, a DLL that is no plug-in, a file that is no DLL, a library that crashes while it
// loads). Every check must name what is wrong, go on with the rest, and write nothing in the folder.
#include "host/win32/MarketEntryNames.h"
#include "support/CurrentFolder.h"
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char kPlugin[] = "daTradeRule_Orvel_PartTimeAndVol.dll";
const char* const kStandIns[] = {"daQuoteProxy.dll", "daMarketStore.dll", "daSymbolCache.dll",
                                 "daSpreadTable.dll", "daStockKey.dll"};

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every occurrence of the zero-terminated name strFrom becomes strTo (of the same length).
void RenameExport(const fs::path& path, const std::string& strFrom, const std::string& strTo)
{
    ASSERT_EQ(strFrom.size(), strTo.size());
    std::vector<unsigned char> bytes = ReadBytes(path);
    const std::string strNeedle = strFrom + '\0';
    int nChanged = 0;
    for (auto it = bytes.begin();
         (it = std::search(it, bytes.end(), strNeedle.begin(), strNeedle.end())) != bytes.end(); ++nChanged)
        it = std::copy(strTo.begin(), strTo.end(), it);
    ASSERT_LT(0, nChanged) << strFrom << " not in " << path;
    WriteBytes(path, bytes);
}

// The machine a DLL's header names (x64: 0x8664), the rest of the file as it was.
void SetMachine(const fs::path& path, std::uint16_t nMachine)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 0x40u);
    const std::size_t nPe = bytes[0x3C] | bytes[0x3D] << 8 | bytes[0x3E] << 16;
    ASSERT_GT(bytes.size(), nPe + 6);
    bytes[nPe + 4] = static_cast<unsigned char>(nMachine);
    bytes[nPe + 5] = static_cast<unsigned char>(nMachine >> 8);
    WriteBytes(path, bytes);
}

// What a folder holds: each file's size and last write.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                        entry.last_write_time()};
    return files;
}

struct CCheck
{
    CProcessResult process;
    std::string strCalls; // what the clang-built libraries recorded in the check's current folder

    bool HasLine(const std::string& strStart) const
    {
        std::istringstream lines(process.strOut);
        std::string strLine;
        while (std::getline(lines, strLine))
            if (strLine.rfind(strStart, 0) == 0)
                return true;
        return false;
    }
};

class InstallCheck : public ::testing::Test
{
protected:
    // A new terminal folder with the plug-in and the build's stand-ins.
    fs::path StandInFolder(const std::string& strName)
    {
        const fs::path folder = NewFolder(strName);
        for (const char* pszFile : kStandIns)
            fs::copy_file(m_built / pszFile, folder / pszFile);
        fs::copy_file(m_built / kPlugin, folder / kPlugin);
        return folder;
    }

    static std::string NewFolderName(const std::string& strName)
    {
        return (fs::path(::testing::TempDir()) / ("install-" + strName)).string();
    }

    fs::path NewFolder(const std::string& strName)
    {
        const fs::path folder = NewFolderName(strName);
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    // dasim --check-install FOLDER [arguments], from a current folder of its own; nothing in FOLDER changes.
    // fnPrepare, when given, fills that current folder first.
    CCheck Check(const fs::path& folder, std::vector<std::string> args = {},
                 const std::function<void(const fs::path&)>& fnPrepare = {})
    {
        const fs::path current = NewFolder("current");
        if (fnPrepare)
            fnPrepare(current);
        args.insert(args.begin(), {"--check-install", folder.string()});
        const auto before = Snapshot(folder);
        CCheck check;
        {
            CCurrentFolder inCurrent(current);
            check.process = RunProcess((m_built / DA_SIM_EXECUTABLE).string(), args);
        }
        EXPECT_EQ(before, Snapshot(folder)) << "the check wrote in " << folder;
        std::ifstream calls(current / "marketcalls.txt", std::ios::binary);
        std::ostringstream text;
        text << calls.rdbuf();
        check.strCalls = text.str();
        return check;
    }

    const fs::path m_built = fs::current_path();
};

std::string EntryLine(const char* pszWord, const CMarketEntryName& name)
{
    std::string strLine = pszWord;
    strLine.resize(9, ' ');
    return strLine + name.m_pszLibrary + ".dll " + name.m_pszName;
}
} // namespace

TEST_F(InstallCheck, TheBuildsStandInsAreAllFoundAndAnswerForAProduct)
{
    const CCheck check = Check(StandInFolder("stand-ins"), {"--product", "2330.TW"});
    ASSERT_EQ(0, check.process.nExit) << check.process.strOut << check.process.strErr;
    for (const CMarketEntryName& name : kMarketEntryNames)
        EXPECT_TRUE(check.HasLine(EntryLine("found", name))) << name.m_pszName << "\n"
                                                             << check.process.strOut;
    for (const char* pszLine :
         {"ok       daTradeRule_Orvel_PartTimeAndVol.dll: a 32-bit x86 DLL exporting GetTradeRule and "
          "ReceiveMsg, "
          "version " DA_PROJECT_VERSION,
          "ok       daQuoteProxy.dll: in the folder, with all 6 functions "
          "daTradeRule_Orvel_PartTimeAndVol.dll",
          "ok       daTradeRule_Orvel_PartTimeAndVol.dll: loads as the terminal loads it",
          "ok       CSymbol: its constructor stays within the 256 bytes",
          "ok       2330.TW: in the symbol directory: symbol type 1, 2 decimal places, spread type 1",
          "ok       2330.TW: tick table 1, 2 decimal places, 6 bands",
          "ok       2330.TW: quotes of exchange number 1 have the code TW", "ok       2330.TW: name 台積電",
          "verdict: ready"})
        EXPECT_TRUE(check.HasLine(pszLine)) << pszLine << "\n" << check.process.strOut;
    EXPECT_FALSE(check.HasLine("FAIL")) << check.process.strOut;
    EXPECT_FALSE(check.HasLine("missing")) << check.process.strOut;
}

TEST_F(InstallCheck, LibrariesBuiltForTheMsvcAbiAreAllFoundAndCalledAsTheyExpect)
{
    const fs::path folder = NewFolder("msvc");
    for (const char* pszFile : {kPlugin, "daQuoteProxy.dll", "daMarketStore.dll"})
        fs::copy_file(m_built / pszFile, folder / pszFile);
    for (const char* pszFile : {"daSymbolCache.dll", "daSpreadTable.dll", "daStockKey.dll"})
        fs::copy_file(m_built / "msvcmarket" / pszFile, folder / pszFile);
    const CCheck check = Check(folder, {"--product", "2330.TW"});
    ASSERT_EQ(0, check.process.nExit) << check.process.strOut << check.process.strErr;
    for (const CMarketEntryName& name : kMarketEntryNames)
        EXPECT_TRUE(check.HasLine(EntryLine("found", name))) << name.m_pszName << "\n"
                                                             << check.process.strOut;
    EXPECT_TRUE(check.HasLine("ok       2330.TW: name 台積電")) << check.process.strOut;
    // The libraries saw the calls they expect (a broken expectation is a FAIL line of theirs), and no more
    // exchange numbers were asked than it took to find the product's.
    EXPECT_EQ(std::string::npos, check.strCalls.find("FAIL")) << check.strCalls;
    for (const char* pszCall :
         {"FindSymbol(2330.TW)", "GetSymbType", "GetDP", "GetSpreadType", "Spread::GetInfo(1)",
          "FindExchangeCode(1)", "CStaticKey(2330.TW)", "GetName(2330.TW)", "~CStaticKey(2330.TW)"})
        EXPECT_NE(std::string::npos, check.strCalls.find(pszCall)) << pszCall << "\n" << check.strCalls;
    EXPECT_EQ(std::string::npos, check.strCalls.find("FindExchangeCode(2)")) << check.strCalls;
}

TEST_F(InstallCheck, WithoutAProductOnlyTheSymbolsRoomIsChecked)
{
    const CCheck check = Check(StandInFolder("no-product"));
    ASSERT_EQ(0, check.process.nExit) << check.process.strOut << check.process.strErr;
    EXPECT_TRUE(check.HasLine("ok       CSymbol: its constructor stays within")) << check.process.strOut;
    EXPECT_TRUE(check.HasLine("note     without --product no product was looked up")) << check.process.strOut;
}

// A folder of the stand-ins with one thing broken: the line that names it, and a line that shows that the
// check went on with the rest.
struct CBrokenFolder
{
    const char* pszName;
    std::function<void(const fs::path& folder, const fs::path& built)> fnBreak;
    const char* pszNamed;
    const char* pszWentOn;
};

TEST_F(InstallCheck, EachBrokenFolderNamesTheFileAndWhatIsWrongAndTheCheckGoesOn)
{
    const CMarketEntryName& first = kMarketEntryNames[0];
    const std::string strFirstFound = EntryLine("found", first);
    const CBrokenFolder kCases[] = {
        {"no-plugin", [](const fs::path& folder, const fs::path&) { fs::remove(folder / kPlugin); },
         "missing  daTradeRule_Orvel_PartTimeAndVol.dll: not in the folder", strFirstFound.c_str()},
        {"no-spread-table",
         [](const fs::path& folder, const fs::path&) { fs::remove(folder / "daSpreadTable.dll"); },
         "missing  daSpreadTable.dll: not in the folder; without it no tick tables",
         "found    daStockKey.dll ??1CStaticKey@@UAE@XZ"},
        {"no-entry-point",
         [](const fs::path& folder, const fs::path&)
         {
             RenameExport(folder / "daSymbolCache.dll", "?GetDP@CSymbol@symbolcache@@QBEHXZ",
                          "?GetDQ@CSymbol@symbolcache@@QBEHXZ");
         },
         "missing  daSymbolCache.dll ?GetDP@CSymbol@symbolcache@@QBEHXZ (the plug-in logs \"market data "
         "library "
         "daSymbolCache.dll has no entry point",
         "found    daSymbolCache.dll ?GetSpreadType@CSymbol@symbolcache@@QBEHXZ"},
        {"no-imported-function",
         [](const fs::path& folder, const fs::path&)
         { RenameExport(folder / "daQuoteProxy.dll", "TqSymbolAddTick", "TqSymbolAddTicX"); },
         "FAIL     daQuoteProxy.dll (in the folder) lacks 1 of the 6 functions "
         "daTradeRule_Orvel_PartTimeAndVol.dll "
         "imports from it: TqSymbolAddTick",
         strFirstFound.c_str()},
        {"x64-plugin", [](const fs::path& folder, const fs::path&) { SetMachine(folder / kPlugin, 0x8664); },
         "FAIL     daTradeRule_Orvel_PartTimeAndVol.dll: a 64-bit x64 file; the terminal is a 32-bit program",
         strFirstFound.c_str()},
        {"not-a-plugin",
         [](const fs::path& folder, const fs::path&)
         {
             fs::remove(folder / kPlugin);
             fs::copy_file(folder / "daQuoteProxy.dll", folder / kPlugin);
         },
         "FAIL     daTradeRule_Orvel_PartTimeAndVol.dll: exports no GetTradeRule: not a trade-rule plug-in",
         strFirstFound.c_str()},
        {"not-a-dll",
         [](const fs::path& folder, const fs::path&)
         {
             fs::remove(folder / "daSpreadTable.dll");
             std::ofstream(folder / "daSpreadTable.dll") << "a note saved under a library's name\n";
         },
         "FAIL     daSpreadTable.dll: not a Windows program file (no MZ header)",
         "found    daStockKey.dll ??1CStaticKey@@UAE@XZ"},
    };
    for (const CBrokenFolder& broken : kCases)
    {
        SCOPED_TRACE(broken.pszName);
        const fs::path folder = StandInFolder(broken.pszName);
        broken.fnBreak(folder, m_built);
        const CCheck check = Check(folder, {"--product", "2330.TW"});
        EXPECT_EQ(1, check.process.nExit) << check.process.strOut << check.process.strErr;
        EXPECT_TRUE(check.HasLine(broken.pszNamed)) << broken.pszNamed << "\n" << check.process.strOut;
        EXPECT_TRUE(check.HasLine(broken.pszWentOn)) << broken.pszWentOn << "\n" << check.process.strOut;
        EXPECT_TRUE(check.HasLine("verdict: not ready")) << check.process.strOut;
    }
}

TEST_F(InstallCheck, ALibraryThatCrashesWhileLoadingIsNamedAsSuch)
{
    const fs::path folder = StandInFolder("crash");
    fs::remove(folder / "daStockKey.dll");
    fs::copy_file(m_built / "fixtures" / "daCrashOnLoad.dll", folder / "daStockKey.dll");
    const CCheck check = Check(folder);
    EXPECT_EQ(1, check.process.nExit) << check.process.strOut;
    // The loader either passes the crash on (the step's process ends with it; Windows) or turns it into a
    // failed start-up of the library (Wine).
    EXPECT_TRUE(check.HasLine("FAIL     daStockKey.dll: crashed while loading (exception 0xC0000005)") ||
                (check.HasLine("FAIL     daStockKey.dll: does not load: ") &&
                 check.process.strOut.find("its start-up failed or crashed") != std::string::npos))
        << check.process.strOut;
    EXPECT_TRUE(check.HasLine("ok       daSpreadTable.dll: loads")) << check.process.strOut;
}

TEST_F(InstallCheck, SomethingThatIsNoFolderIsRefused)
{
    const fs::path file = NewFolder("file") / "terminal.txt";
    std::ofstream(file) << "not a folder\n";
    for (const fs::path& path : {file, file.parent_path() / "absent"})
    {
        const CProcessResult process =
            RunProcess((m_built / DA_SIM_EXECUTABLE).string(), {"--check-install", path.string()});
        EXPECT_EQ(2, process.nExit) << process.strOut << process.strErr;
        EXPECT_NE(std::string::npos, process.strErr.find(path.string() + ": not a folder")) << process.strErr;
    }
}

// A library missing from the folder but lying in the current folder or on PATH, where Windows' usual search
// would find it, is named as not used: the plug-in looks only in the program's folder, its own and the
// system's.
TEST_F(InstallCheck, ACopyOnlyInTheCurrentFolderOrOnPathIsNamedAsNotUsed)
{
    const fs::path folder = StandInFolder("copies-elsewhere");
    fs::remove(folder / "daStockKey.dll");
    fs::remove(folder / "daSpreadTable.dll");
    const fs::path onPath = NewFolder("on-path");
    fs::copy_file(m_built / "daSpreadTable.dll", onPath / "daSpreadTable.dll");
    const char* pszPath = std::getenv("PATH");
    const std::string strSaved = pszPath != nullptr ? pszPath : "";
    SetChildEnvironment("PATH", (onPath.string() + ";" + strSaved).c_str());
    const CCheck check = Check(folder, {},
                               [this](const fs::path& current)
                               { fs::copy_file(m_built / "daStockKey.dll", current / "daStockKey.dll"); });
    SetChildEnvironment("PATH", strSaved.c_str());
    EXPECT_EQ(1, check.process.nExit) << check.process.strOut;
    EXPECT_TRUE(check.HasLine("missing  daStockKey.dll: not in the folder")) << check.process.strOut;
    EXPECT_TRUE(check.HasLine("missing  daSpreadTable.dll: not in the folder")) << check.process.strOut;
    const std::string strNotUsed = ") is not used: the plug-in loads the market-data libraries only from the "
                                   "terminal's program folder, its own folder and the system folder";
    for (const std::string& strLine :
         {"note     daStockKey.dll: a copy in " + NewFolderName("current") + " (the current folder" +
              strNotUsed,
          "note     daSpreadTable.dll: a copy in " + onPath.string() + " (a folder on PATH" + strNotUsed})
        EXPECT_NE(std::string::npos, check.process.strOut.find(strLine)) << strLine << "\n"
                                                                         << check.process.strOut;
    EXPECT_FALSE(check.HasLine("note     daSymbolCache.dll")) << check.process.strOut;
}

// The layouts the plug-in can be installed in, each checked as one: the DLL in the program folder beside the
// libraries, or in a trade-rule folder of its own beside the program folder (named with --rule-folder), with
// each market-data library wherever the plug-in looks for it (the program folder, the plug-in's own folder)
// and what the DLL imports where Windows looks for it (the program folder, not beside the DLL).
struct CLayout
{
    const char* pszName;
    std::vector<const char*> inRules; // files that lie in the rule folder instead of the program folder
    std::vector<const char*> removed; // files in neither folder
    int nExit;
    std::vector<const char*> lines;
};

TEST_F(InstallCheck, EachLayoutOfAProgramFolderAndARuleFolderIsCheckedAsThePluginLoadsFromIt)
{
    const CLayout kLayouts[] = {
        {"rule-folder",
         {kPlugin},
         {},
         0,
         {"ok       daTradeRule_Orvel_PartTimeAndVol.dll: a 32-bit x86 DLL exporting GetTradeRule",
          "ok       daQuoteProxy.dll: in the program folder, with all 6 functions",
          "ok       daTradeRule_Orvel_PartTimeAndVol.dll: loads as the terminal loads it",
          "ok       daStockKey.dll: loads", "ok       2330.TW: name 台積電", "verdict: ready"}},
        {"libraries-beside-the-rule",
         {kPlugin, "daStockKey.dll", "daSpreadTable.dll"},
         {},
         0,
         {"ok       daStockKey.dll: loads from the rule folder",
          "ok       daSpreadTable.dll: loads from the rule folder", "ok       daSymbolCache.dll: loads",
          "ok       2330.TW: tick table 1, 2 decimal places, 6 bands", "ok       2330.TW: name 台積電",
          "verdict: ready"}},
        {"quote-proxy-beside-the-rule",
         {kPlugin, "daQuoteProxy.dll"},
         {},
         1,
         {"missing  daQuoteProxy.dll (imported by daTradeRule_Orvel_PartTimeAndVol.dll): neither in the "
          "program "
          "folder nor a library of the system; daTradeRule_Orvel_PartTimeAndVol.dll does not load without it "
          "(the "
          "copy in the rule folder is not used",
          "verdict: not ready"}},
        {"no-library-anywhere",
         {kPlugin},
         {"daSpreadTable.dll"},
         1,
         {"missing  daSpreadTable.dll: not in the program folder, the rule folder or the system folder; "
          "without "
          "it no tick tables",
          "verdict: not ready"}},
    };
    for (const CLayout& layout : kLayouts)
    {
        SCOPED_TRACE(layout.pszName);
        const fs::path program = StandInFolder(std::string(layout.pszName) + "-program");
        const fs::path rules = NewFolder(std::string(layout.pszName) + "-rules");
        for (const char* pszFile : layout.inRules)
            fs::rename(program / pszFile, rules / pszFile);
        for (const char* pszFile : layout.removed)
            fs::remove(program / pszFile);
        const auto before = Snapshot(rules);
        const CCheck check = Check(program, {"--rule-folder", rules.string(), "--product", "2330.TW"});
        EXPECT_EQ(before, Snapshot(rules)) << "the check wrote in " << rules;
        EXPECT_EQ(layout.nExit, check.process.nExit) << check.process.strOut << check.process.strErr;
        for (const char* pszLine : layout.lines)
            EXPECT_TRUE(check.HasLine(pszLine)) << pszLine << "\n" << check.process.strOut;
    }
}

// The program folder alone, when the DLL lies in a rule folder, says where to name it; a rule folder that is
// no folder is refused.
TEST_F(InstallCheck, AProgramFolderWithoutTheDllPointsToTheRuleFolderAndABadRuleFolderIsRefused)
{
    const fs::path program = StandInFolder("program-only");
    fs::remove(program / kPlugin);
    const CCheck check = Check(program);
    EXPECT_EQ(1, check.process.nExit) << check.process.strOut;
    EXPECT_TRUE(
        check.HasLine("missing  daTradeRule_Orvel_PartTimeAndVol.dll: not in the folder; if the terminal "
                      "keeps its trade rules in a folder of their own, name it with --rule-folder"))
        << check.process.strOut;
    const fs::path absent = program.parent_path() / "no-such-rules";
    const CProcessResult refused =
        RunProcess((m_built / DA_SIM_EXECUTABLE).string(),
                   {"--check-install", program.string(), "--rule-folder", absent.string()});
    EXPECT_EQ(2, refused.nExit) << refused.strOut << refused.strErr;
    EXPECT_NE(std::string::npos, refused.strErr.find("--rule-folder " + absent.string() + ": not a folder"))
        << refused.strErr;
}
