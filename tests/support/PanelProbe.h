// What the window tests need to see of the window system, the same on both backends: a host window to
// parent the rule, the children of a window with their class, text, style, id, place and font, fonts,
// painting, colour requests and failed window creation. The POSIX version reads the in-memory window
// system (tests/support/posix), the Win32 version asks the real one (tests/support/win32); CMake picks one.
#pragma once

#include "fw/Platform.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct ProbeRect
{
    int nLeft;
    int nTop;
    int nWidth;
    int nHeight;
    bool operator==(const ProbeRect&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const ProbeRect& r)
{
    return os << "(" << r.nLeft << ", " << r.nTop << ", " << r.nWidth << " x " << r.nHeight << ")";
}

struct ProbeWindow
{
    HWND hWnd = nullptr;
    HWND hParent = nullptr;
    std::string strClass; // upper case; "STATIC" for the labels
    std::string strText;  // the window's text as the system gives it to narrow callers (code page 950)
    DWORD dwStyle = 0;
    int nID = 0;
    ProbeRect rect{0, 0, 0, 0}; // in the parent's client area
    HFONT hFont = nullptr;      // the font the window was given (WM_SETFONT)
};

struct ProbeFont
{
    std::string strFace; // code page 950
    LONG nHeight = 0;
    LONG nWidth = 0;
    LONG nWeight = 0;
    BYTE nItalic = 0;
    BYTE nUnderline = 0;
    BYTE nStrikeOut = 0;
    BYTE nCharSet = 0;
};

struct ProbePaint
{
    bool bCompleted = false;   // the paint request was completed (the window no longer needs painting)
    bool bDrew = false;        // something was drawn
    bool bWholeClient = false; // one colour covers the whole client area
    COLORREF crColor = 0;      // that colour
};

struct ProbeCtlColor
{
    HBRUSH hBrush = nullptr;   // what the parent returned
    int nBkMode = 0;           // the background mode it left in the device context (opaque before)
    HBRUSH hDefault = nullptr; // what the default processing returns for the same request
};

// One probe per test: it makes the host window and, when it goes, destroys it and ends failure injection.
class CPanelProbe
{
public:
    CPanelProbe();
    ~CPanelProbe();
    CPanelProbe(const CPanelProbe&) = delete;
    CPanelProbe& operator=(const CPanelProbe&) = delete;

    // A visible top-level window standing for the host's window.
    HWND GetHost() const { return m_hHost; }
    void DestroyHost();
    // A handle that names no window (that of a window already destroyed).
    static HWND MakeStaleHandle();

    // The direct children of a window, in the system's order.
    static std::vector<HWND> GetChildren(HWND hParent);
    static bool IsWindowAlive(HWND hWnd);
    static bool GetWindow(HWND hWnd, ProbeWindow* pWindow);
    // False for a font that does not exist (deleted or never made).
    static bool GetFont(HFONT hFont, ProbeFont* pFont);
    // Fonts alive in the process, where the system can count them.
    static std::optional<int> CountFonts();

    // Places and shows a window as the host does with the rule window.
    static void PlaceAndShow(HWND hWnd, int x, int y, int nWidth, int nHeight);
    // Asks the window to paint its whole client area now and reports what it did.
    static ProbePaint Paint(HWND hWnd);
    // A child's colour request (nMsg one of WM_CTLCOLORMSGBOX..WM_CTLCOLORSTATIC) sent to its parent.
    static ProbeCtlColor RequestCtlColor(HWND hChild, UINT nMsg);

    // The next nCount window creations succeed and the one after fails; -1 ends the injection.
    static void FailWindowCreationAfter(int nCount);

private:
    HWND m_hHost;
};
