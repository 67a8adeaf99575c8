// daMsvcHost: loads the plug-in as the terminal does (a program built for the MSVC ABI, with the
// framework's string layout) and runs it through named stages, each printed as checks.
// Usage: daMsvcHost [--only STAGE] [DLL]; the DLL defaults to the plug-in beside this program. Without
// --only every stage runs in a process of its own, so that a crash in one does not hide the others.
// daMsvcHost --replay SCRIPTS [DLL] replays the model test's host-call scripts instead (HostReplay.cpp).
#include "HostSession.h"

extern "C" int _fltused = 0;

namespace
{
struct Stage
{
    const char* pszName;
    void (*pRun)();
};
constexpr Stage kStages[] = {
    {"load", &StageLoad},
    {"texts", &StageTexts},
    {"baseparam", &StageBaseParam},
    {"road", &StageRoad},
    {"slices", &StageSlices},
    {"chase", &StageChase},
    {"restore", &StageRestore},
    {"trigger", &StageTrigger},
    {"errorbox", &StageErrorBox},
    {"unload", &StageUnload},
    {"tickrelease", &StageTickRelease},
    {"tickstop", &StageTickStop},
};

char g_szDll[520];
char g_szExe[520];

// The next blank-separated word of a command line, quotes removed; null at its end.
const char* NextWord(const char** ppsz, char* pszWord, int nSize)
{
    const char* p = *ppsz;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return nullptr;
    int n = 0;
    bool bQuoted = false;
    for (; *p != '\0' && (bQuoted || (*p != ' ' && *p != '\t')); ++p)
    {
        if (*p == '"')
            bQuoted = !bQuoted;
        else if (n < nSize - 1)
            pszWord[n++] = *p;
    }
    pszWord[n] = '\0';
    *ppsz = p;
    return pszWord;
}

void DefaultDll()
{
    const DWORD n = GetModuleFileNameA(nullptr, g_szExe, sizeof(g_szExe) - 1);
    int nDir = static_cast<int>(n);
    while (nDir > 0 && g_szExe[nDir - 1] != '\\' && g_szExe[nDir - 1] != '/')
        --nDir;
    _snprintf(g_szDll, sizeof(g_szDll) - 1, "%.*sdaTradeRule_Orvel_PartTimeAndVol.dll", nDir, g_szExe);
}

// Runs one stage in a child process of this program and adds its counts.
void RunInChild(const Stage& stage)
{
    static char szCommand[1200];
    _snprintf(szCommand, sizeof(szCommand) - 1, "\"%s\" --child %s \"%s\"", g_szExe, stage.pszName, g_szDll);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    fflush(nullptr);
    if (!CreateProcessA(nullptr, szCommand, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup, &process))
    {
        Check(stage.pszName, false, "the stage's process could not be started");
        return;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD nCode = 0;
    GetExitCodeProcess(process.hProcess, &nCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!AddCountsFromExitCode(nCode))
        Check(stage.pszName, false, "the stage's process ended with 0x%08lx", nCode);
}

[[noreturn]] void Usage()
{
    printf(
        "usage: daMsvcHost [--only "
        "self|load|texts|baseparam|road|slices|chase|restore|trigger|errorbox|unload|tickrelease|tickstop] "
        "[DLL]\n"
        "       daMsvcHost --replay SCRIPTS [DLL]\n");
    fflush(nullptr);
    ExitProcess(2);
}
} // namespace

extern "C" void __cdecl HostMain()
{
    InstallCrashReport();
    HostStringMgr().Start();
    const char* pszLine = GetCommandLineA();
    char szWord[520];
    NextWord(&pszLine, szWord, sizeof(szWord)); // the program
    const Stage* pOnly = nullptr;
    bool bSelfOnly = false;
    bool bChild = false;
    DefaultDll();
    static char szScripts[520] = "";
    int nPartFirst = -1, nPartCount = 0;
    while (NextWord(&pszLine, szWord, sizeof(szWord)) != nullptr)
    {
        const bool bOnly = strcmp(szWord, "--only") == 0;
        if (bOnly || strcmp(szWord, "--child") == 0)
        {
            bChild = !bOnly;
            if (NextWord(&pszLine, szWord, sizeof(szWord)) == nullptr)
                Usage();
            bSelfOnly = bOnly && strcmp(szWord, "self") == 0;
            for (const Stage& stage : kStages)
            {
                if (strcmp(szWord, stage.pszName) == 0)
                    pOnly = &stage;
            }
            if (pOnly == nullptr && !bSelfOnly)
                Usage();
        }
        else if (strcmp(szWord, "--replay") == 0 || strcmp(szWord, "--replay-part") == 0)
        {
            const bool bPart = szWord[8] == '-';
            if (NextWord(&pszLine, szScripts, sizeof(szScripts)) == nullptr)
                Usage();
            for (int i = 0; bPart && i < 2; ++i)
            {
                if (NextWord(&pszLine, szWord, sizeof(szWord)) == nullptr)
                    Usage();
                int n = 0;
                for (const char* p = szWord; *p >= '0' && *p <= '9'; ++p)
                    n = n * 10 + (*p - '0');
                (i == 0 ? nPartFirst : nPartCount) = n;
            }
        }
        else if (szWord[0] == '-')
            Usage();
        else
            _snprintf(g_szDll, sizeof(g_szDll) - 1, "%s", szWord);
    }

    if (nPartFirst >= 0)
        ReplayScriptPart(szScripts, nPartFirst, nPartCount, g_szDll);
    if (szScripts[0] != '\0')
        ReplayScripts(szScripts, g_szExe, g_szDll);
    if (bChild)
        EndWithCountsInExitCode();
    else
        StageSelf();
    if (pOnly == nullptr && !bSelfOnly)
    {
        for (const Stage& stage : kStages)
            RunInChild(stage);
    }
    else if (pOnly != nullptr)
    {
        BeginStage("plug-in");
        if (LoadPlugin(g_szDll))
            pOnly->pRun();
        StageFinal();
    }
    PrintTotals();
    ExitProcess(FailedCount() == 0 ? 0 : 1);
}
