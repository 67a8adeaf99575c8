// The disk part (disk/): the files kept across a crash, every file call through one layer, and the crash
// points of the tests; it never knows what a file holds (a store, a journal) beyond its lines.
//
// The one layer every file of the store goes through: the snapshot replaced whole, the batch records and
// the exchange's journal appended, and what reads them back. Nothing above it opens a file, so a test can
// put a simulated disk in the system's place (SimUseDisk) that keeps every write, sync, rename, create and
// delete, and give the store the files a power cut may leave. The system's disk is the platform's own file
// calls (CSimFile, SimReplaceFile and SimSyncFolderOf in SimPlatform.h).
#pragma once

#include "platform/SimPlatform.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ISimDisk
{
public:
    enum EKind
    {
        kNone,
        kFile,
        kFolder,
        kOther // a device, a pipe or a socket
    };

    virtual ~ISimDisk() = default;
    // A file opened for writing as CSimFile opens it (kCreate: made empty; kAppend: written at its end, made
    // when missing); its number, or -1 with the system's reason.
    virtual int Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError) = 0;
    virtual bool Write(int nFile, const char* pData, size_t n, std::string* pError) = 0;
    // What was written to the file is on the disk when this returns true.
    virtual bool Sync(int nFile, std::string* pError) = 0;
    virtual bool Truncate(int nFile, std::int64_t nSize, std::string* pError) = 0;
    virtual void Close(int nFile) = 0;
    // strFrom in the place of strTo in one step (SimReplaceFile).
    virtual bool Replace(const std::string& strFrom, const std::string& strTo, std::string* pError) = 0;
    // The names made, renamed and deleted in the folder of strPath are on the disk (SimSyncFolderOf).
    virtual bool SyncFolderOf(const std::string& strPath, std::string* pError) = 0;
    // Deletes the file when it exists.
    virtual void Remove(const std::string& strPath) = 0;
    // What is at strPath; a file's size in *pnSize when asked.
    virtual EKind KindOf(const std::string& strPath, std::int64_t* pnSize = nullptr) = 0;
    // The whole file; false with the system's reason.
    virtual bool Read(const std::string& strPath, std::string* pText, std::string* pError) = 0;
};

// The disk the store's files are on: the system's, unless a test put its own in its place.
ISimDisk& SimDisk();
// A test's disk in the place of the system's until it is called with null. Files opened before on the
// other disk must be closed first.
void SimUseDisk(ISimDisk* pDisk);

// A file of SimDisk() open for writing, closed when it goes.
class CDiskFile
{
public:
    CDiskFile() = default;
    ~CDiskFile() { Close(); }
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    bool Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError);
    bool IsOpen() const { return m_nFile >= 0; }
    bool Write(const char* pData, size_t n, std::string* pError);
    bool Sync(std::string* pError);
    bool Truncate(std::int64_t nSize, std::string* pError);
    void Close();

private:
    ISimDisk* m_pDisk = nullptr;
    int m_nFile = -1;
};
