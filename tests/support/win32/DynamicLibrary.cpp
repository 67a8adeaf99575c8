/*
 * Ties a LoadLibraryA module to the object's lifetime; a failed load leaves a null handle and a
 * text with the path and error number.
 */
#include "support/DynamicLibrary.h"

#include "fw/Platform.h"

CDynamicLibrary::CDynamicLibrary(const std::string& strPath) : m_pHandle(::LoadLibraryA(strPath.c_str()))
{
    if (m_pHandle == nullptr)
        m_strError = "LoadLibraryA(" + strPath + ") failed with error " + std::to_string(::GetLastError());
}

CDynamicLibrary::~CDynamicLibrary()
{
    if (m_pHandle != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(m_pHandle));
}

void* CDynamicLibrary::FindExport(const char* pszName) const
{
    if (m_pHandle == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_pHandle), pszName));
}

bool CDynamicLibrary::IsLoadedNow(const std::string& strPath)
{
    // GetModuleHandleA adds no reference, so there is nothing to free here.
    return ::GetModuleHandleA(strPath.c_str()) != nullptr;
}
