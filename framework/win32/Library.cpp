// Libraries bound at run time on Windows: LoadLibraryA and GetProcAddress.
#include "fw/Library.h"

#include "fw/Platform.h"

CString FwLibraryFileName(const char* pszBaseName)
{
    return CString(pszBaseName) + ".dll";
}

void* FwLoadLibrary(const char* pszBaseName)
{
    // No error box when the library is absent: the caller reports it in its own way.
    const UINT nOldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE hModule = ::LoadLibraryA(FwLibraryFileName(pszBaseName).GetString());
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
