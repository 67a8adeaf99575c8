/*
 * Reads whole files, tests beforehand that a file can be written, and splits JSON lines. The file
 * functions report failure as false plus one message that names the file and the reason.
 * CheckWritableFile goes from cheap tests of the path to a real write beside it, and removes what
 * it made. CJsonLines walks its text by a single offset, moved only past complete lines.
 */
#include "SimFiles.h"

#include "SimPlatform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace
{
std::string SystemReason(int nErrno)
{
    // An unset errno is reported as an I/O error, since strerror(0) would tell of success.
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
    // Cleared so that a failure below does not report an older call's error.
    errno = 0;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        *pError = "cannot read " + std::string(pszWhat) + " " + strPath + ": " + SystemReason(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Tests in, not text: inserting an empty file's buffer sets the failbit of text, yet an empty
    // file counts as read.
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
    const std::string strWhat = "cannot write " + std::string(pszWhat) + " " + strPath + ": ";
    std::error_code error;
    if (strPath.empty())
    {
        *pError = "cannot write " + std::string(pszWhat) + ": no file named";
        return false;
    }
    const std::filesystem::file_status status = std::filesystem::status(strPath, error);
    if (std::filesystem::is_directory(status))
    {
        *pError = strWhat + "it is a folder, not a file";
        return false;
    }
    std::string strReason;
    if (std::filesystem::exists(status))
    {
        if (!std::filesystem::is_regular_file(status))
        {
            *pError = strWhat + "it is not a regular file (a device, a pipe or a socket)";
            return false;
        }
        CSimFile existing;
        if (!existing.Open(strPath, CSimFile::kAppend, &strReason))
        {
            *pError = strWhat + strReason;
            return false;
        }
    }
    // The file is replaced by one written beside it: a byte written there and synced shows that the
    // folder takes files and the disk has room.
    const std::filesystem::path folder = std::filesystem::path(strPath).parent_path();
    const std::string strProbe = strPath + ".probe";
    CSimFile probe;
    // The first step that fails ends the chain, so strReason holds its reason.
    const bool bWritten = probe.Open(strProbe, CSimFile::kCreate, &strReason) &&
                          probe.Write("0", 1, &strReason) && probe.Sync(&strReason);
    // Noted before Close, so that only a probe this call opened is removed, and removed after
    // closing because Windows may refuse to delete an open file.
    const bool bMade = probe.IsOpen();
    probe.Close();
    if (bMade)
        std::filesystem::remove(strProbe, error);
    if (bWritten)
        return true;
    if (!folder.empty() && !std::filesystem::exists(folder, error))
        *pError = strWhat + "the folder " + folder.string() +
                  " does not exist; give a file in a folder that exists";
    else
        *pError = strWhat + "no file can be written beside it in " +
                  (folder.empty() ? "." : folder.string()) + " (" + strReason + ")";
    return false;
}

bool CJsonLines::Next(nlohmann::json* pLine)
{
    if (m_nFrom >= m_strText.size())
        return false;
    const size_t nEnd = m_strText.find('\n', m_nFrom);
    if (nEnd == std::string::npos)
    {
        // m_nFrom stays at the start of the cut line: for a text of {} and a newline, then {,
        // WholeBytes is 3.
        m_bCut = true;
        return false;
    }
    *pLine = nlohmann::json::parse(m_strText.begin() + static_cast<std::ptrdiff_t>(m_nFrom),
                                   m_strText.begin() + static_cast<std::ptrdiff_t>(nEnd), nullptr, false);
    m_nFrom = nEnd + 1;
    ++m_nLine;
    return true;
}
