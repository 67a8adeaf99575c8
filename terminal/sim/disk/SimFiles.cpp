/*
 * Reads and checks files through SimDisk() and splits a text of JSON lines. Both file functions
 * ask the kind of the path first and turn the outcome into one line of error text. CJsonLines
 * works on text already in memory and keeps its place between calls of Next.
 */
#include "disk/SimFiles.h"

#include "disk/SimDisk.h"

#include <filesystem>

bool ReadWholeFile(const std::string& strPath, const char* pszWhat, std::string* pText, std::string* pError)
{
    ISimDisk& disk = SimDisk();
    std::string strReason;
    // Asked first because on POSIX opening a folder for reading can succeed, so the open alone
    // would not tell it from a file.
    if (disk.KindOf(strPath) == ISimDisk::kFolder)
        strReason = "it is a folder, not a file";
    else if (disk.Read(strPath, pText, &strReason))
        return true;
    *pError = "cannot read " + std::string(pszWhat) + " " + strPath + ": " + strReason;
    return false;
}

bool CheckWritableFile(const std::string& strPath, const char* pszWhat, std::string* pError)
{
    const std::string strWhat = "cannot write " + std::string(pszWhat) + " " + strPath + ": ";
    if (strPath.empty())
    {
        *pError = "cannot write " + std::string(pszWhat) + ": no file named";
        return false;
    }
    ISimDisk& disk = SimDisk();
    const ISimDisk::EKind eKind = disk.KindOf(strPath);
    if (eKind == ISimDisk::kFolder)
    {
        *pError = strWhat + "it is a folder, not a file";
        return false;
    }
    if (eKind == ISimDisk::kOther)
    {
        *pError = strWhat + "it is not a regular file (a device, a pipe or a socket)";
        return false;
    }
    std::string strReason;
    if (eKind == ISimDisk::kFile)
    {
        // Opened with kAppend, since kCreate would empty a file that is only being tested.
        CDiskFile existing;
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
    CDiskFile probe;
    // The chain stops at the first failure, so strReason holds the reason of that step.
    const bool bWritten = probe.Open(strProbe, CSimFile::kCreate, &strReason) &&
                          probe.Write("0", 1, &strReason) && probe.Sync(&strReason);
    // Noted before Close, which resets the number that IsOpen looks at.
    const bool bMade = probe.IsOpen();
    probe.Close();
    if (bMade)
        disk.Remove(strProbe);
    if (bWritten)
        return true;
    if (!folder.empty() && disk.KindOf(folder.string()) == ISimDisk::kNone)
        *pError = strWhat + "the folder " + folder.string() +
                  " does not exist; give a file in a folder that exists";
    else
        *pError = strWhat + "no file can be written beside it in " +
                  (folder.empty() ? "." : folder.string()) + " (" + strReason + ")";
    return false;
}

// For the text {}, newline, [1], newline, [2 the first two calls return true and WholeBytes goes
// to 3 and then 7. The third finds no newline, sets Cut and returns false with WholeBytes still 7,
// the length that holds whole lines only.
bool CJsonLines::Next(nlohmann::json* pLine)
{
    if (m_nFrom >= m_strText.size())
        return false;
    const size_t nEnd = m_strText.find('\n', m_nFrom);
    if (nEnd == std::string::npos)
    {
        m_bCut = true;
        return false;
    }
    *pLine = nlohmann::json::parse(m_strText.begin() + static_cast<std::ptrdiff_t>(m_nFrom),
                                   m_strText.begin() + static_cast<std::ptrdiff_t>(nEnd), nullptr, false);
    // Moves on after a line that is no JSON as well: parse gives a discarded value instead of
    // throwing, LineNumber counts that line, and the next call starts behind it.
    m_nFrom = nEnd + 1;
    ++m_nLine;
    return true;
}
