// The files the simulator's user names (a scenario, a store, a log, a chart): read whole or checked for
// writing before the run, with the system's reason when they cannot be.
#pragma once

#include <string>

// The whole file; false with "cannot read WHAT FILE: REASON" (a folder, a missing file, no permission).
bool ReadWholeFile(const std::string& strPath, const char* pszWhat, std::string* pText, std::string* pError);
// Whether a file can be made or replaced at strPath: an existing one must be a regular file that opens for
// writing, and a file beside it (where a replacement is written) must take a byte synced to the disk, so
// that a full or read-only disk is found before the run. False with "cannot write WHAT FILE: REASON", the
// system's reason, and the hint of a missing folder only when the folder is missing. Nothing at strPath
// changes.
bool CheckWritableFile(const std::string& strPath, const char* pszWhat, std::string* pError);
