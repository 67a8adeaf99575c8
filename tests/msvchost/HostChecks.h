// The host's named checks: each prints one PASS or FAIL line with what was seen, in code page 950 texts
// shown as UTF-8, and the run ends with "N passed, N failed". A crash inside a call prints where it
// happened before the process ends.
#pragma once

#include "HostRuntime.h"

using va_list = __builtin_va_list;

// Prints one check; pszFormat describes the observed value. Returns bOk.
bool Check(const char* pszName, bool bOk, const char* pszFormat, ...);
// Compares a text with the expected one (code page 950 bytes) and prints the check.
bool CheckText(const char* pszName, const char* pszSeen, const char* pszExpected);
bool CheckNumber(const char* pszName, int64 nSeen, int64 nExpected);
void HostNote(const char* pszText);
[[noreturn]] void HostFatal(const char* pszText);

// A text made printable: control characters escaped, code page 950 converted to UTF-8, in quotes.
// The result lives until a few more calls have been made.
const char* Show(const char* pszText);
const char* Show(const char* pText, int nLength);

void BeginStage(const char* pszStage);
// Names the call into the plug-in that the host makes next, for the report of a crash inside it.
void EnterCall(const char* pszCall);
void InstallCrashReport(); // a crash prints the stage and the last check, then the totals
int FailedCount();
void PrintTotals();
// A stage run in a process of its own ends with its counts in the exit code instead of printing them.
void EndWithCountsInExitCode();
// Counts of a stage's process, read back from its exit code; false when it ended otherwise.
bool AddCountsFromExitCode(DWORD nCode);

extern "C" int __cdecl _vsnprintf(char* psz, size_t nSize, const char* pszFormat, va_list args);
