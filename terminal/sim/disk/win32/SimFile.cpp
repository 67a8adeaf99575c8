// The host simulator's files on Windows: written and synced through the C run-time's descriptors
// (_commit is FlushFileBuffers), replaced with write-through, and the end at once that the crash points of
// the tests use.
#include "platform/SimPlatform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

bool SimReplaceFile(const std::string& strFrom, const std::string& strTo, std::string* pError)
{
    // rename() of the C run-time refuses an existing target here; write-through keeps the rename on the disk
    // when the call returns.
    if (::MoveFileExA(strFrom.c_str(), strTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        0)
        return true;
    if (pError != nullptr)
        *pError = "system error " + std::to_string(::GetLastError());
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
    m_bAppend = eMode != kCreate;
    const int nFlags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (eMode != kAppend ? _O_TRUNC : 0);
    m_nHandle = ::_open(strPath.c_str(), nFlags, _S_IREAD | _S_IWRITE);
    return m_nHandle >= 0 || SystemFailed(pError);
}

bool CSimFile::Write(const char* pData, size_t n, std::string* pError)
{
    if (m_bAppend)
    {
        // Each write at the end of the file in one step, as FILE_APPEND_DATA writes: the offset
        // 0xFFFFFFFF:0xFFFFFFFF, never over lines another handle wrote (the run-time's _O_APPEND seeks
        // first, and a write of another process may come between).
        const HANDLE hFile = reinterpret_cast<HANDLE>(::_get_osfhandle(m_nHandle));
        while (n > 0)
        {
            OVERLAPPED end = {};
            end.Offset = 0xFFFFFFFFu;
            end.OffsetHigh = 0xFFFFFFFFu;
            const DWORD nChunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
            DWORD nWritten = 0;
            if (::WriteFile(hFile, pData, nChunk, &nWritten, &end) == 0 || nWritten == 0)
            {
                if (pError != nullptr)
                    *pError = ::GetLastError() == ERROR_DISK_FULL
                                  ? std::strerror(ENOSPC)
                                  : "system error " + std::to_string(::GetLastError());
                return false;
            }
            pData += nWritten;
            n -= nWritten;
        }
        return true;
    }
    while (n > 0)
    {
        const unsigned nChunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
        const int nWritten = ::_write(m_nHandle, pData, nChunk);
        if (nWritten <= 0)
            return SystemFailed(pError);
        pData += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
    return true;
}

bool CSimFile::Sync(std::string* pError)
{
    return ::_commit(m_nHandle) == 0 || SystemFailed(pError); // FlushFileBuffers underneath
}

bool CSimFile::Truncate(std::int64_t nSize, std::string* pError)
{
    const errno_t nError = ::_chsize_s(m_nHandle, nSize);
    if (nError == 0)
        return true;
    errno = nError;
    return SystemFailed(pError);
}

void CSimFile::Close()
{
    if (m_nHandle >= 0)
        ::_close(m_nHandle);
    m_nHandle = -1;
}

bool SimSyncFolderOf(const std::string&, std::string*)
{
    return true;
}

void SimEndAtOnce()
{
    ::TerminateProcess(::GetCurrentProcess(), 137);
    ::ExitProcess(137); // not reached
}
