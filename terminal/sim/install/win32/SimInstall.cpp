// What dasim tells of an installation on Windows: the plug-in's version from its version record, and the
// check of a terminal's folder (--check-install).
//
// The check reads the plug-in's DLL and the market-data libraries in the folder (PeImage: machine, imports,
// exports) without running them, then loads each in a process of its own (this program again, with a step
// of the check), so that a library which crashes or hangs while loading ends only that step. Those
// processes search the folder and the system's folder for libraries, as the terminal, whose program sits
// in the folder, finds them, and never this program's own folder. With a rule folder (the plug-in's DLL in a
// trade-rule folder of its own beside the program folder) the DLL is taken from there, what it imports is
// looked for in the program folder, and each market-data library where the plug-in looks for it: the
// program folder, the plug-in's own folder, the system folder. The calls of the libraries are the
// plug-in's own (host/MarketLibraries, host/win32/MarketCalls.cpp, compiled in), so what they find is what
// the plug-in meets. Nothing in the folder is written, no task is made and nothing is sent.
#include "install/SimInstall.h"

#include "install/PeImage.h"
#include "platform/SimPlatform.h"

#include "MarketEntryNames.h"
#include "MsvcLibraryTypes.h"
#include "fw/CodePage.h"
#include "fw/Library.h"
#include "host/MarketLibraries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr char kPluginFile[] = "daTradeRule_Orvel_PartTimeAndVol.dll";
constexpr DWORD kStepTimeoutMs = 60000;
constexpr int kExchangeNumbersTried = 256; // the exchange numbers asked for the product's exchange code
// The steps that load a DLL: the plug-in's as the terminal loads it (its imports from the program folder and
// the system's), a market-data library's as the plug-in loads it (its imports beside it first).
constexpr char kStepLoadPlugin[] = "load:";
constexpr char kStepLoadLibrary[] = "load-beside:";

// The words that start a line of the check, and the ones that make it fail.
constexpr char kOk[] = "ok";
constexpr char kFound[] = "found";
constexpr char kMissing[] = "missing";
constexpr char kFail[] = "FAIL";
constexpr char kNote[] = "note";

void PrintLine(const char* pszWord, const std::string& strText)
{
    std::printf("%-8s %s\n", pszWord, strText.c_str());
    std::fflush(stdout);
}

bool IsProblemLine(const std::string& strLine)
{
    return strLine.rfind(kFail, 0) == 0 || strLine.rfind(kMissing, 0) == 0;
}

std::string Lower(std::string str)
{
    for (char& c : str)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return str;
}

// The system's text for an error, in the user's language, as UTF-8 like every line dasim prints.
std::string SystemMessage(DWORD nError)
{
    wchar_t szText[512] = {};
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     nError, 0, szText, sizeof(szText) / sizeof(szText[0]), nullptr);
    std::string strText(static_cast<std::size_t>(n) * 4 + 1, '\0');
    const int nBytes = n == 0 ? 0
                              : ::WideCharToMultiByte(CP_UTF8, 0, szText, static_cast<int>(n), strText.data(),
                                                      static_cast<int>(strText.size()), nullptr, nullptr);
    strText.resize(nBytes > 0 ? static_cast<std::size_t>(nBytes) : 0);
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r' || strText.back() == ' ' ||
                                strText.back() == '.'))
        strText.pop_back();
    return (strText.empty() ? "system error" : strText) + " (error " + std::to_string(nError) + ")";
}

// The version record's FileVersion text of a file, or empty.
std::string VersionRecordText(const std::string& strPath)
{
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeA(strPath.c_str(), &nHandle);
    if (nSize == 0)
        return std::string();
    std::vector<char> info(nSize);
    if (!::GetFileVersionInfoA(strPath.c_str(), 0, nSize, info.data()))
        return std::string();
    struct CTranslation
    {
        WORD nLanguage;
        WORD nCodePage;
    }* pTranslation = nullptr;
    UINT nLength = 0;
    if (::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslation),
                         &nLength) &&
        nLength >= sizeof(CTranslation))
    {
        char szKey[64];
        std::snprintf(szKey, sizeof(szKey), "\\StringFileInfo\\%04x%04x\\FileVersion",
                      pTranslation->nLanguage, pTranslation->nCodePage);
        char* pszVersion = nullptr;
        if (::VerQueryValueA(info.data(), szKey, reinterpret_cast<void**>(&pszVersion), &nLength) &&
            nLength > 0)
            return std::string(pszVersion);
    }
    VS_FIXEDFILEINFO* pFixed = nullptr;
    if (!::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&pFixed), &nLength) ||
        pFixed == nullptr)
        return std::string();
    return std::to_string(HIWORD(pFixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(pFixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(pFixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(pFixed->dwFileVersionLS));
}

// One argument of a command line as the C run-time reads it back: quoted, with the backslashes before a
// quote doubled.
std::string QuoteArgument(const std::string& strArgument)
{
    std::string strQuoted = "\"";
    std::size_t nBackslashes = 0;
    for (char c : strArgument)
    {
        if (c == '\\')
        {
            ++nBackslashes;
            continue;
        }
        strQuoted.append(c == '"' ? nBackslashes * 2 + 1 : nBackslashes, '\\');
        nBackslashes = 0;
        strQuoted.push_back(c);
    }
    strQuoted.append(nBackslashes * 2, '\\');
    return strQuoted + "\"";
}

struct CStepResult
{
    bool bStarted = false;
    bool bTimedOut = false;
    DWORD nExit = 0;
    std::vector<std::string> lines;
};

// Runs one step of the check in a new process of this program and collects what it printed.
CStepResult RunStep(const CInstallCheckOptions& options, const std::string& strStep)
{
    CStepResult result;
    char szProgram[MAX_PATH];
    const DWORD nProgram = ::GetModuleFileNameA(nullptr, szProgram, MAX_PATH);
    if (nProgram == 0 || nProgram >= MAX_PATH)
        return result;
    std::string strCommand = QuoteArgument(szProgram) + " --check-install " +
                             QuoteArgument(options.strFolder) + " --check-install-step " +
                             QuoteArgument(strStep);
    if (!options.strRuleFolder.empty())
        strCommand += " --rule-folder " + QuoteArgument(options.strRuleFolder);
    if (!options.strProduct.empty())
        strCommand += " --product " + QuoteArgument(options.strProduct);

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (!::CreatePipe(&hRead, &hWrite, &inherit, 0))
        return result;
    ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = hWrite;
    startup.hStdError = hWrite;
    PROCESS_INFORMATION process = {};
    std::vector<char> command(strCommand.begin(), strCommand.end());
    command.push_back('\0');
    result.bStarted = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                       nullptr, nullptr, &startup, &process) != 0;
    ::CloseHandle(hWrite);
    if (!result.bStarted)
    {
        ::CloseHandle(hRead);
        return result;
    }
    std::string strOut;
    const DWORD nStart = ::GetTickCount();
    for (;;)
    {
        DWORD nAvailable = 0;
        while (::PeekNamedPipe(hRead, nullptr, 0, nullptr, &nAvailable, nullptr) && nAvailable > 0)
        {
            char aBuffer[4096];
            DWORD nRead = 0;
            if (!::ReadFile(hRead, aBuffer, sizeof(aBuffer), &nRead, nullptr) || nRead == 0)
                break;
            strOut.append(aBuffer, nRead);
        }
        if (::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0)
        {
            DWORD nRead = 0;
            char aBuffer[4096];
            while (::PeekNamedPipe(hRead, nullptr, 0, nullptr, &nAvailable, nullptr) && nAvailable > 0 &&
                   ::ReadFile(hRead, aBuffer, sizeof(aBuffer), &nRead, nullptr) && nRead > 0)
                strOut.append(aBuffer, nRead);
            break;
        }
        if (::GetTickCount() - nStart > kStepTimeoutMs)
        {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            result.bTimedOut = true;
            break;
        }
    }
    ::GetExitCodeProcess(process.hProcess, &result.nExit);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(hRead);
    std::size_t nFrom = 0;
    while (nFrom < strOut.size())
    {
        std::size_t nEnd = strOut.find('\n', nFrom);
        if (nEnd == std::string::npos)
            nEnd = strOut.size();
        std::string strLine = strOut.substr(nFrom, nEnd - nFrom);
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        if (!strLine.empty())
            result.lines.push_back(strLine);
        nFrom = nEnd + 1;
    }
    return result;
}

// The effect of a missing market-data library on the plug-in, for its line.
const char* WithoutLibrary(const std::string& strLibrary)
{
    if (strLibrary == kSymbolDirectoryLibrary)
        return "quotes are not priced: an order at a limit price is sliced at that price, an order chasing "
               "the "
               "price becomes an error order";
    if (strLibrary == kSpreadTableLibrary)
        return "no tick tables: a quote's price keeps all the symbol's decimal places";
    if (strLibrary == kStockKeyLibrary)
        return "no product names: the task list shows (2330) for 台積電(2330)";
    return "";
}

class CInstallCheck
{
public:
    explicit CInstallCheck(const CInstallCheckOptions& options) : m_options(options) {}

    int Run()
    {
        if (HasRuleFolder())
            std::printf("dasim: checking %s as the terminal's program folder and %s as its trade-rule folder "
                        "(read only: nothing in them is written, no task is made)\n",
                        m_options.strFolder.c_str(), m_options.strRuleFolder.c_str());
        else
            std::printf(
                "dasim: checking %s as the terminal's folder (read only: nothing in it is written, no task "
                "is made)\n",
                m_options.strFolder.c_str());
        CheckPlugin();
        std::vector<std::string> libraries;
        for (const CMarketEntryName& name : kMarketEntryNames)
            if (std::find(libraries.begin(), libraries.end(), name.m_pszLibrary) == libraries.end())
                libraries.push_back(name.m_pszLibrary);
        bool bAllUsable = true;
        for (const std::string& strLibrary : libraries)
            bAllUsable = CheckMarketLibrary(strLibrary) && bAllUsable;
        if (bAllUsable)
            RelayStep("calls", "the calls of the market-data libraries");
        else
            PrintLine(kNote,
                      "the market-data libraries were not called: not all of them load with every entry "
                      "point");
        if (m_nProblems == 0)
        {
            std::printf(
                "verdict: ready: the plug-in's DLL, what it imports and every market-data entry point are "
                "in %s%s%s\n",
                m_options.strFolder.c_str(), HasRuleFolder() ? " and " : "", m_options.strRuleFolder.c_str());
            return 0;
        }
        std::printf("verdict: not ready: %d problem%s (the lines marked %s or %s)\n", m_nProblems,
                    m_nProblems == 1 ? "" : "s", kMissing, kFail);
        return 1;
    }

private:
    void Problem(const char* pszWord, const std::string& strText)
    {
        PrintLine(pszWord, strText);
        ++m_nProblems;
    }

    bool HasRuleFolder() const { return !m_options.strRuleFolder.empty(); }

    // A folder the check looks in, as its lines name it.
    struct CFolder
    {
        fs::path path;
        std::string strName;
    };

    CFolder ProgramFolder() const
    {
        return {m_options.strFolder, HasRuleFolder() ? "the program folder" : "the folder"};
    }

    CFolder PluginFolder() const
    {
        return HasRuleFolder() ? CFolder{m_options.strRuleFolder, "the rule folder"} : ProgramFolder();
    }

    // The system's folder, where the plug-in looks for a market-data library last.
    static CFolder SystemFolder()
    {
        char szFolder[MAX_PATH] = {};
        const UINT nLength = ::GetSystemDirectoryA(szFolder, MAX_PATH);
        return {nLength > 0 && nLength < MAX_PATH ? fs::path(szFolder) : fs::path(), "the system folder"};
    }

    // The first of the folders that holds the file, or null.
    static const CFolder* FindIn(const std::vector<CFolder>& folders, const std::string& strFile)
    {
        std::error_code error;
        for (const CFolder& folder : folders)
            if (!folder.path.empty() && fs::is_regular_file(folder.path / strFile, error))
                return &folder;
        return nullptr;
    }

    // Reads a DLL; false (with its line) when it is no 32-bit DLL.
    bool ReadDll(const fs::path& path, const std::string& strRole, CPeImage* pImage)
    {
        const std::string strFile = path.filename().string();
        std::string strWhy;
        if (!ReadPeFile(path.string(), pImage, &strWhy))
        {
            Problem(kFail, strFile + strRole + ": " + strWhy);
            return false;
        }
        if (pImage->nMachine != CPeImage::kMachineI386)
        {
            Problem(kFail, strFile + strRole + ": a " + PeMachineName(pImage->nMachine) +
                               " file; the terminal is a 32-bit program and loads only 32-bit x86 DLLs");
            return false;
        }
        if (!pImage->bDll)
        {
            Problem(kFail, strFile + strRole + ": a program, not a DLL");
            return false;
        }
        return true;
    }

    // The libraries a DLL imports, each in one of the folders Windows searches for it (folders) or the
    // system's, with every function asked of it; those in a folder are followed in turn.
    void CheckImports(const CPeImage& image, const std::string& strImporter,
                      const std::vector<CFolder>& folders)
    {
        std::vector<std::string> systemLibraries;
        std::size_t nSystemFunctions = 0;
        for (const CPeImport& import : image.imports)
        {
            const std::size_t nAsked = import.names.size() + import.ordinals.size();
            std::vector<std::string> lacking;
            if (const CFolder* pFolder = FindIn(folders, import.strLibrary))
            {
                CPeImage library;
                if (!ReadDll(pFolder->path / import.strLibrary, " (imported by " + strImporter + ")",
                             &library))
                    continue;
                for (const std::string& strName : import.names)
                    if (!library.Exports(strName))
                        lacking.push_back(strName);
                for (std::uint32_t nOrdinal : import.ordinals)
                    if (!library.ExportsOrdinal(nOrdinal))
                        lacking.push_back("ordinal " + std::to_string(nOrdinal));
                ReportLacking(import.strLibrary, "in " + pFolder->strName, strImporter, nAsked, lacking);
                if (m_followed.insert(Lower(import.strLibrary)).second)
                    CheckImports(library, import.strLibrary, {*pFolder, ProgramFolder()});
                continue;
            }
            // Not in the folder: the system's folder is where the terminal finds it.
            HMODULE hLibrary =
                ::LoadLibraryExA(import.strLibrary.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (hLibrary == nullptr)
            {
                std::string strWhy;
                std::error_code error;
                if (HasRuleFolder() && fs::is_regular_file(PluginFolder().path / import.strLibrary, error))
                    strWhy = " (the copy in the rule folder is not used: Windows looks for the libraries a "
                             "DLL the terminal loads imports in the terminal's program folder)";
                Problem(kMissing, import.strLibrary + " (imported by " + strImporter + "): neither in " +
                                      folders.front().strName + " nor a library of the system; " +
                                      strImporter + " does not load without it" + strWhy);
                continue;
            }
            for (const std::string& strName : import.names)
                if (::GetProcAddress(hLibrary, strName.c_str()) == nullptr)
                    lacking.push_back(strName);
            for (std::uint32_t nOrdinal : import.ordinals)
                if (::GetProcAddress(hLibrary, MAKEINTRESOURCEA(nOrdinal)) == nullptr)
                    lacking.push_back("ordinal " + std::to_string(nOrdinal));
            ::FreeLibrary(hLibrary);
            if (!lacking.empty())
                ReportLacking(import.strLibrary, "the system's", strImporter, nAsked, lacking);
            else
            {
                systemLibraries.push_back(import.strLibrary);
                nSystemFunctions += nAsked;
            }
        }
        if (!systemLibraries.empty())
        {
            std::string strNames;
            for (const std::string& strName : systemLibraries)
                strNames += (strNames.empty() ? "" : ", ") + strName;
            PrintLine(kOk, strNames + ": the system's, with all " + std::to_string(nSystemFunctions) +
                               " functions " + strImporter + " imports from " +
                               (systemLibraries.size() == 1 ? "it" : "them"));
        }
    }

    void ReportLacking(const std::string& strLibrary, const std::string& strWhere,
                       const std::string& strImporter, std::size_t nAsked,
                       const std::vector<std::string>& lacking)
    {
        if (lacking.empty())
        {
            PrintLine(kOk, strLibrary + ": " + strWhere + ", with all " + std::to_string(nAsked) +
                               " functions " + strImporter + " imports from it");
            return;
        }
        std::string strNames;
        for (std::size_t i = 0; i < lacking.size() && i < 4; ++i)
            strNames += (i == 0 ? "" : ", ") + lacking[i];
        if (lacking.size() > 4)
            strNames += " and " + std::to_string(lacking.size() - 4) + " more";
        Problem(kFail, strLibrary + " (" + strWhere + ") lacks " + std::to_string(lacking.size()) +
                           " of the " + std::to_string(nAsked) + " functions " + strImporter +
                           " imports from it: " + strNames + "; " + strImporter + " does not load");
    }

    // Loads a DLL in a step of its own (strStep: how), false (with its line) when it does not load.
    bool CheckLoads(const fs::path& path, const char* pszStep, const std::string& strWhat)
    {
        const std::string strFile = path.filename().string();
        const CStepResult result = RunStep(m_options, pszStep + path.string());
        std::string strSaid;
        for (const std::string& strLine : result.lines)
            strSaid += (strSaid.empty() ? "" : "; ") + strLine;
        if (!result.bStarted)
            Problem(kFail, strFile + ": the check could not start a process to load it");
        else if (result.bTimedOut)
            Problem(kFail, strFile + ": did not finish loading within " +
                               std::to_string(kStepTimeoutMs / 1000) + " seconds");
        else if (result.nExit >= 0xC0000000)
        {
            char szCode[16];
            std::snprintf(szCode, sizeof(szCode), "0x%08lX", static_cast<unsigned long>(result.nExit));
            Problem(kFail, strFile + ": crashed while loading (exception " + szCode + ")");
        }
        else if (result.nExit != 0)
            Problem(kFail, strFile + ": " + (strSaid.empty() ? std::string("does not load") : strSaid));
        else
        {
            PrintLine(kOk, strFile + ": " + strWhat);
            return true;
        }
        return false;
    }

    void CheckPlugin()
    {
        const CFolder folder = PluginFolder();
        const fs::path path = folder.path / kPluginFile;
        std::error_code error;
        if (!fs::exists(path, error))
        {
            Problem(kMissing, std::string(kPluginFile) + ": not in " + folder.strName +
                                  (HasRuleFolder() ? ""
                                                   : "; if the terminal keeps its trade rules in a folder of "
                                                     "their own, name it with --rule-folder"));
            return;
        }
        CPeImage image;
        if (!ReadDll(path, "", &image))
            return;
        bool bPlugin = true;
        for (const char* pszExport : {"GetTradeRule", "ReceiveMsg"})
        {
            if (image.Exports(pszExport))
                continue;
            Problem(kFail,
                    std::string(kPluginFile) + ": exports no " + pszExport + ": not a trade-rule plug-in");
            bPlugin = false;
        }
        if (bPlugin)
        {
            const std::string strVersion = VersionRecordText(path.string());
            PrintLine(kOk, std::string(kPluginFile) +
                               ": a 32-bit x86 DLL exporting GetTradeRule and ReceiveMsg, " +
                               (strVersion.empty() ? "without a version record" : "version " + strVersion));
        }
        // The terminal's loader looks for what the DLL imports in the program's folder, not beside the DLL.
        CheckImports(image, kPluginFile, {ProgramFolder()});
        CheckLoads(path, kStepLoadPlugin, "loads as the terminal loads it");
    }

    // One of the C++ market-data libraries: in the folder, each entry point the plug-in binds exported,
    // what it imports, and that it loads. True when the plug-in can use all of it.
    bool CheckMarketLibrary(const std::string& strLibrary)
    {
        const std::string strFile = FwLibraryFileName(strLibrary.c_str()).GetString();
        CPeImage image;
        bool bRead = false;
        const std::vector<CFolder> searched = MarketLibraryFolders();
        const CFolder* pFolder = FindIn(searched, strFile);
        if (pFolder == nullptr)
        {
            Problem(kMissing,
                    strFile + ": not in " +
                        (HasRuleFolder() ? "the program folder, the rule folder or the system folder"
                                         : "the folder") +
                        "; without it " + WithoutLibrary(strLibrary) +
                        " (the plug-in logs \"market data library " + strFile +
                        " not found for\" and the entry point, once for each)");
            NoteUnsearchedCopies(strFile);
        }
        else
            bRead = ReadDll(pFolder->path / strFile, "", &image);
        bool bAllFound = bRead;
        for (const CMarketEntryName& name : kMarketEntryNames)
        {
            if (strLibrary != name.m_pszLibrary)
                continue;
            const std::string strEntry = strFile + " " + name.m_pszName;
            if (!bRead)
                PrintLine(kMissing, strEntry);
            else if (image.Exports(name.m_pszName))
                PrintLine(kFound, strEntry);
            else
            {
                Problem(kMissing, strEntry + " (the plug-in logs \"market data library " + strFile +
                                      " has no entry point " + name.m_pszName + "\")");
                bAllFound = false;
            }
        }
        if (!bRead)
            return false;
        // A library the plug-in loads has its own imports looked for beside it, then in the program folder.
        CheckImports(image, strFile, {*pFolder, ProgramFolder()});
        return CheckLoads(pFolder->path / strFile, kStepLoadLibrary,
                          pFolder == &searched.front() ? std::string("loads")
                                                       : "loads from " + pFolder->strName) &&
               bAllFound;
    }

    // Where the plug-in loads a market-data library from, in its order (framework/win32/Library.cpp).
    std::vector<CFolder> MarketLibraryFolders() const
    {
        std::vector<CFolder> folders = {ProgramFolder()};
        if (HasRuleFolder())
            folders.push_back(PluginFolder());
        folders.push_back(SystemFolder());
        return folders;
    }

    // Copies of a library missing from the folder that lie where Windows' usual search would have found
    // them but the plug-in does not look: the current folder and the folders on PATH. The plug-in loads
    // the market-data libraries only from the terminal's program folder, its own folder and the system
    // folder, so that a library planted elsewhere never runs inside the terminal.
    void NoteUnsearchedCopies(const std::string& strFile)
    {
        std::vector<std::pair<fs::path, const char*>> places;
        std::error_code error;
        places.emplace_back(fs::current_path(error), "the current folder");
        const char* pszPath = std::getenv("PATH");
        for (std::string strRest = pszPath != nullptr ? pszPath : ""; !strRest.empty();)
        {
            const std::size_t nEnd = strRest.find(';');
            const std::string strFolder = strRest.substr(0, nEnd);
            strRest = nEnd == std::string::npos ? std::string() : strRest.substr(nEnd + 1);
            if (!strFolder.empty())
                places.emplace_back(fs::path(strFolder), "a folder on PATH");
        }
        std::set<std::string> noted;
        for (const auto& [folder, pszPlace] : places)
        {
            const fs::path file = folder / strFile;
            const std::string strKey = Lower(fs::absolute(file, error).lexically_normal().string());
            if (!fs::is_regular_file(file, error) || !noted.insert(strKey).second)
                continue;
            PrintLine(kNote, strFile + ": a copy in " + folder.string() + " (" + pszPlace +
                                 ") is not used: the plug-in loads the market-data libraries only from the "
                                 "terminal's program folder, its own folder and the system folder");
        }
    }

    // Relays the lines of a step that reports findings itself.
    void RelayStep(const std::string& strStep, const char* pszWhat)
    {
        const CStepResult result = RunStep(m_options, strStep);
        for (const std::string& strLine : result.lines)
        {
            std::printf("%s\n", strLine.c_str());
            m_nProblems += IsProblemLine(strLine) ? 1 : 0;
        }
        if (!result.bStarted || result.bTimedOut || result.nExit >= 0xC0000000)
        {
            char szCode[16];
            std::snprintf(szCode, sizeof(szCode), "0x%08lX", static_cast<unsigned long>(result.nExit));
            Problem(kFail, std::string(pszWhat) +
                               (!result.bStarted   ? ": could not be started"
                                : result.bTimedOut ? ": did not end within a minute"
                                                   : std::string(": crashed (exception ") + szCode + ")"));
        }
    }

    const CInstallCheckOptions& m_options;
    int m_nProblems = 0;
    std::set<std::string> m_followed; // libraries of the folder whose imports were checked
};

// ---- the steps, each in a process of its own ----

LONG WINAPI EndStepOnCrash(EXCEPTION_POINTERS* pException)
{
    ::TerminateProcess(::GetCurrentProcess(), pException->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Libraries are searched in the folder and the system's folder only, as the terminal's program in the
// folder finds them; false when this system cannot restrict the search.
bool SearchFolderOnly(const std::string& strFolder)
{
    typedef BOOL(WINAPI * SetDefaultFn)(DWORD);
    typedef void*(WINAPI * AddDirectoryFn)(const wchar_t*);
    HMODULE hKernel = ::GetModuleHandleA("kernel32.dll");
    auto pfnSetDefault = reinterpret_cast<SetDefaultFn>(
        reinterpret_cast<void*>(::GetProcAddress(hKernel, "SetDefaultDllDirectories")));
    auto pfnAddDirectory = reinterpret_cast<AddDirectoryFn>(
        reinterpret_cast<void*>(::GetProcAddress(hKernel, "AddDllDirectory")));
    if (pfnSetDefault == nullptr || pfnAddDirectory == nullptr)
        return false;
    const std::wstring strWide = fs::absolute(fs::path(strFolder)).wstring();
    return pfnAddDirectory(strWide.c_str()) != nullptr &&
           pfnSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS) != 0;
}

int StepLoad(const std::string& strPath, bool bBeside)
{
    HMODULE hLibrary =
        bBeside ? ::LoadLibraryExA(strPath.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
                : ::LoadLibraryA(strPath.c_str());
    if (hLibrary == nullptr)
    {
        const DWORD nError = ::GetLastError();
        // The loader's answers when the library's own start-up code failed or raised an exception.
        const bool bStartUp = nError == ERROR_DLL_INIT_FAILED || nError == ERROR_NOACCESS;
        std::printf("does not load: %s%s\n", SystemMessage(nError).c_str(),
                    bStartUp ? ": its start-up failed or crashed" : "");
        return 1;
    }
    ::FreeLibrary(hLibrary);
    return 0;
}

typedef void*(MSVC_THISCALL* SymbolConstructFn)(void* pThis);

int StepCalls(const CInstallCheckOptions& options)
{
    // The folders' libraries loaded first, by their paths, as the terminal whose program sits in the folder
    // has them (the program folder's first, then the rule folder's): the plug-in's binding takes a library
    // already loaded (this program's own folder, where the plug-in would look first, holds the simulator's
    // stand-ins).
    const std::string& strProduct = options.strProduct;
    for (const CMarketEntryName& name : kMarketEntryNames)
    {
        const std::string strFile = FwLibraryFileName(name.m_pszLibrary).GetString();
        for (const std::string& strFolder : {options.strFolder, options.strRuleFolder})
            if (!strFolder.empty() &&
                ::LoadLibraryExA((fs::path(strFolder) / strFile).string().c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) !=
                    nullptr)
                break;
    }
    std::vector<std::string> logged;
    const auto writeLine = [&logged](const CString& strLine) { logged.push_back(strLine.GetString()); };
    const CMarketLog log(writeLine);
    int nProblems = 0;
    const auto problem = [&nProblems](const std::string& strText)
    {
        PrintLine(kFail, strText);
        ++nProblems;
    };
    const std::string strRoom = std::to_string(kSymbolRoom);

    // The symbol's room, as the plug-in makes every symbol before the directory fills it.
    auto pfnConstruct =
        reinterpret_cast<SymbolConstructFn>(GetMarketBinder().Find(MARKET_SYMBOL_CONSTRUCT, log));
    if (pfnConstruct != nullptr)
    {
        CLibraryObjectRoom<kSymbolRoom> room;
        pfnConstruct(room.Get());
        if (room.IsGuardIntact())
            PrintLine(kOk,
                      "CSymbol: its constructor stays within the " + strRoom + " bytes the plug-in reserves");
        else
            problem(
                "CSymbol: its constructor writes beyond the " + strRoom +
                " bytes the plug-in reserves (host/MarketData.h): the plug-in then does not use the symbol "
                "directory");
    }
    if (strProduct.empty())
    {
        PrintLine(kNote,
                  "without --product no product was looked up (symbol, tick table, exchange code, name)");
        return nProblems == 0 ? 0 : 1;
    }

    const CString strID(strProduct.c_str());
    CMarketSymbol symbol;
    const std::size_t nLoggedBefore = logged.size();
    if (MarketFindSymbol(strID, &symbol, log))
    {
        PrintLine(kOk, strProduct + ": in the symbol directory: symbol type " +
                           std::to_string(symbol.m_nSymbType) + ", " + std::to_string(symbol.m_nDP) +
                           " decimal places, spread type " + std::to_string(symbol.m_nSpreadType));
        SpreadInfo info;
        if (symbol.m_nSymbType == 0 || symbol.m_nSpreadType == 0)
            PrintLine(kNote, strProduct + ": priced without a tick table (symbol type or spread type 0)");
        else if (MarketGetSpreadInfo(static_cast<std::int16_t>(symbol.m_nSpreadType), &info, log))
        {
            int nBands = 0;
            while (nBands < 16 && (nBands == 0 || info.m_aBands[nBands - 1].m_nUpper != 2147483647))
                ++nBands;
            PrintLine(kOk, strProduct + ": tick table " + std::to_string(symbol.m_nSpreadType) + ", " +
                               std::to_string(info.m_nDecimals) + " decimal places, " +
                               (info.m_nFixedTick != 0 ? "one tick of " + std::to_string(info.m_nFixedTick)
                                                       : std::to_string(nBands) + " bands"));
        }
        else
            problem(strProduct + ": the spread table has no table " + std::to_string(symbol.m_nSpreadType) +
                    " (Spread::GetInfo): its prices get no tick table");
    }
    else if (logged.size() == nLoggedBefore)
        problem(strProduct +
                ": not in the symbol directory (CDirectory::FindSymbol): its quotes are not priced");
    else
        problem(strProduct + ": " + logged.back());

    const std::size_t nDot = strProduct.rfind('.');
    if (nDot != std::string::npos && nDot + 1 < strProduct.size())
    {
        const std::string strExchange = strProduct.substr(nDot + 1);
        int nFound = -1;
        for (int n = 0; n < kExchangeNumbersTried && nFound < 0; ++n)
        {
            CString strCode;
            if (MarketFindExchangeCode(n, strCode, log) == 0 && strExchange == strCode.GetString())
                nFound = n;
        }
        if (nFound >= 0)
            PrintLine(kOk, strProduct + ": quotes of exchange number " + std::to_string(nFound) +
                               " have the code " + strExchange + " (CDirectory::FindExchangeCode)");
        else
            problem(strProduct + ": no exchange number from 0 to " +
                    std::to_string(kExchangeNumbersTried - 1) + " has the code " + strExchange +
                    " (CDirectory::FindExchangeCode): its quotes are not priced");
    }

    CString strName;
    const std::size_t nLoggedBeforeName = logged.size();
    MarketGetProductName(strID, strName, log);
    if (logged.size() != nLoggedBeforeName)
        problem(strProduct + ": " + logged.back());
    else if (strName.IsEmpty())
        PrintLine(kNote, strProduct +
                             ": the stock key gives no name (CStaticKey::GetName); the task list shows the "
                             "product's code alone");
    else
        PrintLine(kOk, strProduct + ": name " + FwCp950ToUtf8(strName.GetString()) +
                           " (CStaticKey stays within the " + std::to_string(kStaticKeyRoom) +
                           " bytes the plug-in reserves)");
    return nProblems == 0 ? 0 : 1;
}

int RunStepHere(const CInstallCheckOptions& options)
{
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(&EndStepOnCrash);
    if (!SearchFolderOnly(options.strFolder))
    {
        std::printf("this system cannot limit the search for libraries to the folder\n");
        return 1;
    }
    for (const char* pszStep : {kStepLoadPlugin, kStepLoadLibrary})
        if (options.strStep.rfind(pszStep, 0) == 0)
            return StepLoad(options.strStep.substr(std::strlen(pszStep)), pszStep == kStepLoadLibrary);
    if (options.strStep == "calls")
        return StepCalls(options);
    std::printf("unknown step %s\n", options.strStep.c_str());
    return 2;
}
} // namespace

std::string SimPluginVersionText(const std::string& strPath)
{
    if (::GetFileAttributesA(strPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::SearchPathA(nullptr, strPath.c_str(), nullptr, 0, nullptr, nullptr) == 0)
        return "not found";
    const std::string strVersion = VersionRecordText(strPath);
    return strVersion.empty() ? "without a version record" : strVersion + " (its version record)";
}

int SimCheckInstall(const CInstallCheckOptions& options)
{
    if (!options.strStep.empty())
        return RunStepHere(options);
    std::error_code error;
    if (!fs::is_directory(options.strFolder, error))
    {
        std::fprintf(stderr, "dasim: --check-install %s: not a folder; give the terminal's folder\n",
                     options.strFolder.c_str());
        return 2;
    }
    CInstallCheckOptions checked = options;
    if (!checked.strRuleFolder.empty())
    {
        if (!fs::is_directory(checked.strRuleFolder, error))
        {
            std::fprintf(
                stderr,
                "dasim: --rule-folder %s: not a folder; give the folder the terminal keeps its trade "
                "rules in\n",
                checked.strRuleFolder.c_str());
            return 2;
        }
        // The program folder named twice is the layout of one folder.
        if (fs::equivalent(checked.strRuleFolder, checked.strFolder, error))
            checked.strRuleFolder.clear();
    }
    return CInstallCheck(checked).Run();
}
