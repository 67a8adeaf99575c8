// The platform part (platform/): the declarations of the system's calls every part uses; it includes no
// other part.
//
// What the host simulator needs of the operating system, in one place so that a port supplies one file,
// <backend>/SimPlatform.cpp (posix/, win32/): loading the plug-in library and finding its factory, the host
// window the rule window lives in, the error boxes the plug-in showed, the process clock that the plug-in
// reads, showing the rule's settings panel to a person, and the files the host must keep across a crash
// (written, synced to the disk, replaced in one step).
#pragma once

#include "fw/Platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IRuleHost;
class ITradeRule;

// The plug-in's exported factory, called as the terminal calls it.
typedef ITradeRule* (*GetTradeRuleFn)(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

class CPluginLibrary
{
public:
    CPluginLibrary() = default;
    ~CPluginLibrary() { Unload(); }
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // Loads the library and finds GetTradeRule; false with a one-line reason.
    bool Load(const std::string& strPath, std::string* pError);
    // Gives back the load; every object it made must have been released before. The plug-in keeps its
    // library in memory once it has made a rule (its texts may outlive the load), so a later Load finds
    // the same library.
    void Unload();
    GetTradeRuleFn GetFactory() const { return m_pfnGetTradeRule; }

private:
    void* m_pHandle = nullptr;
    GetTradeRuleFn m_pfnGetTradeRule = nullptr;
};

// The host's own top-level window: owner of the plug-in's error boxes and parent of the rule window.
HWND SimCreateHostWindow();
void SimDestroyHostWindow(HWND hWnd);

// Where the host shows the rule's settings panel on the screen, in screen pixels: its window's outer
// rectangle and the panel's client area inside it.
struct CSimPanelPlace
{
    int nWindowLeft = 0, nWindowTop = 0, nWindowWidth = 0, nWindowHeight = 0;
    int nPanelLeft = 0, nPanelTop = 0, nPanelWidth = 0, nPanelHeight = 0;
};

// Shows the rule window hRule, a child of the host window hHost, as the terminal shows a rule's settings:
// hHost becomes a visible window titled pszTitle (code page 950) whose client area is the panel, nWidth x
// nHeight pixels. Once everything is painted it calls fnShown with the place, and keeps the window up
// until the user closes it or the standard input ends (a line, or its end). False with the reason where
// the system has no window that a person can see.
bool SimShowPanel(HWND hHost, HWND hRule, const char* pszTitle, int nWidth, int nHeight,
                  const std::function<void(const CSimPanelPlace&)>& fnShown, std::string* pError);

// The texts of the error boxes shown since the last call (code page 950), oldest first; the list is then
// emptied.
std::vector<std::string> SimTakeMessageBoxes();

// The process clock. While simulated, every reader of the C library clock in the process, the plug-in's
// dynamic library included, sees tNow; otherwise it sees the computer's clock.
void SimUseSimulatedClock(FwTime64 tNow);
void SimSetSimulatedTime(FwTime64 tNow);
void SimUseRealClock();
FwTime64 SimNow();
// The computer's clock, read without going through the C library clock that the simulation replaces.
FwTime64 SimRealNow();
// Waits until the computer's clock reaches tWhen (returns at once for a time passed), or until
// SimInterruption reports a signal.
void SimSleepUntil(FwTime64 tWhen);

// SIGINT and SIGTERM no longer end the process at once: SimInterruption then gives the signal's number
// (0 before any), and the run ends after its current step (SimSignals.cpp, the same on every platform).
void SimCatchInterrupts();
int SimInterruption();

// The folder of the running program, for what is installed beside it; empty when unknown.
std::string SimProgramFolder();

// The operating system's text for its last error, for messages.
std::string SimLastSystemError();

// Puts strFrom in the place of strTo in one step, replacing strTo if it exists; false with the system's
// reason when it cannot.
bool SimReplaceFile(const std::string& strFrom, const std::string& strTo, std::string* pError = nullptr);

// A file the host writes through the system's own calls, so that what it wrote can be synced to the disk
// and every failure comes with the system's reason ("No space left on device"). The store reaches it, and
// SimReplaceFile and SimSyncFolderOf, only through SimDisk.h, which a test replaces by a simulated disk.
class CSimFile
{
public:
    enum EMode
    {
        kCreate,     // made empty (an existing file is cut to nothing)
        kAppend,     // kept, each write at its end whatever else wrote there (made when missing)
        kAppendEmpty // made empty, then written as kAppend
    };

    CSimFile() = default;
    ~CSimFile() { Close(); }
    CSimFile(const CSimFile&) = delete;
    CSimFile& operator=(const CSimFile&) = delete;

    bool Open(const std::string& strPath, EMode eMode, std::string* pError);
    bool IsOpen() const { return m_nHandle >= 0; }
    // All n bytes, in one call to the system where it takes them so.
    bool Write(const char* pData, size_t n, std::string* pError);
    // What was written is on the disk when this returns true.
    bool Sync(std::string* pError);
    // Cuts the file to nSize bytes (later writes go to its new end).
    bool Truncate(std::int64_t nSize, std::string* pError);
    void Close();

private:
    int m_nHandle = -1; // the system's (POSIX) or the C run-time's (Windows) file descriptor
    bool m_bAppend = false;
};

// An exclusive hold on a file (the lock file beside a store) for as long as it is kept: another process
// that asks for it meanwhile is refused at once. The system drops it when its process ends, however it
// ends (a kill included), so a hold never outlives its process. The file is made when missing and stays:
// removing it would let two processes hold two files of one name.
class CSimFileLock
{
public:
    enum EResult
    {
        kTaken,
        kHeld,  // another process holds it: *pnHolder is its process id where the system tells it, else 0
        kFailed // no lock could be asked for (the system's reason in *pError)
    };

    CSimFileLock() = default;
    ~CSimFileLock() { Release(); }
    CSimFileLock(const CSimFileLock&) = delete;
    CSimFileLock& operator=(const CSimFileLock&) = delete;

    EResult Take(const std::string& strPath, long long* pnHolder, std::string* pError);
    bool IsTaken() const { return m_nHandle != -1; }
    void Release();

private:
    std::intptr_t m_nHandle = -1; // the system's file descriptor (POSIX) or handle (Windows)
};

// Syncs the folder that holds strPath, so that a file made or renamed in it stays there after a power
// loss; false with the system's reason. (Windows keeps a rename on the disk when it is made with
// write-through, which SimReplaceFile asks for; there this does nothing.)
bool SimSyncFolderOf(const std::string& strPath, std::string* pError);

// Ends the process at once, as a kill would: no handler, no flush, no exit code of the program's own
// (on POSIX it kills itself with SIGKILL; on Windows TerminateProcess gives the exit code 137).
[[noreturn]] void SimEndAtOnce();
