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
