// Printing and counting of the host's checks; see HostChecks.h.
#include "HostChecks.h"

namespace
{
// Every check adds to one of two counters, prints its line at once and leaves its name behind for
// the crash report. The stage and call names are noted beforehand, so a crash can be placed.
// PrintTotals closes a run by printing the counters or, in a stage's own process, by ending it
// with both packed into the exit code.
int g_nPassed = 0;
int g_nFailed = 0;
// Only the pointer is kept, so the caller's text must outlive the stage.
const char* g_pszStage = "start";
char g_szLastCheck[160] = "none";
const char* g_pszCall = "none";
bool g_bCountsInExitCode = false;
// An exit code is passed * 1000 + failed: 12 passed and 3 failed give 12003.
constexpr DWORD kCountsBase = 1000;

constexpr int kShowSlots = 8;
constexpr int kShowSize = 2048;
char g_show[kShowSlots][kShowSize];
int g_nNextShow = 0;
wchar_t g_wide[kShowSize];

void Flush()
{
    fflush(nullptr);
}

long __stdcall ReportCrash(EXCEPTION_POINTERS* pInfo)
{
    const EXCEPTION_RECORD* pRecord = pInfo != nullptr ? pInfo->ExceptionRecord : nullptr;
    // Counted before the totals, so the crash itself shows as one failed check.
    ++g_nFailed;
    printf("FAIL %s: crashed in %s (exception 0x%08lx at %p; address %p) after the check '%s'\n", g_pszStage,
           g_pszCall, pRecord != nullptr ? pRecord->ExceptionCode : 0ul,
           pRecord != nullptr ? pRecord->ExceptionAddress : nullptr,
           pRecord != nullptr && pRecord->NumberParameters > 1
               ? reinterpret_cast<void*>(pRecord->ExceptionInformation[1])
               : nullptr,
           g_szLastCheck);
    // With the counts going into the exit code this call does not return, and the exit code 3
    // below is not reached.
    PrintTotals();
    ExitProcess(3);
}
} // namespace

const char* Show(const char* pText, int nLength)
{
    char* pszOut = g_show[g_nNextShow];
    // The slots are used in turn: a ninth call overwrites the first result.
    g_nNextShow = (g_nNextShow + 1) % kShowSlots;
    if (pText == nullptr)
    {
        _snprintf(pszOut, kShowSize, "(null)");
        return pszOut;
    }
    // Escape control bytes first: they are never the second byte of a code page 950 character.
    char szEscaped[kShowSize];
    int n = 0;
    // The 8 bytes held back leave room for the longest escape, four characters and its ending
    // zero. Longer texts are cut.
    for (int i = 0; i < nLength && n < kShowSize - 8; ++i)
    {
        // Unsigned, so that bytes from 0x80 up do not count as negative and get escaped.
        const unsigned char c = static_cast<unsigned char>(pText[i]);
        if (c == '\r' || c == '\n' || c == '\t')
        {
            szEscaped[n++] = '\\';
            szEscaped[n++] = c == '\r' ? 'r' : c == '\n' ? 'n' : 't';
        }
        else if (c < 0x20)
            n += _snprintf(szEscaped + n, 5, "\\x%02x", c);
        else
            szEscaped[n++] = static_cast<char>(c);
    }
    const int nWide = MultiByteToWideChar(CP_950, 0, szEscaped, n, g_wide, kShowSize);
    pszOut[0] = '"';
    // Three bytes stay free for the two quotes and the ending zero.
    const int nUtf8 =
        WideCharToMultiByte(CP_UTF8, 0, g_wide, nWide, pszOut + 1, kShowSize - 3, nullptr, nullptr);
    pszOut[1 + nUtf8] = '"';
    pszOut[2 + nUtf8] = '\0';
    return pszOut;
}

const char* Show(const char* pszText)
{
    return Show(pszText, pszText != nullptr ? static_cast<int>(strlen(pszText)) : 0);
}

bool Check(const char* pszName, bool bOk, const char* pszFormat, ...)
{
    static char szSeen[4096]; // kept off the stack, whose frames stay below one page
    va_list args;
    __builtin_va_start(args, pszFormat);
    _vsnprintf(szSeen, sizeof(szSeen) - 1, pszFormat, args);
    __builtin_va_end(args);
    // _vsnprintf writes no ending zero when the text fills the buffer.
    szSeen[sizeof(szSeen) - 1] = '\0';
    (bOk ? g_nPassed : g_nFailed)++;
    _snprintf(g_szLastCheck, sizeof(g_szLastCheck) - 1, "%s", pszName);
    printf("%s %s: %s\n", bOk ? "PASS" : "FAIL", pszName, szSeen);
    // Flushed per line, so that output already printed survives a crash in the next call.
    Flush();
    return bOk;
}

bool CheckText(const char* pszName, const char* pszSeen, const char* pszExpected)
{
    // A null text fails the check instead of reaching strcmp.
    const bool bOk = pszSeen != nullptr && strcmp(pszSeen, pszExpected) == 0;
    if (bOk)
        return Check(pszName, true, "%s", Show(pszSeen));
    return Check(pszName, false, "%s, expected %s", Show(pszSeen), Show(pszExpected));
}

bool CheckNumber(const char* pszName, int64 nSeen, int64 nExpected)
{
    if (nSeen == nExpected)
        return Check(pszName, true, "%I64d", nSeen);
    return Check(pszName, false, "%I64d, expected %I64d", nSeen, nExpected);
}

void HostNote(const char* pszText)
{
    printf("  note: %s\n", pszText);
    Flush();
}

void HostFatal(const char* pszText)
{
    // Counted first, because PrintTotals may end the process with the counts as they stand.
    ++g_nFailed;
    printf("FAIL %s: %s\n", g_pszStage, pszText);
    PrintTotals();
    ExitProcess(2);
}

void BeginStage(const char* pszStage)
{
    g_pszStage = pszStage;
    printf("-- %s\n", pszStage);
    Flush();
}

void EnterCall(const char* pszCall)
{
    g_pszCall = pszCall;
}

void InstallCrashReport()
{
    SetUnhandledExceptionFilter(&ReportCrash);
}

int FailedCount()
{
    return g_nFailed;
}

void EndWithCountsInExitCode()
{
    g_bCountsInExitCode = true;
}

bool AddCountsFromExitCode(DWORD nCode)
{
    // Rejects codes that cannot be counts, such as an exception code like 0xC0000005.
    if (nCode >= kCountsBase * kCountsBase)
        return false;
    g_nPassed += static_cast<int>(nCode / kCountsBase);
    g_nFailed += static_cast<int>(nCode % kCountsBase);
    return true;
}

void PrintTotals()
{
    if (g_bCountsInExitCode)
    {
        fflush(nullptr);
        // Capped at 999 so that neither count spills into the other's digits; the largest code is
        // 999999, just under the limit that AddCountsFromExitCode accepts.
        const int nPassed = g_nPassed < 999 ? g_nPassed : 999;
        const int nFailed = g_nFailed < 999 ? g_nFailed : 999;
        ExitProcess(static_cast<UINT>(nPassed) * kCountsBase + static_cast<UINT>(nFailed));
    }
    printf("%d passed, %d failed\n", g_nPassed, g_nFailed);
    Flush();
}
