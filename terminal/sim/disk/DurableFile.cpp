/*
 * Carries out the writes on top of SimDisk(): one free function swaps a whole file, and
 * CAppendFile keeps a file open and grows or shortens it. Both build a failure into one line from
 * what is written, the path and the system's reason, and add to the caller's CDurableCounts only
 * after a step succeeded. CAppendFile needs Open first, since it sets the path, the sync choice
 * and the size the other calls use. Append and Cut end in Sync; after AppendOnly the caller has to
 * call it.
 */
#include "disk/DurableFile.h"

#include "disk/SimCrashPoints.h"

std::string TemporaryPathOf(const std::string& strPath)
{
    return strPath + ".tmp";
}

// The order carries the guarantee: if the rename came before the sync of the text, a power cut
// could leave strPath naming an incomplete file.
bool ReplaceFileWhole(const std::string& strPath, const std::string& strText, bool bSync, const char* pszWhat,
                      const char* pszCrashPoint, CDurableCounts* pCounts, std::string* pError)
{
    const std::string strTemp = TemporaryPathOf(strPath);
    std::string strReason;
    ISimDisk& disk = SimDisk();
    auto fail = [&](const std::string& strFile)
    {
        disk.Remove(strTemp);
        *pError = "cannot write " + std::string(pszWhat) + " " + strFile + ": " + strReason;
        return false;
    };
    CDiskFile file;
    if (!file.Open(strTemp, CSimFile::kCreate, &strReason))
        return fail(strTemp);
    // The first half, then the test aid's point in the middle, then the rest.
    const size_t nHalf = pszCrashPoint != nullptr ? strText.size() / 2 : strText.size();
    // With a crash point, 7 bytes go out as 3 and then 4; without one, nHalf is 7 and the second
    // write gets 0 bytes.
    if (!file.Write(strText.data(), nHalf, &strReason))
        return fail(strTemp);
    if (pszCrashPoint != nullptr)
        SimCrashPoint(pszCrashPoint);
    if (!file.Write(strText.data() + nHalf, strText.size() - nHalf, &strReason) ||
        (bSync && !file.Sync(&strReason)))
        return fail(strTemp);
    file.Close();
    // When the folder sync is the step that fails, the rename has already happened: the result is
    // false although strPath holds the new text.
    if (!disk.Replace(strTemp, strPath, &strReason) || (bSync && !disk.SyncFolderOf(strPath, &strReason)))
        return fail(strPath);
    pCounts->nWrites += 1;
    pCounts->nBytes += static_cast<long long>(strText.size());
    pCounts->nSyncs += bSync ? 2 : 0;
    return true;
}

bool CAppendFile::Failed(const std::string& strReason, std::string* pError) const
{
    *pError = "cannot write " + m_strWhat + " " + m_strPath + ": " + strReason;
    return false;
}

bool CAppendFile::Open(const std::string& strPath, bool bSync, bool bFresh, const char* pszWhat,
                       std::string* pError)
{
    m_strPath = strPath;
    m_strWhat = pszWhat;
    m_bSync = bSync;
    std::string strReason;
    std::int64_t nSize = 0;
    // Asked before the open, which makes a missing file and would hide that it was new. nSize
    // stays 0 for anything but a regular file.
    const bool bExisted = SimDisk().KindOf(strPath, &nSize) != ISimDisk::kNone;
    if (!m_file.Open(strPath, bFresh ? CSimFile::kAppendEmpty : CSimFile::kAppend, &strReason))
        return Failed(strReason, pError);
    m_nSize = bFresh || !bExisted ? 0 : nSize;
    // A file made now stays in its folder only once the folder is synced too.
    if (m_bSync && (bFresh || !bExisted) &&
        (!m_file.Sync(&strReason) || !SimDisk().SyncFolderOf(strPath, &strReason)))
        return Failed(strReason, pError);
    return true;
}

bool CAppendFile::AppendOnly(const std::string& strLine, CDurableCounts* pCounts, std::string* pError)
{
    std::string strReason;
    if (!m_file.Write(strLine.data(), strLine.size(), &strReason))
        return Failed(strReason, pError);
    m_nSize += static_cast<std::int64_t>(strLine.size());
    pCounts->nWrites += 1;
    pCounts->nBytes += static_cast<long long>(strLine.size());
    return true;
}

bool CAppendFile::Append(const std::string& strLine, const char* pszCrashPoint, CDurableCounts* pCounts,
                         std::string* pError)
{
    if (pszCrashPoint != nullptr)
    {
        // Half a line, as a crash in the middle of the write leaves it.
        const size_t nHalf = strLine.size() / 2;
        std::string strReason;
        if (!m_file.Write(strLine.data(), nHalf, &strReason))
            return Failed(strReason, pError);
        SimCrashPoint(pszCrashPoint);
        m_nSize += static_cast<std::int64_t>(nHalf);
        // AppendOnly counts one write and the bytes of its own half, so the first half's bytes are
        // added after it: a line of 101 bytes counts as 1 write and 50 + 51 bytes.
        if (!AppendOnly(strLine.substr(nHalf), pCounts, pError))
            return false;
        pCounts->nBytes += static_cast<long long>(nHalf);
    }
    else if (!AppendOnly(strLine, pCounts, pError))
        return false;
    return Sync(pCounts, pError);
}

bool CAppendFile::Sync(CDurableCounts* pCounts, std::string* pError)
{
    if (!m_bSync)
        return true;
    std::string strReason;
    if (!m_file.Sync(&strReason))
        return Failed(strReason, pError);
    pCounts->nSyncs += 1;
    return true;
}

bool CAppendFile::Cut(std::int64_t nSize, CDurableCounts* pCounts, std::string* pError)
{
    std::string strReason;
    if (!m_file.Truncate(nSize, &strReason))
        return Failed(strReason, pError);
    m_nSize = nSize;
    return Sync(pCounts, pError);
}
