/*
 * Keeps windows, fonts and device contexts as plain records in one process-wide state, keyed by
 * the numeric value of their handles, and draws nothing. A message runs synchronously: it goes to
 * the window's own procedure, or to the default processing when the window has none. Handlers may
 * create or destroy windows while they run, so a record must be looked up again by its handle
 * after a message has been sent. Painting, repaint requests and message boxes are recorded for
 * later queries. The state has no lock, so callers must not use it from several threads at once.
 */
#include "WindowSystem.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// One window. A null pfnProc stands for a window without a procedure, whose messages get the
// default processing. The children are held as handles in creation order; the records themselves
// belong to the map in System.
struct Window
{
    FwOsWindowInfo info;
    std::vector<HWND> children;
    FwOsWndProc pfnProc = nullptr;
    void* pUser = nullptr;
    std::vector<FwOsPaintOp> paintLog;
    // Set before WM_DESTROY goes out, so a handler that destroys the same window again gets FALSE
    // instead of recursing.
    bool bDestroying = false;
};

// Names its window by handle, not by pointer, so a context that outlives the window finds nothing
// rather than a freed record.
struct DeviceContext
{
    HWND hWnd = nullptr;
    int nBkMode = OPAQUE;
};

// Windows are held through unique_ptr and map nodes do not move, so a Window pointer survives the
// making or erasing of other windows and ends only with its own entry.
struct System
{
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::map<std::uintptr_t, LOGFONTA> fonts;
    std::map<std::uintptr_t, std::unique_ptr<DeviceContext>> dcs;
    std::vector<FwOsMessageBox> boxes;
    // One counter serves windows, fonts and device contexts, so their handles never coincide. The
    // first one given out is 0x10004, well above the fixed values below.
    std::uintptr_t nNextHandle = 0x10000;
    // Creation calls still let through before one is made to fail; -1 means no failure is planned.
    int nCreationsBeforeFailure = -1;
};

System& Sys()
{
    static System s_system;
    return s_system;
}

// Stock objects live at fixed small handle values that no other object takes.
constexpr std::uintptr_t kStockBase = 0x100;
// Lies past the last stock object (0x100 + 19 * 4 = 0x14C), so the default answer can be told
// apart from a stock brush.
constexpr std::uintptr_t kDefaultCtlColorBrush = 0x200;

// The counter only moves forward, so the handle of a destroyed object is not given to a new one
// and a stale handle is simply not found.
std::uintptr_t NewHandle()
{
    System& s = Sys();
    s.nNextHandle += 4;
    return s.nNextHandle;
}

// Null for a null, unknown or destroyed handle. The pointer is good only until that window is
// erased, which any dispatched message may bring about.
Window* Find(HWND hWnd)
{
    auto& windows = Sys().windows;
    auto it = windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    return it == windows.end() ? nullptr : it->second.get();
}

DeviceContext* FindDc(HDC hDC)
{
    auto& dcs = Sys().dcs;
    auto it = dcs.find(reinterpret_cast<std::uintptr_t>(hDC));
    return it == dcs.end() ? nullptr : it->second.get();
}

HDC NewDc(HWND hWnd)
{
    std::uintptr_t h = NewHandle();
    auto pDc = std::make_unique<DeviceContext>();
    pDc->hWnd = hWnd;
    Sys().dcs[h] = std::move(pDc);
    return reinterpret_cast<HDC>(h);
}

void FreeDc(HDC hDC)
{
    Sys().dcs.erase(reinterpret_cast<std::uintptr_t>(hDC));
}

// The record is not touched once the procedure has been called, because the procedure may have
// destroyed the window. A handle that is no window yields 0.
LRESULT Dispatch(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return 0;
    if (pWindow->pfnProc != nullptr)
        return pWindow->pfnProc(pWindow->pUser, hWnd, nMsg, wParam, lParam);
    return FwOsDefWindowProc(hWnd, nMsg, wParam, lParam);
}
} // namespace

HWND FwOsCreateWindow(LPCSTR lpszClass, LPCSTR lpszText, DWORD dwStyle, const RECT& rect, HWND hParent,
                      UINT nID, FwOsWndProc pfnProc, void* pUser)
{
    System& s = Sys();
    // With a count of 2, two calls pass (2 to 1, 1 to 0), the third fails and switches the
    // countdown off. Calls refused below for a bad parent have already been counted.
    if (s.nCreationsBeforeFailure == 0)
    {
        s.nCreationsBeforeFailure = -1;
        return nullptr;
    }
    if (s.nCreationsBeforeFailure > 0)
        --s.nCreationsBeforeFailure;

    Window* pParent = hParent != nullptr ? Find(hParent) : nullptr;
    if (hParent != nullptr && pParent == nullptr)
        return nullptr;
    // A child style needs a parent; a window without that style may still name one, and is then
    // listed among its children and destroyed with it.
    if ((dwStyle & WS_CHILD) != 0 && pParent == nullptr)
        return nullptr;

    HWND hWnd = reinterpret_cast<HWND>(NewHandle());
    auto pWindow = std::make_unique<Window>();
    pWindow->info.hWnd = hWnd;
    pWindow->info.hParent = hParent;
    pWindow->info.strClass = lpszClass != nullptr ? lpszClass : "";
    pWindow->info.strText = lpszText != nullptr ? lpszText : "";
    pWindow->info.dwStyle = dwStyle;
    pWindow->info.nID = nID;
    pWindow->info.rect = rect;
    pWindow->info.bNeedsPaint = true;
    pWindow->pfnProc = pfnProc;
    pWindow->pUser = pUser;
    // Registered and linked to the parent before WM_CREATE, so the handler can already use the
    // handle and make children under it. The local pWindow is empty from here on.
    s.windows[reinterpret_cast<std::uintptr_t>(hWnd)] = std::move(pWindow);
    if (pParent != nullptr)
        pParent->children.push_back(hWnd);

    if (pfnProc != nullptr)
    {
        CREATESTRUCTA cs{};
        cs.lpCreateParams = pUser;
        cs.hwndParent = hParent;
        cs.x = rect.left;
        cs.y = rect.top;
        cs.cx = rect.right - rect.left;
        cs.cy = rect.bottom - rect.top;
        cs.style = static_cast<LONG>(dwStyle);
        cs.lpszName = lpszText;
        cs.lpszClass = lpszClass;
        // A handler returning -1 refuses the window. It is then destroyed in the ordinary way, so
        // the same procedure still receives WM_DESTROY and WM_NCDESTROY.
        if (pfnProc(pUser, hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
        {
            FwOsDestroyWindow(hWnd);
            return nullptr;
        }
    }
    return hWnd;
}

// The order is WM_DESTROY to the window while its children still exist, then the children, then
// WM_NCDESTROY as its last message, and only then is the record unlinked and erased.
BOOL FwOsDestroyWindow(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr || pWindow->bDestroying)
        return FALSE;
    pWindow->bDestroying = true;
    Dispatch(hWnd, WM_DESTROY, 0, 0);
    // The handler may have destroyed children already; take what is left.
    pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return TRUE;
    // Iterates over a copy, since each destroyed child removes itself from the parent's own list.
    // A child that has gone in the meantime just returns FALSE.
    std::vector<HWND> children = pWindow->children;
    for (HWND hChild : children)
        FwOsDestroyWindow(hChild);
    Dispatch(hWnd, WM_NCDESTROY, 0, 0);
    pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return TRUE;
    if (Window* pParent = Find(pWindow->info.hParent))
    {
        auto& siblings = pParent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
    }
    Sys().windows.erase(reinterpret_cast<std::uintptr_t>(hWnd));
    return TRUE;
}

LRESULT FwOsDefWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    Window* pWindow = Find(hWnd);
    switch (nMsg)
    {
    case WM_CREATE:
        return 0;
    case WM_SETFONT:
        if (pWindow != nullptr)
        {
            // Only the handle is stored. The font stays the caller's: destroying the window does
            // not delete it, and deleting the font does not clear it here.
            pWindow->info.hFont = reinterpret_cast<HFONT>(wParam);
            if (lParam != 0)
            {
                ++pWindow->info.nRepaints;
                pWindow->info.bNeedsPaint = true;
            }
        }
        return 0;
    case WM_GETFONT:
        return pWindow != nullptr ? reinterpret_cast<LRESULT>(pWindow->info.hFont) : 0;
    case WM_SETTEXT:
        if (pWindow != nullptr)
            pWindow->info.strText = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_PAINT:
        // Default painting validates the window without drawing.
        if (pWindow != nullptr)
            pWindow->info.bNeedsPaint = false;
        return 0;
    default:
        // The seven colour messages are numbered without a gap, 0x0132 to 0x0138, so a range test
        // covers them.
        if (nMsg >= WM_CTLCOLORMSGBOX && nMsg <= WM_CTLCOLORSTATIC)
            return static_cast<LRESULT>(kDefaultCtlColorBrush);
        return 0;
    }
}

// Looks at direct children only; with duplicate ids the one created first wins.
HWND FwOsGetDlgItem(HWND hParent, int nID)
{
    Window* pParent = Find(hParent);
    if (pParent == nullptr)
        return nullptr;
    for (HWND hChild : pParent->children)
    {
        Window* pChild = Find(hChild);
        if (pChild != nullptr && static_cast<int>(pChild->info.nID) == nID)
            return hChild;
    }
    return nullptr;
}

HWND FwOsGetParent(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr ? pWindow->info.hParent : nullptr;
}

BOOL FwOsMoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return FALSE;
    // The far edges in 64 bits, held to the int range: a size beyond it is no overflow.
    auto edge = [](int nStart, int nSize)
    {
        // For example, x = 10 and width 100 give a right edge of 110, while x = INT_MAX and width
        // 10 stay at INT_MAX.
        const long long nEdge = static_cast<long long>(nStart) + nSize;
        return static_cast<LONG>(std::clamp<long long>(nEdge, INT_MIN, INT_MAX));
    };
    pWindow->info.rect = RECT{x, y, edge(x, nWidth), edge(y, nHeight)};
    if (bRepaint)
    {
        ++pWindow->info.nRepaints;
        pWindow->info.bNeedsPaint = true;
    }
    return TRUE;
}

// Marks the window as painted and opens a context that stays in the map until FwOsEndPaint frees
// it, so the two calls must be paired.
HDC FwOsBeginPaint(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return nullptr;
    pWindow->info.bNeedsPaint = false;
    return NewDc(hWnd);
}

void FwOsEndPaint(HWND, HDC hDC)
{
    FreeDc(hDC);
}

// Appends the rectangle and colour to the window's paint log, in call order. The log keeps growing
// over repeated paints for as long as the window lives.
void FwOsFillSolidRect(HDC hDC, const RECT& rect, COLORREF crColor)
{
    DeviceContext* pDc = FindDc(hDC);
    if (pDc == nullptr)
        return;
    if (Window* pWindow = Find(pDc->hWnd))
        pWindow->paintLog.push_back(FwOsPaintOp{rect, crColor});
}

// Returns the previous mode, or 0 for an unknown context or mode; 0 is neither TRANSPARENT (1) nor
// OPAQUE (2).
int FwOsSetBkMode(HDC hDC, int nMode)
{
    DeviceContext* pDc = FindDc(hDC);
    if (pDc == nullptr || (nMode != TRANSPARENT && nMode != OPAQUE))
        return 0;
    int nOld = pDc->nBkMode;
    pDc->nBkMode = nMode;
    return nOld;
}

int FwOsGetBkMode(HDC hDC)
{
    DeviceContext* pDc = FindDc(hDC);
    return pDc != nullptr ? pDc->nBkMode : 0;
}

bool FwOsGetWindowInfo(HWND hWnd, FwOsWindowInfo* pInfo)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr || pInfo == nullptr)
        return false;
    *pInfo = pWindow->info;
    return true;
}

std::vector<HWND> FwOsGetChildren(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr ? pWindow->children : std::vector<HWND>();
}

int FwOsGetWindowCount()
{
    return static_cast<int>(Sys().windows.size());
}

// A null pLogFont merely asks whether the font exists. Stock objects are not in the map and give
// false.
bool FwOsGetFontInfo(HFONT hFont, LOGFONTA* pLogFont)
{
    auto& fonts = Sys().fonts;
    auto it = fonts.find(reinterpret_cast<std::uintptr_t>(hFont));
    if (it == fonts.end())
        return false;
    if (pLogFont != nullptr)
        *pLogFont = it->second;
    return true;
}

int FwOsGetFontCount()
{
    return static_cast<int>(Sys().fonts.size());
}

bool FwOsPaint(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr)
        return false;
    // Raised first so that the flag afterwards shows whether the handler validated the window,
    // through FwOsBeginPaint or the default processing. A handler that does neither, or destroys
    // the window, makes the result false.
    pWindow->info.bNeedsPaint = true;
    Dispatch(hWnd, WM_PAINT, 0, 0);
    pWindow = Find(hWnd);
    return pWindow != nullptr && !pWindow->info.bNeedsPaint;
}

std::vector<FwOsPaintOp> FwOsGetPaintLog(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr ? pWindow->paintLog : std::vector<FwOsPaintOp>();
}

// Plays the part of a control about to paint: its parent, not the control, is asked for the brush,
// with a fresh context that starts out OPAQUE. A control without a parent gets a null brush.
HBRUSH FwOsRequestCtlColor(HWND hChild, UINT nMsg, int* pnBkMode)
{
    Window* pChild = Find(hChild);
    if (pChild == nullptr)
        return nullptr;
    if (nMsg == 0)
        nMsg = WM_CTLCOLORSTATIC;
    HDC hDC = NewDc(hChild);
    LRESULT result =
        Dispatch(pChild->info.hParent, nMsg, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hChild));
    // Must be read before the context is freed, as a freed one reports 0.
    if (pnBkMode != nullptr)
        *pnBkMode = FwOsGetBkMode(hDC);
    FreeDc(hDC);
    return reinterpret_cast<HBRUSH>(result);
}

HBRUSH FwOsDefaultCtlColorBrush()
{
    return reinterpret_cast<HBRUSH>(kDefaultCtlColorBrush);
}

std::vector<FwOsMessageBox> FwOsGetMessageBoxes()
{
    return Sys().boxes;
}

void FwOsClearMessageBoxes()
{
    Sys().boxes.clear();
}

void FwOsFailWindowCreationAfter(int nCount)
{
    Sys().nCreationsBeforeFailure = nCount;
}

// ---- the Windows-named calls -------------------------------------------------------------------------

LRESULT SendMessageA(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(hWnd, nMsg, wParam, lParam);
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr || lpRect == nullptr)
        return FALSE;
    // The client area is the whole window moved to the origin, with no borders: 10, 20, 110, 70
    // becomes 0, 0, 100, 50.
    const RECT& r = pWindow->info.rect;
    *lpRect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    return Find(hWnd) != nullptr ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int nObject)
{
    if (nObject < 0 || nObject > 19)
        return nullptr;
    // NULL_BRUSH (5), for example, becomes 0x100 + 20 = 0x114.
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<std::uintptr_t>(nObject) * 4);
}

HFONT CreateFontIndirectA(const LOGFONTA* pLogFont)
{
    if (pLogFont == nullptr)
        return nullptr;
    std::uintptr_t h = NewHandle();
    Sys().fonts[h] = *pLogFont;
    return reinterpret_cast<HFONT>(h);
}

// Only fonts from CreateFontIndirectA can be deleted; stock objects, null and a font already
// deleted give FALSE.
BOOL DeleteObject(HGDIOBJ hObject)
{
    return Sys().fonts.erase(reinterpret_cast<std::uintptr_t>(hObject)) != 0 ? TRUE : FALSE;
}

// Does not wait for anyone: the box is recorded with copies of its texts and answered with IDOK at
// once.
int MessageBoxA(HWND hOwner, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    Sys().boxes.push_back(FwOsMessageBox{hOwner, lpText != nullptr ? lpText : "",
                                         lpCaption != nullptr ? lpCaption : "", uType});
    return IDOK;
}

HRESULT CoCreateGuid(GUID* pGuid)
{
    if (pGuid == nullptr)
        return E_INVALIDARG;
    // A random (version 4) GUID from one read of the kernel's generator: a task or a batch costs one
    // system call. Without random bytes there is no GUID, as with UuidCreate's failure: the caller's
    // identity stays empty.
    unsigned char raw[16];
    size_t nHave = 0;
    // A read may deliver fewer bytes than asked or be interrupted by a signal; the loop then goes
    // on from nHave.
    while (nHave < sizeof(raw))
    {
        const ssize_t nRead = getrandom(raw + nHave, sizeof(raw) - nHave, 0);
        if (nRead > 0)
            nHave += static_cast<size_t>(nRead);
        else if (nRead == 0 || errno != EINTR)
            return E_FAIL; // a read of nothing would only come again: no GUID rather than a hang
    }
    // The top four bits become 4 and the rest stays random, so 0xAB turns into 0x4B. In the next
    // line the top two bits become 10, so 0xFF turns into 0xBF.
    raw[6] = static_cast<unsigned char>((raw[6] & 0x0F) | 0x40); // version 4: random
    raw[8] = static_cast<unsigned char>((raw[8] & 0x3F) | 0x80); // the standard variant
    // The fields are put together with the high byte first, and UuidToStringA takes them apart the
    // same way, so the text shows the raw bytes in order on any byte order.
    pGuid->Data1 = (std::uint32_t(raw[0]) << 24) | (std::uint32_t(raw[1]) << 16) |
                   (std::uint32_t(raw[2]) << 8) | std::uint32_t(raw[3]);
    pGuid->Data2 = static_cast<std::uint16_t>((raw[4] << 8) | raw[5]);
    pGuid->Data3 = static_cast<std::uint16_t>((raw[6] << 8) | raw[7]);
    std::memcpy(pGuid->Data4, raw + 8, 8);
    return S_OK;
}

// On success the caller owns the text and gives it back with RpcStringFreeA; on failure *pText is
// left as it was.
RPC_STATUS UuidToStringA(const UUID* pUuid, RPC_CSTR* pText)
{
    if (pUuid == nullptr || pText == nullptr)
        return -1;
    unsigned char raw[16];
    raw[0] = static_cast<unsigned char>(pUuid->Data1 >> 24);
    raw[1] = static_cast<unsigned char>(pUuid->Data1 >> 16);
    raw[2] = static_cast<unsigned char>(pUuid->Data1 >> 8);
    raw[3] = static_cast<unsigned char>(pUuid->Data1);
    raw[4] = static_cast<unsigned char>(pUuid->Data2 >> 8);
    raw[5] = static_cast<unsigned char>(pUuid->Data2);
    raw[6] = static_cast<unsigned char>(pUuid->Data3 >> 8);
    raw[7] = static_cast<unsigned char>(pUuid->Data3);
    std::memcpy(raw + 8, pUuid->Data4, 8);
    // 32 digits, 4 hyphens and the terminating null.
    char* pBuffer = static_cast<char*>(std::malloc(37));
    if (pBuffer == nullptr)
        return -1;
    // 8-4-4-4-12 lower-case hexadecimal digits.
    static const char kDigits[] = "0123456789abcdef";
    char* pOut = pBuffer;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *pOut++ = '-';
        *pOut++ = kDigits[raw[i] >> 4];
        *pOut++ = kDigits[raw[i] & 0x0F];
    }
    *pOut = '\0';
    *pText = reinterpret_cast<RPC_CSTR>(pBuffer);
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* pText)
{
    if (pText != nullptr)
    {
        // Freeing null does nothing and the pointer is cleared afterwards, so a second call with
        // the same variable is harmless.
        std::free(*pText);
        *pText = nullptr;
    }
    return RPC_S_OK;
}
