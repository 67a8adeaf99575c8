// Module context: which module's string table and handle-to-window map are current. A library with its
// own resources (the plug-in) makes its module current for the length of a call with CModuleContext and
// the caller's context comes back on every return path, exceptions included.
#pragma once

#include "fw/Platform.h"

class CWnd;
struct FwStringEntry;
class CFwWindowMap;

// One text of a compiled-in string table: id and the bytes of the text (code page 950), length given.
struct FwStringEntry
{
    UINT nID;
    const char* pText;
    int nLength;
};

class CFwModuleState
{
public:
    // pStrings: a table sorted by id (may be null: no texts). hInstance: the module's instance handle
    // where the backend loads resources from it.
    CFwModuleState(const FwStringEntry* pStrings, int nStrings, HINSTANCE hInstance = nullptr) noexcept;
    ~CFwModuleState();
    CFwModuleState(const CFwModuleState&) = delete;
    CFwModuleState& operator=(const CFwModuleState&) = delete;

    // The text of nID, or null when the module has none; *pnLength gets its length.
    const char* FindString(UINT nID, int* pnLength) const;

    HINSTANCE GetInstance() const noexcept { return m_hInstance; }
    void SetInstance(HINSTANCE hInstance) noexcept { m_hInstance = hInstance; }

    // Handle-to-window map of the windows made while this module was current.
    CWnd* LookupWindow(HWND hWnd) const;
    void MapWindow(HWND hWnd, CWnd* pWnd);
    void UnmapWindow(HWND hWnd);
    INT_PTR GetMappedWindowCount() const;

private:
    const FwStringEntry* m_pStrings;
    int m_nStrings;
    HINSTANCE m_hInstance;
    CFwWindowMap* m_pWindows;
};

// The instance handle of the module that this copy of the framework is linked into (null on POSIX,
// where texts come from compiled-in tables).
HINSTANCE FwModuleInstance();

// The current module state; the process's default one (no texts) unless a CModuleContext is active.
CFwModuleState& FwGetModuleState();
CFwModuleState& FwGetDefaultModuleState();

class CModuleContext
{
public:
    explicit CModuleContext(CFwModuleState& state) noexcept;
    ~CModuleContext();
    CModuleContext(const CModuleContext&) = delete;
    CModuleContext& operator=(const CModuleContext&) = delete;

private:
    CFwModuleState* m_pPrevious;
};
