// The files the simulator's user names (a scenario, a store, a log, a chart): read whole or checked for
// writing before the run, with the system's reason when they cannot be.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The whole file; false with "cannot read WHAT FILE: REASON" (a folder, a missing file, no permission).
bool ReadWholeFile(const std::string& strPath, const char* pszWhat, std::string* pText, std::string* pError);
// Whether a file can be made or replaced at strPath: an existing one must be a regular file that opens for
// writing, and a file beside it (where a replacement is written) must take a byte synced to the disk, so
// that a full or read-only disk is found before the run. False with "cannot write WHAT FILE: REASON", the
// system's reason, and the hint of a missing folder only when the folder is missing. Nothing at strPath
// changes.
bool CheckWritableFile(const std::string& strPath, const char* pszWhat, std::string* pError);

// The lines of a text of JSON lines (the exchange's journal, the batch records), one by one. A last line
// without its newline was cut short by a crash in the middle of its write: it is no line, and Cut says so.
class CJsonLines
{
public:
    explicit CJsonLines(const std::string& strText) : m_strText(strText) {}
    // The next whole line, parsed (a discarded value when it is no JSON); false after the last.
    bool Next(nlohmann::json* pLine);
    size_t LineNumber() const { return m_nLine; }
    bool Cut() const { return m_bCut; }
    // The bytes of the whole lines read so far.
    size_t WholeBytes() const { return m_nFrom; }

private:
    const std::string& m_strText;
    size_t m_nFrom = 0;
    size_t m_nLine = 0;
    bool m_bCut = false;
};
