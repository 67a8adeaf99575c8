// A disk in memory for the store's power-cut tests, put in the place of the system's (SimUseDisk). It keeps
// every call the store makes (a write, a cut, a sync, a file made, renamed or deleted, a folder synced) and
// gives the files a power cut after any of them may leave:
//
//   - what a file had at its last sync is kept; each write or cut since is kept or lost in order: none of
//     them, all of them, or up to any one, the last kept write torn at a 512-byte boundary of the file;
//   - what the folder had at its last sync is kept; each name made, renamed or deleted since is kept or
//     undone in order (a journalling file system keeps its metadata in order).
//
// A file keeps its own fate: the exchange's journal, on another machine, keeps what it synced whatever the
// host's files lose.
#pragma once

#include "disk/SimDisk.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

class CSimulatedDisk : public ISimDisk
{
public:
    enum EOpKind
    {
        kWrite,
        kCut,
        kSync,
        kMake,   // a name for a new, empty file
        kRename, // strPath in the place of strTo
        kDelete,
        kFolderSync
    };
    struct COp
    {
        EOpKind eKind = kWrite;
        std::string strPath; // the name the file had when the call was made
        std::string strTo;
        int nNode = -1;       // the file written, cut or synced
        std::int64_t nAt = 0; // where a write begins; the size a cut leaves
        std::string strData;
    };
    typedef std::map<std::string, std::string> CFiles; // by path, the whole content

    // The files the disk holds before any call, all of them on the disk.
    explicit CSimulatedDisk(const CFiles& files = CFiles());

    const std::vector<COp>& Ops() const { return m_ops; }
    // What a reader finds now.
    CFiles Files() const;
    // What a power cut right after the first nOps calls may leave, the fate of each change drawn from rng;
    // without rng, what a kill leaves (every change kept).
    CFiles AfterPowerCut(size_t nOps, std::mt19937_64* pRng) const;

    int Open(const std::string& strPath, CSimFile::EMode eMode, std::string* pError) override;
    bool Write(int nFile, const char* pData, size_t n, std::string* pError) override;
    bool Sync(int nFile, std::string* pError) override;
    bool Truncate(int nFile, std::int64_t nSize, std::string* pError) override;
    void Close(int nFile) override;
    bool Replace(const std::string& strFrom, const std::string& strTo, std::string* pError) override;
    bool SyncFolderOf(const std::string& strPath, std::string* pError) override;
    void Remove(const std::string& strPath) override;
    EKind KindOf(const std::string& strPath, std::int64_t* pnSize = nullptr) override;
    bool Read(const std::string& strPath, std::string* pText, std::string* pError) override;

private:
    struct COpenFile
    {
        int nNode = -1;
        bool bAppend = false;
        std::int64_t nPosition = 0;
    };

    static void Apply(const COp& op, std::string* pData);

    std::vector<std::string> m_initial; // the content of each file the disk began with, by node
    std::map<std::string, int> m_initialNames;
    std::vector<std::string> m_nodes;   // each file's content now
    std::map<std::string, int> m_names; // the folder now
    std::vector<std::optional<COpenFile>> m_open;
    std::vector<COp> m_ops;
};
