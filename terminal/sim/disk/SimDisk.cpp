/*
 * Sends file calls to whichever disk is current: a process-wide pointer starts at the system's
 * disk, and SimUseDisk moves it. The system's disk keeps its open files in a table and hands out
 * their indexes as file numbers, while calls by path need no open file. CDiskFile holds one such
 * number together with the disk that gave it, and goes back to that same disk until it is closed.
 * Its Write, Sync and Truncate need a successful Open first.
 */
#include "disk/SimDisk.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

namespace
{
// errno may still be 0 when a stream fails, and its text would then read as success, so EIO is
// reported instead.
std::string SystemReason(int nErrno)
{
    return std::strerror(nErrno != 0 ? nErrno : EIO);
}

// The platform's own file calls.
class CSystemDisk : public ISimDisk
{
public:
    int Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError) override
    {
        // Opened before a slot is sought, so a failed open leaves the table as it was. Closed
        // slots are used again: with 0, 1 and 2 open and then 1 closed, the next file gets 1.
        auto pFile = std::make_unique<CSimFile>();
        if (!pFile->Open(strPath, eMode, pError))
            return -1;
        for (size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i] == nullptr)
            {
                m_files[i] = std::move(pFile);
                return static_cast<int>(i);
            }
        m_files.push_back(std::move(pFile));
        return static_cast<int>(m_files.size() - 1);
    }
    bool Write(int nFile, const char* pData, size_t n, std::string* pError) override
    {
        return m_files[static_cast<size_t>(nFile)]->Write(pData, n, pError);
    }
    bool Sync(int nFile, std::string* pError) override
    {
        return m_files[static_cast<size_t>(nFile)]->Sync(pError);
    }
    bool Truncate(int nFile, std::int64_t nSize, std::string* pError) override
    {
        return m_files[static_cast<size_t>(nFile)]->Truncate(nSize, pError);
    }
    // Leaves a null in the slot instead of erasing it, since erasing would shift the numbers of
    // files still open.
    void Close(int nFile) override { m_files[static_cast<size_t>(nFile)].reset(); }
    bool Replace(const std::string& strFrom, const std::string& strTo, std::string* pError) override
    {
        return SimReplaceFile(strFrom, strTo, pError);
    }
    bool SyncFolderOf(const std::string& strPath, std::string* pError) override
    {
        return SimSyncFolderOf(strPath, pError);
    }
    void Remove(const std::string& strPath) override
    {
        std::error_code error;
        std::filesystem::remove(strPath, error);
    }
    EKind KindOf(const std::string& strPath, std::int64_t* pnSize) override
    {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(strPath, error);
        // exists() is also false when the status could not be found out (type none), so such a
        // path counts as kNone too. Links are followed: one to a missing file is kNone.
        if (!std::filesystem::exists(status))
            return kNone;
        if (std::filesystem::is_directory(status))
            return kFolder;
        if (!std::filesystem::is_regular_file(status))
            return kOther;
        if (pnSize != nullptr)
        {
            const std::uintmax_t nSize = std::filesystem::file_size(strPath, error);
            *pnSize = error ? 0 : static_cast<std::int64_t>(nSize);
        }
        return kFile;
    }
    bool Read(const std::string& strPath, std::string* pText, std::string* pError) override
    {
        // Cleared so that the number of an older failure is not reported as this one's.
        errno = 0;
        std::ifstream in(strPath, std::ios::binary);
        if (!in)
        {
            *pError = SystemReason(errno);
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad())
        {
            *pError = SystemReason(errno);
            return false;
        }
        *pText = text.str();
        return true;
    }

private:
    std::vector<std::unique_ptr<CSimFile>> m_files; // by number; null: closed
};

CSystemDisk g_systemDisk;
ISimDisk* g_pDisk = &g_systemDisk;
} // namespace

ISimDisk& SimDisk()
{
    return *g_pDisk;
}

void SimUseDisk(ISimDisk* pDisk)
{
    g_pDisk = pDisk != nullptr ? pDisk : &g_systemDisk;
}

bool CDiskFile::Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError)
{
    Close();
    m_pDisk = &SimDisk();
    m_nFile = m_pDisk->Open(strPath, eMode, pError);
    return m_nFile >= 0;
}

bool CDiskFile::Write(const char* pData, size_t n, std::string* pError)
{
    return m_pDisk->Write(m_nFile, pData, n, pError);
}

bool CDiskFile::Sync(std::string* pError)
{
    return m_pDisk->Sync(m_nFile, pError);
}

bool CDiskFile::Truncate(std::int64_t nSize, std::string* pError)
{
    return m_pDisk->Truncate(m_nFile, nSize, pError);
}

void CDiskFile::Close()
{
    // A number of -1 marks a closed file, so a second Close, or the destructor after a failed
    // Open, does nothing.
    if (m_nFile >= 0)
        m_pDisk->Close(m_nFile);
    m_nFile = -1;
}
