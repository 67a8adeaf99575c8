/*
 * Loads a library by path and looks up its exports with the platform's own loader; a failed load
 * leaves a null handle and the reason as text.
 */
#include "support/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

CPluginLibrary::CPluginLibrary(const char* pszPath) : m_hLibrary(nullptr)
{
#if defined(_WIN32)
    m_hLibrary = reinterpret_cast<void*>(LoadLibraryA(pszPath));
    if (m_hLibrary == nullptr)
        m_strError = "LoadLibraryA failed with " + std::to_string(GetLastError());
#else
    m_hLibrary = dlopen(pszPath, RTLD_NOW | RTLD_LOCAL);
    if (m_hLibrary == nullptr)
    {
        // dlerror clears its message once read, so it is called once and kept.
        const char* pszError = dlerror();
        m_strError = pszError != nullptr ? pszError : "dlopen failed";
    }
#endif
}

void* CPluginLibrary::Find(const char* pszName) const
{
    // Needed before dlsym, which can take a null handle as a search of the whole process and find
    // a name outside the library.
    if (m_hLibrary == nullptr)
        return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(m_hLibrary), pszName));
#else
    return dlsym(m_hLibrary, pszName);
#endif
}
