// Loads a dynamic library by path and finds its exports, as the terminal does with the plug-in
// (dlopen/dlsym on POSIX, LoadLibraryA/GetProcAddress on Windows; the build picks the implementation).
#pragma once

#include <string>

class CDynamicLibrary
{
public:
    explicit CDynamicLibrary(const std::string& strPath);
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    bool IsLoaded() const { return m_pHandle != nullptr; }
    const std::string& GetError() const { return m_strError; }
    void* FindExport(const char* pszName) const; // null when missing

    // Whether the library of that path is loaded in this process now (it is not loaded by asking).
    static bool IsLoadedNow(const std::string& strPath);

private:
    void* m_pHandle;
    std::string m_strError;
};
