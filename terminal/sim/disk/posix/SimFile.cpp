// The host simulator's files on POSIX: written, synced and replaced through the system's own calls, and
// the end at once that the crash points of the tests use.
#include "platform/SimPlatform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
// A file grown past the process's size limit fails its write with the system's reason ("File too large"),
// as a full disk does, instead of ending the process by SIGXFSZ.
struct CFileLimitAsError
{
    CFileLimitAsError() { std::signal(SIGXFSZ, SIG_IGN); }
};
const CFileLimitAsError g_fileLimitAsError;
} // namespace

bool SimReplaceFile(const std::string& strFrom, const std::string& strTo, std::string* pError)
{
    if (std::rename(strFrom.c_str(), strTo.c_str()) == 0)
        return true;
    if (pError != nullptr)
        *pError = std::strerror(errno);
    return false;
}

namespace
{
bool SystemFailed(std::string* pError)
{
    if (pError != nullptr)
        *pError = std::strerror(errno != 0 ? errno : EIO);
    return false;
}
} // namespace

bool CSimFile::Open(const std::string& strPath, EMode eMode, std::string* pError)
{
    Close();
    // Appended files with O_APPEND: each write lands at the end, never over lines another descriptor wrote.
    m_bAppend = eMode != kCreate;
    const int nFlags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (eMode != kAppend ? O_TRUNC : 0) | (m_bAppend ? O_APPEND : 0);
    do
        m_nHandle = ::open(strPath.c_str(), nFlags, 0644);
    while (m_nHandle < 0 && errno == EINTR);
    return m_nHandle >= 0 || SystemFailed(pError);
}

bool CSimFile::Write(const char* pData, size_t n, std::string* pError)
{
    while (n > 0)
    {
        const ssize_t nWritten = ::write(m_nHandle, pData, n);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return SystemFailed(pError);
        pData += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
    return true;
}

bool CSimFile::Sync(std::string* pError)
{
    int nResult = 0;
    do
        nResult = ::fsync(m_nHandle);
    while (nResult != 0 && errno == EINTR);
    return nResult == 0 || SystemFailed(pError);
}

bool CSimFile::Truncate(std::int64_t nSize, std::string* pError)
{
    return ::ftruncate(m_nHandle, static_cast<off_t>(nSize)) == 0 || SystemFailed(pError);
}

void CSimFile::Close()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
}

bool SimSyncFolderOf(const std::string& strPath, std::string* pError)
{
    const size_t nSlash = strPath.rfind('/');
    const std::string strFolder = nSlash == std::string::npos ? "."
                                  : nSlash == 0               ? "/"
                                                              : strPath.substr(0, nSlash);
    const int nFolder = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder < 0)
        return SystemFailed(pError);
    int nResult = 0;
    do
        nResult = ::fsync(nFolder);
    while (nResult != 0 && errno == EINTR);
    const int nErrno = errno;
    ::close(nFolder);
    errno = nErrno;
    return nResult == 0 || SystemFailed(pError);
}

void SimEndAtOnce()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(137); // not reached
}
