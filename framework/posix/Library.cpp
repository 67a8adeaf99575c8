// Libraries bound at run time on POSIX: dlopen and dlsym.
#include "fw/Library.h"

#include <dlfcn.h>

CString FwLibraryFileName(const char* pszBaseName)
{
    return CString("lib") + pszBaseName + ".so";
}

void* FwLoadLibrary(const char* pszBaseName)
{
    // RTLD_LOCAL: the library's symbols are reached through FwFindEntryPoint only, as on Windows.
    return dlopen(FwLibraryFileName(pszBaseName).GetString(), RTLD_NOW | RTLD_LOCAL);
}

void* FwFindEntryPoint(void* hLibrary, const char* pszName)
{
    return hLibrary != nullptr ? dlsym(hLibrary, pszName) : nullptr;
}
