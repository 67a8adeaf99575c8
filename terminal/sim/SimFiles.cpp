#include "SimFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace
{
std::string SystemReason(int nErrno)
{
    return std::strerror(nErrno != 0 ? nErrno : EIO);
}
} // namespace

bool ReadWholeFile(const std::string& strPath, const char* pszWhat, std::string* pText, std::string* pError)
{
    std::error_code error;
    if (std::filesystem::is_directory(strPath, error))
    {
        *pError = "cannot read " + std::string(pszWhat) + " " + strPath + ": it is a folder, not a file";
        return false;
    }
    errno = 0;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        *pError = "cannot read " + std::string(pszWhat) + " " + strPath + ": " + SystemReason(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
    {
        *pError = "cannot read " + std::string(pszWhat) + " " + strPath + ": " + SystemReason(errno);
        return false;
    }
    *pText = text.str();
    return true;
}

bool CheckWritableFile(const std::string& strPath, const char* pszWhat, std::string* pError)
{
    std::error_code error;
    if (strPath.empty() || std::filesystem::is_directory(strPath, error))
    {
        *pError = "cannot write " + std::string(pszWhat) + " " + strPath + ": it is a folder, not a file";
        return false;
    }
    // The store is written beside itself and renamed over; the same place is tried here.
    const std::string strProbe = strPath + ".probe";
    errno = 0;
    std::FILE* pFile = std::fopen(strProbe.c_str(), "wb");
    if (pFile == nullptr)
    {
        *pError = "cannot write " + std::string(pszWhat) + " " + strPath + ": " + SystemReason(errno);
        return false;
    }
    std::fclose(pFile);
    std::remove(strProbe.c_str());
    return true;
}
