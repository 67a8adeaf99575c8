// What the common framework code needs of a backend (framework/posix or framework/win32). Not for the
// plug-in: it uses the classes of fw/ and the Windows-named calls of PlatformApi.h.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

#include <ctime> // struct tm of the global namespace, before it is named inside fwbackend

class CWnd;
class CFwModuleState;

namespace fwbackend
{
// Makes a window. pWnd non-null with lpszClassName null: a window of the framework's own class, whose
// every message goes to pWnd->WindowProc (WM_CREATE before this returns). Otherwise a window of the named
// system class. Returns null when the window cannot be made (for instance a parent that is no window).
HWND CreateWindowFor(CWnd* pWnd, LPCSTR lpszClassName, LPCSTR lpszText, DWORD dwStyle, const RECT& rect,
                     HWND hParent, UINT nID, HINSTANCE hInstance);
BOOL DestroyWindow(HWND hWnd);
LRESULT DefWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND hParent, int nID);
int GetDlgCtrlID(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
CString GetWindowText(HWND hWnd);

HDC BeginPaint(HWND hWnd, void** ppState);
void EndPaint(HWND hWnd, void* pState);
void FillSolidRect(HDC hDC, const RECT& rect, COLORREF crColor);
int SetBkMode(HDC hDC, int nMode);
int GetBkMode(HDC hDC);

// Text nID of the module's string table; FALSE (and the empty text) when there is none.
BOOL LoadModuleString(const CFwModuleState& state, UINT nID, CString& strOut);

FwTime64 CurrentTime();
bool LocalTime(FwTime64 tTime, struct tm* pOut);
bool MakeLocalTime(struct tm* pInOut, FwTime64* pOut);
} // namespace fwbackend
