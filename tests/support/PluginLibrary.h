// The built plug-in library loaded as the host loads it, by path, with its exports found by name. It stays
// loaded for the life of the process, as in the host.
#pragma once

#include <string>

class CPluginLibrary
{
public:
    explicit CPluginLibrary(const char* pszPath);
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    bool IsLoaded() const { return m_hLibrary != nullptr; }
    const std::string& Error() const { return m_strError; } // why loading failed
    void* Find(const char* pszName) const;                  // null when the library has no such export

private:
    void* m_hLibrary;
    std::string m_strError;
};
