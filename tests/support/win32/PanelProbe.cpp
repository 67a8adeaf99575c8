// The window probe on the real window system: a real host window, the system's own answers about windows
// and fonts, pixels read back after painting, a CBT hook to make window creation fail.
#include "support/PanelProbe.h"

#include <cctype>
#include <cstring>

namespace
{
const char kHostClass[] = "daTestHostWindow";
// A window that paints in exactly this colour would count as not having drawn.
const COLORREF kUnpainted = RGB(1, 2, 3); // laid down before a paint, so that drawing shows

// Handles what is queued now and returns when the queue is empty, without waiting for more.
void PumpMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

HWND MakeHostWindow(DWORD dwStyle)
{
    // The static's initialiser registers the class on the first call only; registering the same
    // name again would fail.
    static const ATOM s_atom = []
    {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kHostClass;
        return ::RegisterClassExA(&wc);
    }();
    (void)s_atom;
    HWND hWnd = ::CreateWindowExA(0, kHostClass, "host", dwStyle, 0, 0, 800, 400, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    // Lets messages queued by the creation be handled before the window is used.
    PumpMessages();
    return hWnd;
}

std::string Upper(std::string str)
{
    // The cast keeps characters above 0x7F from reaching toupper as negative values, for which it
    // is undefined.
    for (char& ch : str)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return str;
}

// Failure injection through a CBT hook of this thread: a creation refused by the hook fails.
HHOOK s_hCreationHook = nullptr;
// -1 means off; 0 or more is the number of creations that still pass before one is refused.
int s_nCreationsLeft = -1;

LRESULT CALLBACK CreationHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && s_nCreationsLeft >= 0)
    {
        if (s_nCreationsLeft == 0)
        {
            // Switches itself off after one refusal. Armed with 2, the first two creations lower
            // the count to 1 and 0, the third is refused, and the fourth passes again. Each window
            // created on the thread counts, child windows included.
            s_nCreationsLeft = -1;
            return 1;
        }
        --s_nCreationsLeft;
    }
    return ::CallNextHookEx(s_hCreationHook, nCode, wParam, lParam);
}
} // namespace

CPanelProbe::CPanelProbe() : m_hHost(MakeHostWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE)) {}

CPanelProbe::~CPanelProbe()
{
    // The hook and its count are globals that would outlive the probe and reach the next test's
    // windows.
    FailWindowCreationAfter(-1);
    DestroyHost();
}

void CPanelProbe::DestroyHost()
{
    if (m_hHost != nullptr)
        ::DestroyWindow(m_hHost);
    // Cleared because the destructor calls this method again after an explicit call.
    m_hHost = nullptr;
    PumpMessages();
}

HWND CPanelProbe::MakeStaleHandle()
{
    HWND hWnd = MakeHostWindow(WS_OVERLAPPEDWINDOW);
    ::DestroyWindow(hWnd);
    // The value is not null but no longer names a window, unless the system gives it out again.
    return hWnd;
}

std::vector<HWND> CPanelProbe::GetChildren(HWND hParent)
{
    std::vector<HWND> children;
    if (!::IsWindow(hParent))
        return children;
    // Starts at the top of the Z order and goes down, so the topmost child comes first.
    for (HWND hChild = ::GetWindow(hParent, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        children.push_back(hChild);
    return children;
}

bool CPanelProbe::IsWindowAlive(HWND hWnd)
{
    return hWnd != nullptr && ::IsWindow(hWnd) != FALSE;
}

bool CPanelProbe::GetWindow(HWND hWnd, ProbeWindow* pWindow)
{
    if (pWindow == nullptr || !IsWindowAlive(hWnd))
        return false;
    pWindow->hWnd = hWnd;
    // For a top-level window GetParent can return the owner, so the style is checked first and
    // such a window is reported without a parent.
    pWindow->hParent = (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(hWnd) : nullptr;
    char szClass[256] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    pWindow->strClass = Upper(szClass);
    int nLength = ::GetWindowTextLengthA(hWnd);
    // The extra character holds the terminator that GetWindowTextA writes; the resize below cuts
    // the string to what was copied.
    std::string strText(static_cast<size_t>(nLength > 0 ? nLength : 0) + 1, '\0');
    int nCopied = ::GetWindowTextA(hWnd, strText.data(), static_cast<int>(strText.size()));
    strText.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    pWindow->strText = strText;
    pWindow->dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_STYLE));
    pWindow->nID = ::GetDlgCtrlID(hWnd);
    // GetWindowRect answers in screen coordinates, which are mapped to the parent's client area.
    // With that area's origin at (100, 50), {110, 70, 210, 100} becomes {10, 20, 110, 50} and is
    // stored as {10, 20, 100, 30}. With a null parent they stay screen coordinates.
    RECT rc;
    ::GetWindowRect(hWnd, &rc);
    ::MapWindowPoints(HWND_DESKTOP, pWindow->hParent, reinterpret_cast<POINT*>(&rc), 2);
    pWindow->rect = ProbeRect{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    pWindow->hFont = reinterpret_cast<HFONT>(::SendMessageA(hWnd, WM_GETFONT, 0, 0));
    return true;
}

bool CPanelProbe::GetFont(HFONT hFont, ProbeFont* pFont)
{
    // The type check turns away handles of other GDI objects, such as brushes, before the font is
    // read.
    if (hFont == nullptr || ::GetObjectType(hFont) != OBJ_FONT)
        return false;
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof(lf));
    if (::GetObjectA(hFont, sizeof(lf), &lf) == 0)
        return false;
    // A null pFont is allowed and makes the call a plain test of the handle.
    if (pFont != nullptr)
    {
        pFont->strFace = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        pFont->nHeight = lf.lfHeight;
        pFont->nWidth = lf.lfWidth;
        pFont->nWeight = lf.lfWeight;
        pFont->nItalic = lf.lfItalic;
        pFont->nUnderline = lf.lfUnderline;
        pFont->nStrikeOut = lf.lfStrikeOut;
        pFont->nCharSet = lf.lfCharSet;
    }
    return true;
}

std::optional<int> CPanelProbe::CountFonts()
{
    // The process's GDI objects, of which the fonts are the only ones the plug-in makes; a system that
    // keeps no count (Wine) gives 0 and "not implemented".
    ::SetLastError(ERROR_SUCCESS);
    // The last error was cleared first, since a stale "not implemented" from an earlier call would
    // turn a real count of 0 into no answer.
    DWORD nObjects = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    if (nObjects == 0 && ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        return std::nullopt;
    return static_cast<int>(nObjects);
}

void CPanelProbe::PlaceAndShow(HWND hWnd, int x, int y, int nWidth, int nHeight)
{
    ::SetWindowPos(hWnd, nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    PumpMessages();
}

// Fills the client area with a marker colour, forces a paint at once, and judges the result from
// eight sampled pixels: a sample that lost the marker proves drawing, and eight equal samples
// without it count as a fully painted client area.
ProbePaint CPanelProbe::Paint(HWND hWnd)
{
    ProbePaint paint;
    RECT rc;
    // An empty client area has no pixel to sample: a width of 0 would put the right-hand samples
    // at x = -1.
    if (!::GetClientRect(hWnd, &rc) || rc.right <= 0 || rc.bottom <= 0)
        return paint;
    HDC hDC = ::GetDC(hWnd);
    HBRUSH hUnpainted = ::CreateSolidBrush(kUnpainted);
    ::FillRect(hDC, &rc, hUnpainted);
    ::DeleteObject(hUnpainted);
    ::ReleaseDC(hWnd, hDC);

    ::InvalidateRect(hWnd, nullptr, FALSE);
    ::UpdateWindow(hWnd);
    // UpdateWindow paints before it returns, so an update region left over means that the window
    // did not validate itself. The invalidation asked for no background erase, which would have
    // covered the marker colour.
    paint.bCompleted = ::GetUpdateRect(hWnd, nullptr, FALSE) == FALSE;

    // The corners and the middles of the edges, where the labels never are at 96 dpi.
    const POINT aSamples[] = {{0, 0},
                              {rc.right - 1, 0},
                              {0, rc.bottom - 1},
                              {rc.right - 1, rc.bottom - 1},
                              {rc.right / 2, 0},
                              {rc.right / 2, rc.bottom - 1},
                              {0, rc.bottom / 2},
                              {rc.right - 1, rc.bottom / 2}};
    hDC = ::GetDC(hWnd);
    COLORREF crFirst = ::GetPixel(hDC, aSamples[0].x, aSamples[0].y);
    paint.bWholeClient = true;
    // For a client area of 100 by 40 the points are (0, 0), (99, 0), (0, 39), (99, 39), (50, 0),
    // (50, 39), (0, 20) and (99, 20).
    for (const POINT& pt : aSamples)
    {
        COLORREF cr = ::GetPixel(hDC, pt.x, pt.y);
        if (cr != kUnpainted)
            paint.bDrew = true;
        // The second test is needed because an untouched window is uniform too, in the marker
        // colour.
        if (cr != crFirst || cr == kUnpainted)
            paint.bWholeClient = false;
    }
    ::ReleaseDC(hWnd, hDC);
    // 0 is also the value of black, so the colour means something only together with bWholeClient.
    paint.crColor = paint.bWholeClient ? crFirst : 0;
    return paint;
}

// Sends the parent the colour message as the control itself would, with the control's device
// context and handle, and then gets the system's own answer to the same message.
ProbeCtlColor CPanelProbe::RequestCtlColor(HWND hChild, UINT nMsg)
{
    ProbeCtlColor result;
    HWND hParent = ::GetParent(hChild);
    HDC hDC = ::GetDC(hChild);
    ::SetBkMode(hDC, OPAQUE);
    result.hBrush = reinterpret_cast<HBRUSH>(
        ::SendMessageA(hParent, nMsg, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hChild)));
    // The mode was set to OPAQUE before the message, so any other value here was set by the
    // parent's handler. It is read before the default handling gets the same device context.
    result.nBkMode = ::GetBkMode(hDC);
    ::SetBkMode(hDC, OPAQUE);
    // Calling DefWindowProcA directly goes round the parent's window procedure and gives the brush
    // to compare with.
    result.hDefault = reinterpret_cast<HBRUSH>(
        ::DefWindowProcA(hParent, nMsg, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hChild)));
    ::ReleaseDC(hChild, hDC);
    return result;
}

void CPanelProbe::FailWindowCreationAfter(int nCount)
{
    s_nCreationsLeft = nCount;
    // The hook is installed once and covers this thread alone; arming again while it is in place
    // just sets a new count.
    if (nCount >= 0 && s_hCreationHook == nullptr)
        s_hCreationHook = ::SetWindowsHookExA(WH_CBT, &CreationHook, nullptr, ::GetCurrentThreadId());
    if (nCount < 0 && s_hCreationHook != nullptr)
    {
        ::UnhookWindowsHookEx(s_hCreationHook);
        s_hCreationHook = nullptr;
    }
}
