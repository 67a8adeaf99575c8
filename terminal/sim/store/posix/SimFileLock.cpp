// The lock of a store on POSIX: a write lock (fcntl) over the whole lock file. The system drops it when
// the descriptor closes or the process ends, and tells another process the holder's process id.
#include "platform/SimPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CSimFileLock::EResult CSimFileLock::Take(const std::string& strPath, long long* pnHolder, std::string* pError)
{
    Release();
    *pnHolder = 0;
    int nFile = -1;
    do
        nFile = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (nFile < 0 && errno == EINTR);
    if (nFile < 0)
    {
        *pError = std::strerror(errno);
        return kFailed;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // l_start 0, l_len 0: the whole file, however long
    int nResult = 0;
    do
        nResult = ::fcntl(nFile, F_SETLK, &lock);
    while (nResult != 0 && errno == EINTR);
    if (nResult == 0)
    {
        m_nHandle = nFile;
        return kTaken;
    }
    const int nErrno = errno;
    if (nErrno != EACCES && nErrno != EAGAIN)
    {
        ::close(nFile);
        *pError = std::strerror(nErrno);
        return kFailed;
    }
    // Who holds it (none when it ended meanwhile: the process id is then unknown).
    struct flock holder = {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    if (::fcntl(nFile, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK)
        *pnHolder = holder.l_pid;
    ::close(nFile);
    return kHeld;
}

void CSimFileLock::Release()
{
    if (m_nHandle != -1)
        ::close(static_cast<int>(m_nHandle));
    m_nHandle = -1;
}
