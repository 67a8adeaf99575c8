// The files the simulator's user names (a scenario, a store, a log, a chart): read whole or checked for
// writing before the run, with the system's reason when they cannot be.
#pragma once

#include <string>

// The whole file; false with "cannot read WHAT FILE: REASON" (a folder, a missing file, no permission).
bool ReadWholeFile(const std::string& strPath, const char* pszWhat, std::string* pText, std::string* pError);
// Whether a file can be made or replaced at strPath, tried by making and removing a file beside it;
// false with "cannot write WHAT FILE: REASON". Nothing at strPath changes.
bool CheckWritableFile(const std::string& strPath, const char* pszWhat, std::string* pError);
