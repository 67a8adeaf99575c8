// The host's files that must come through a crash: a file replaced whole (written beside itself, synced,
// renamed over, its folder synced, so that a reader finds either the old file or the new one, complete),
// and a file of lines that only grows (each line appended in one write and synced before the caller goes
// on). Without syncing (bSync false: a run on a machine that will not lose power) the same steps are taken
// and only the syncs are left out, which still holds against a crash of the process.
//
// Every call goes to SimDisk(), the system's disk unless a test put a simulated one in its place.
//
// pszCrashPoint names the test aid's point (SimCrashPoints.h) that falls in the middle of a write, for
// the write the host makes ahead of a batch; null for any other.
#pragma once

#include "disk/SimDisk.h"

#include <cstdint>
#include <string>

struct CDurableCounts
{
    long long nWrites = 0; // files replaced and lines appended
    long long nBytes = 0;  // bytes written
    long long nSyncs = 0;  // syncs of files and folders
};

// The temporary file strPath is written through before it replaces strPath.
std::string TemporaryPathOf(const std::string& strPath);

// Replaces strPath with strText; false with "cannot write WHAT FILE: REASON".
bool ReplaceFileWhole(const std::string& strPath, const std::string& strText, bool bSync, const char* pszWhat,
                      const char* pszCrashPoint, CDurableCounts* pCounts, std::string* pError);

class CAppendFile
{
public:
    // Opens strPath for appending (made when missing); bFresh: it is made empty first.
    bool Open(const std::string& strPath, bool bSync, bool bFresh, const char* pszWhat, std::string* pError);
    // Appends strLine (ending in a newline) and syncs it.
    bool Append(const std::string& strLine, const char* pszCrashPoint, CDurableCounts* pCounts,
                std::string* pError);
    // Appends without syncing; Sync makes everything appended so far durable.
    bool AppendOnly(const std::string& strLine, CDurableCounts* pCounts, std::string* pError);
    bool Sync(CDurableCounts* pCounts, std::string* pError);
    // Cuts the file to nSize bytes and syncs it.
    bool Cut(std::int64_t nSize, CDurableCounts* pCounts, std::string* pError);
    std::int64_t Size() const { return m_nSize; }
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_strPath; }

private:
    bool Failed(const std::string& strReason, std::string* pError) const;

    CDiskFile m_file;
    std::string m_strPath;
    std::string m_strWhat;
    bool m_bSync = true;
    std::int64_t m_nSize = 0;
};
