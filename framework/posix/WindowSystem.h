// The POSIX backend's window system: an in-memory stand-in for the operating system's windows, GDI
// objects, message boxes and GUIDs. It is one shared library, so that every module of a process (the host,
// the plug-in's dynamic library, tests) sees the same windows, as they would on Windows. Besides the
// Windows-named calls of PlatformApi.h it offers creation for the framework and read access for tests.
#pragma once

#include "PlatformApi.h"

#include <string>
#include <vector>

// Window procedure of a framework window: pUser is the object the module registered.
typedef LRESULT (*FwOsWndProc)(void* pUser, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// Makes a window; with a procedure, WM_CREATE goes through it before this returns (a result of -1 undoes
// the creation). A child style needs a parent that is a window. Null on failure.
HWND FwOsCreateWindow(LPCSTR lpszClass, LPCSTR lpszText, DWORD dwStyle, const RECT& rect, HWND hParent,
                      UINT nID, FwOsWndProc pfnProc, void* pUser);
// Sends WM_DESTROY to the window, destroys its children in turn, sends WM_NCDESTROY and forgets it.
BOOL FwOsDestroyWindow(HWND hWnd);
LRESULT FwOsDefWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
HWND FwOsGetDlgItem(HWND hParent, int nID);
HWND FwOsGetParent(HWND hWnd);
BOOL FwOsMoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);

HDC FwOsBeginPaint(HWND hWnd);
void FwOsEndPaint(HWND hWnd, HDC hDC);
void FwOsFillSolidRect(HDC hDC, const RECT& rect, COLORREF crColor);
int FwOsSetBkMode(HDC hDC, int nMode);
int FwOsGetBkMode(HDC hDC);

// ---- for tests and the host simulator ----------------------------------------------------------------

struct FwOsWindowInfo
{
    HWND hWnd = nullptr;
    HWND hParent = nullptr;
    std::string strClass; // "" for framework windows
    std::string strText;
    DWORD dwStyle = 0;
    UINT nID = 0;
    RECT rect{0, 0, 0, 0}; // in the parent's client coordinates
    HFONT hFont = nullptr;
    int nRepaints = 0; // moves with the repaint flag, font changes with redraw
    bool bNeedsPaint = false;
};

bool FwOsGetWindowInfo(HWND hWnd, FwOsWindowInfo* pInfo);
std::vector<HWND> FwOsGetChildren(HWND hWnd); // in creation order
int FwOsGetWindowCount();

bool FwOsGetFontInfo(HFONT hFont, LOGFONTA* pLogFont); // false for a deleted or unknown font
int FwOsGetFontCount();                                // fonts made and not deleted

struct FwOsPaintOp
{
    RECT rect;
    COLORREF crColor;
};
// Sends WM_PAINT; true when the handler completed the paint request (began and ended painting).
bool FwOsPaint(HWND hWnd);
std::vector<FwOsPaintOp> FwOsGetPaintLog(HWND hWnd);

// Sends the colour request of a child (WM_CTLCOLORSTATIC for nMsg 0) to its parent with a fresh device
// context; gives the brush returned and the background mode left in the device context.
HBRUSH FwOsRequestCtlColor(HWND hChild, UINT nMsg, int* pnBkMode);
HBRUSH FwOsDefaultCtlColorBrush();

struct FwOsMessageBox
{
    HWND hOwner;
    std::string strText;
    std::string strCaption;
    UINT uType;
};
std::vector<FwOsMessageBox> FwOsGetMessageBoxes();
void FwOsClearMessageBoxes();

// Failure injection: the next nCount window creations succeed, the one after fails (-1: none fails).
void FwOsFailWindowCreationAfter(int nCount);
