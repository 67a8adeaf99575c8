/*
 * Ties a dlopen handle to the object's lifetime: the constructor loads, FindExport looks names up,
 * and the destructor drops the reference. A failed load leaves a null handle and an error text.
 */
#include "support/DynamicLibrary.h"

#include <dlfcn.h>

CDynamicLibrary::CDynamicLibrary(const std::string& strPath)
    : m_pHandle(dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (m_pHandle == nullptr)
    {
        const char* pszError = dlerror();
        m_strError = pszError != nullptr ? pszError : "dlopen failed";
    }
}

CDynamicLibrary::~CDynamicLibrary()
{
    if (m_pHandle != nullptr)
        dlclose(m_pHandle);
}

void* CDynamicLibrary::FindExport(const char* pszName) const
{
    return m_pHandle != nullptr ? dlsym(m_pHandle, pszName) : nullptr;
}

bool CDynamicLibrary::IsLoadedNow(const std::string& strPath)
{
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, so the handle is closed again.
    void* pHandle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pHandle != nullptr)
        dlclose(pHandle);
    return pHandle != nullptr;
}
