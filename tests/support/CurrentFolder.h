// The process's current folder changed for a scope: a program started meanwhile starts there, and finds no
// library in the test's own folder (Windows searches the current folder for DLLs too).
#pragma once

#include <filesystem>

class CCurrentFolder
{
public:
    explicit CCurrentFolder(const std::filesystem::path& path) : m_saved(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~CCurrentFolder() { std::filesystem::current_path(m_saved); }
    CCurrentFolder(const CCurrentFolder&) = delete;
    CCurrentFolder& operator=(const CCurrentFolder&) = delete;

private:
    std::filesystem::path m_saved;
};
