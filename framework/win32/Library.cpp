// Libraries bound at run time on Windows: LoadLibraryExW on full paths and GetProcAddress.
#include "fw/Library.h"

#include "fw/Platform.h"

CString FwLibraryFileName(const char* pszBaseName)
{
    return CString(pszBaseName) + ".dll";
}

namespace
{
// Room for a path: Windows' long paths are not asked for, so this is more than any folder that holds the
// terminal or the plug-in.
constexpr DWORD kPathRoom = 1024;

// The length of the folder of the file path in szPath (nLength characters), its closing backslash
// included; 0 when there is none.
DWORD FolderLength(const wchar_t* szPath, DWORD nLength)
{
    if (nLength >= kPathRoom)
        return 0;
    for (DWORD i = nLength; i > 0; --i)
        if (szPath[i - 1] == L'\\' || szPath[i - 1] == L'/')
            return i;
    return 0;
}

// The module this code is linked into (the plug-in's DLL in the plug-in), found by an address inside it.
const char s_cInsideLoader = 0;
HMODULE OwnModule()
{
    HMODULE hModule = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&s_cInsideLoader), &hModule)
               ? hModule
               : nullptr;
}

// Loads the file at the full path; its own imports are looked for beside it, in the program's folder and in
// the system folder, never in the current folder or PATH. A system without the search flags (Windows 7
// before KB2533623) refuses them: the path is then loaded with the older rule that starts the imports'
// search beside the file.
HMODULE LoadAt(const wchar_t* pszPath)
{
    HMODULE hModule =
        ::LoadLibraryExW(pszPath, nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                             LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (hModule == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER)
        hModule = ::LoadLibraryExW(pszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return hModule;
}

// The library in the folder whose path (with its closing backslash) is the first nFolder characters of
// szPath, or null.
HMODULE LoadInFolder(wchar_t* szPath, DWORD nFolder, const CString& strFile)
{
    const DWORD nFile = static_cast<DWORD>(strFile.GetLength());
    if (nFolder == 0 || nFolder + nFile + 1 > kPathRoom)
        return nullptr;
    // The base names are ASCII.
    for (DWORD i = 0; i < nFile; ++i)
        szPath[nFolder + i] = static_cast<wchar_t>(static_cast<unsigned char>(strFile[static_cast<int>(i)]));
    szPath[nFolder + nFile] = L'\0';
    return LoadAt(szPath);
}
} // namespace

void* FwLoadLibrary(const char* pszBaseName)
{
    const CString strFile = FwLibraryFileName(pszBaseName);
    // A library the program has loaded already is taken as it is, wherever it came from.
    if (HMODULE hLoaded = ::GetModuleHandleA(strFile.GetString()))
        return hLoaded;
    // No error box when the library is absent: the caller reports it in its own way.
    const UINT nOldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t szPath[kPathRoom];
    // The program's folder, then this module's (the plug-in's, which may be a folder of its own), then the
    // system folder: a library of that name in the current folder or on PATH is never loaded.
    HMODULE hModule = nullptr;
    DWORD nLength = ::GetModuleFileNameW(nullptr, szPath, kPathRoom);
    hModule = LoadInFolder(szPath, FolderLength(szPath, nLength), strFile);
    const HMODULE hOwn = OwnModule();
    if (hModule == nullptr && hOwn != nullptr)
    {
        nLength = ::GetModuleFileNameW(hOwn, szPath, kPathRoom);
        hModule = LoadInFolder(szPath, FolderLength(szPath, nLength), strFile);
    }
    if (hModule == nullptr)
    {
        // The system folder comes without its closing backslash.
        nLength = ::GetSystemDirectoryW(szPath, kPathRoom - 1);
        if (nLength > 0 && nLength < kPathRoom - 1)
        {
            szPath[nLength++] = L'\\';
            hModule = LoadInFolder(szPath, nLength, strFile);
        }
    }
    ::SetErrorMode(nOldMode);
    return hModule;
}

void* FwFindEntryPoint(void* hLibrary, const char* pszName)
{
    if (hLibrary == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(hLibrary), pszName));
}

namespace
{
// An address inside this module, for the system to name the module by.
const char s_cInsideModule = 0;
bool s_bKept = false;
} // namespace

bool FwKeepModuleLoaded()
{
    if (s_bKept)
        return true;
    // The pin flag makes the module stay until the process ends, whatever FreeLibrary calls follow.
    HMODULE hModule = nullptr;
    s_bKept = ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR>(&s_cInsideModule), &hModule) != 0;
    return s_bKept;
}
