// The framework's POSIX backend: windows on the in-memory window system, texts from the module's
// compiled-in string table, time from the C library.
#include "WindowSystem.h"

#include "fw/ModuleContext.h"
#include "fw/Window.h"
#include "fw/detail/Backend.h"

#include <ctime>

namespace
{
// Framework-class windows: every message goes through the object's message map.
LRESULT FrameworkProc(void* pUser, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE arrives while FwOsCreateWindow is still running, before its caller has the handle,
    // so the first message attaches the object and its handlers can already use m_hWnd.
    // WM_NCDESTROY is left out, otherwise an object with no window would be bound to one that is
    // about to vanish.
    CWnd* pWnd = static_cast<CWnd*>(pUser);
    if (pWnd->m_hWnd == nullptr && nMsg != WM_NCDESTROY)
        pWnd->FwAttach(hWnd);
    if (nMsg == WM_NCDESTROY)
    {
        // An object that has since been attached to another window keeps that binding.
        if (pWnd->m_hWnd == hWnd)
            pWnd->FwDetach();
        return 0;
    }
    // The result matters for WM_CREATE: -1 makes FwOsCreateWindow destroy the new window and
    // return null.
    return pWnd->WindowProc(nMsg, wParam, lParam);
}

// System-class windows behave as the window system's own; the object only learns of the window's end.
LRESULT SystemProc(void* pUser, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Nothing is attached here, unlike in FrameworkProc, so m_hWnd does not change during
    // creation.
    CWnd* pWnd = static_cast<CWnd*>(pUser);
    if (nMsg == WM_NCDESTROY)
    {
        if (pWnd->m_hWnd == hWnd)
            pWnd->FwDetach();
        return 0;
    }
    return FwOsDefWindowProc(hWnd, nMsg, wParam, lParam);
}
} // namespace

HINSTANCE FwModuleInstance()
{
    return nullptr;
}

namespace fwbackend
{
HWND CreateWindowFor(CWnd* pWnd, LPCSTR lpszClassName, LPCSTR lpszText, DWORD dwStyle, const RECT& rect,
                     HWND hParent, UINT nID, HINSTANCE)
{
    // With no object there is no procedure either: the window gets no WM_CREATE, and its later
    // messages go straight to the default handling.
    if (pWnd == nullptr)
        return FwOsCreateWindow(lpszClassName, lpszText, dwStyle, rect, hParent, nID, nullptr, nullptr);
    if (lpszClassName == nullptr)
        return FwOsCreateWindow(nullptr, lpszText, dwStyle, rect, hParent, nID, FrameworkProc, pWnd);
    return FwOsCreateWindow(lpszClassName, lpszText, dwStyle, rect, hParent, nID, SystemProc, pWnd);
}

BOOL DestroyWindow(HWND hWnd)
{
    return FwOsDestroyWindow(hWnd);
}

LRESULT DefWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return FwOsDefWindowProc(hWnd, nMsg, wParam, lParam);
}

HWND GetDlgItem(HWND hParent, int nID)
{
    return FwOsGetDlgItem(hParent, nID);
}

int GetDlgCtrlID(HWND hWnd)
{
    FwOsWindowInfo info;
    // An unknown window gives 0, the same answer as a window created with ID 0.
    return FwOsGetWindowInfo(hWnd, &info) ? static_cast<int>(info.nID) : 0;
}

HWND GetParent(HWND hWnd)
{
    return FwOsGetParent(hWnd);
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    return FwOsMoveWindow(hWnd, x, y, nWidth, nHeight, bRepaint);
}

CString GetWindowText(HWND hWnd)
{
    FwOsWindowInfo info;
    if (!FwOsGetWindowInfo(hWnd, &info))
        return CString();
    return CString(info.strText.data(), static_cast<int>(info.strText.size()));
}

HDC BeginPaint(HWND hWnd, void** ppState)
{
    // This backend keeps no paint state between the two calls, so the caller's pointer is set to
    // null rather than left undefined.
    if (ppState != nullptr)
        *ppState = nullptr;
    return FwOsBeginPaint(hWnd);
}

void EndPaint(HWND hWnd, void*)
{
    (void)hWnd;
}

void FillSolidRect(HDC hDC, const RECT& rect, COLORREF crColor)
{
    FwOsFillSolidRect(hDC, rect, crColor);
}

int SetBkMode(HDC hDC, int nMode)
{
    return FwOsSetBkMode(hDC, nMode);
}

int GetBkMode(HDC hDC)
{
    return FwOsGetBkMode(hDC);
}

BOOL LoadModuleString(const CFwModuleState& state, UINT nID, CString& strOut)
{
    int nLength = 0;
    // Only a null pointer means that the text is missing; an entry of length 0 still succeeds with
    // an empty string. The copy goes by the reported length, not by a terminator.
    const char* pText = state.FindString(nID, &nLength);
    if (pText == nullptr)
    {
        strOut.Empty();
        return FALSE;
    }
    strOut = CString(pText, nLength);
    return TRUE;
}

FwTime64 CurrentTime()
{
    // Through the C library's clock on purpose: a host may interpose time() to run on simulated time.
    return static_cast<FwTime64>(::time(nullptr));
}

bool LocalTime(FwTime64 tTime, struct tm* pOut)
{
    // The round trip detects a time_t too narrow for the value: with 32 bits, 2147483648 would not
    // come back equal and is refused instead of becoming a wrong date.
    time_t t = static_cast<time_t>(tTime);
    if (static_cast<FwTime64>(t) != tTime)
        return false;
    return localtime_r(&t, pOut) != nullptr;
}

bool MakeLocalTime(struct tm* pInOut, FwTime64* pOut)
{
    // mktime reads the fields as local time and also normalises them in place, so January 32 comes
    // back to the caller as February 1. On failure *pOut is left untouched.
    time_t t = mktime(pInOut);
    if (t == static_cast<time_t>(-1))
        return false;
    *pOut = static_cast<FwTime64>(t);
    return true;
}
} // namespace fwbackend
