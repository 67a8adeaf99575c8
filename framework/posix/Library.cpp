// Libraries bound at run time on POSIX: dlopen and dlsym.
#include "fw/Library.h"

#include <dlfcn.h>

CString FwLibraryFileName(const char* pszBaseName)
{
    return CString("lib") + pszBaseName + ".so";
}

void* FwLoadLibrary(const char* pszBaseName)
{
    // A name without a slash: the dynamic linker takes a library already loaded under it, else searches
    // the calling module's run path, LD_LIBRARY_PATH and the system's folders, never the current folder.
    // RTLD_LOCAL: the library's symbols are reached through FwFindEntryPoint only, as on Windows.
    return dlopen(FwLibraryFileName(pszBaseName).GetString(), RTLD_NOW | RTLD_LOCAL);
}

void* FwFindEntryPoint(void* hLibrary, const char* pszName)
{
    return hLibrary != nullptr ? dlsym(hLibrary, pszName) : nullptr;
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
    Dl_info info = {};
    if (dladdr(&s_cInsideModule, &info) == 0 || info.dli_fname == nullptr)
        return false;
    // RTLD_NOLOAD finds the module already loaded and RTLD_NODELETE marks it for good; the reference this
    // adds is given back at once, the mark stays.
    void* pHandle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (pHandle == nullptr)
        return false;
    dlclose(pHandle);
    s_bKept = true;
    return true;
}
