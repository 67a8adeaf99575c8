// The lock of a store on Windows: an exclusive byte-range lock (LockFileEx) far past the lock file's text,
// which is the holder's process id, so that another process can read who holds it. The system drops the
// lock when the handle closes or the process ends.
#include "platform/SimPlatform.h"

#include <string>

namespace
{
// The locked byte: far past the text, which stays readable by everyone.
const DWORD kLockedHigh = 1;
} // namespace

CSimFileLock::EResult CSimFileLock::Take(const std::string& strPath, long long* pnHolder, std::string* pError)
{
    Release();
    *pnHolder = 0;
    const HANDLE hFile = ::CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        *pError = "system error " + std::to_string(::GetLastError());
        return kFailed;
    }
    OVERLAPPED place = {};
    place.OffsetHigh = kLockedHigh;
    if (::LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place) != 0)
    {
        // The holder's process id, for the message of the one refused.
        const std::string strID = std::to_string(::GetCurrentProcessId()) + "\n";
        DWORD nWritten = 0;
        ::SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
        ::WriteFile(hFile, strID.data(), static_cast<DWORD>(strID.size()), &nWritten, nullptr);
        ::SetEndOfFile(hFile);
        m_nHandle = reinterpret_cast<std::intptr_t>(hFile);
        return kTaken;
    }
    const DWORD nError = ::GetLastError();
    if (nError != ERROR_LOCK_VIOLATION && nError != ERROR_IO_PENDING)
    {
        ::CloseHandle(hFile);
        *pError = "system error " + std::to_string(nError);
        return kFailed;
    }
    char szText[32] = {};
    DWORD nRead = 0;
    if (::ReadFile(hFile, szText, sizeof(szText) - 1, &nRead, nullptr) != 0)
    {
        long long nID = 0;
        for (DWORD i = 0; i < nRead && szText[i] >= '0' && szText[i] <= '9' && nID < 0x7fffffff; ++i)
            nID = nID * 10 + (szText[i] - '0');
        *pnHolder = nID;
    }
    ::CloseHandle(hFile);
    return kHeld;
}

void CSimFileLock::Release()
{
    if (m_nHandle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
    m_nHandle = -1;
}
