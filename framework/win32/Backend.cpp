// The framework's Win32 backend: real windows of a class registered by this module, whose window procedure
// hands every message to the CWnd's message map; system-class windows (the labels' "STATIC") subclassed
// only to learn of their end; texts from the module's own string-table resource; time from the C run-time.
#include "fw/detail/Backend.h"
#include "fw/ModuleContext.h"
#include "fw/Window.h"

#include <new>
#include <time.h> // _time64, _localtime64_s, _mktime64

extern "C" IMAGE_DOS_HEADER __ImageBase; // the linker's name for the base of this module's image

HINSTANCE FwModuleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

namespace
{
const char kClassName[] = "daFwWnd";
const char kPropObject[] = "daFwWnd.Object"; // the CWnd of a subclassed system-class window
const char kPropProc[] = "daFwWnd.Proc";     // its class's own window procedure

// Framework-class windows: the CWnd sits in the window's extra bytes from WM_NCCREATE to WM_NCDESTROY.
LRESULT CALLBACK FrameworkWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = reinterpret_cast<CWnd*>(::GetWindowLongPtrA(hWnd, 0));
    if (nMsg == WM_NCCREATE && pWnd == nullptr && lParam != 0)
    {
        pWnd = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (pWnd != nullptr)
        {
            ::SetWindowLongPtrA(hWnd, 0, reinterpret_cast<LONG_PTR>(pWnd));
            if (pWnd->m_hWnd == nullptr)
                pWnd->FwAttach(hWnd);
        }
    }
    if (pWnd == nullptr)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    if (nMsg == WM_NCDESTROY)
    {
        ::SetWindowLongPtrA(hWnd, 0, 0);
        if (pWnd->m_hWnd == hWnd)
            pWnd->FwDetach();
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    }
    if (nMsg == WM_CREATE && pWnd->m_hWnd == nullptr)
        pWnd->FwAttach(hWnd);
    // A C++ exception cannot travel through the system's frames that called this procedure; one that a
    // handler lets out ends here, as a failed creation or a message without effect.
    try
    {
        return pWnd->WindowProc(nMsg, wParam, lParam);
    }
    catch (...)
    {
        return nMsg == WM_CREATE ? -1 : 0;
    }
}

// System-class windows keep their class's behaviour; the CWnd is only detached when the window dies.
LRESULT CALLBACK SystemWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC pfnClassProc = reinterpret_cast<WNDPROC>(::GetPropA(hWnd, kPropProc));
    if (nMsg == WM_NCDESTROY)
    {
        CWnd* pWnd = static_cast<CWnd*>(::RemovePropA(hWnd, kPropObject));
        ::RemovePropA(hWnd, kPropProc);
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == &SystemWndProc &&
            pfnClassProc != nullptr)
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnClassProc));
        if (pWnd != nullptr && pWnd->m_hWnd == hWnd)
            pWnd->FwDetach();
    }
    if (pfnClassProc == nullptr)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return ::CallWindowProcA(pfnClassProc, hWnd, nMsg, wParam, lParam);
}

// The framework class of this module, registered on first use and unregistered when the module goes (a
// class that a DLL leaves registered would keep a window procedure that is no longer mapped).
class CFrameworkClass
{
public:
    CFrameworkClass()
    {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &FrameworkWndProc;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = FwModuleInstance();
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = nullptr; // the window paints its own background
        wc.lpszClassName = kClassName;
        m_bRegistered = ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    ~CFrameworkClass()
    {
        if (m_bRegistered)
            ::UnregisterClassA(kClassName, FwModuleInstance());
    }
    CFrameworkClass(const CFrameworkClass&) = delete;
    CFrameworkClass& operator=(const CFrameworkClass&) = delete;

    bool IsRegistered() const { return m_bRegistered; }

private:
    bool m_bRegistered = false;
};

bool EnsureFrameworkClass()
{
    static CFrameworkClass s_class;
    return s_class.IsRegistered();
}

// A child's control id travels in the menu argument.
HMENU ChildID(DWORD dwStyle, UINT nID)
{
    return (dwStyle & WS_CHILD) != 0 ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)) : nullptr;
}
} // namespace

namespace fwbackend
{
HWND CreateWindowFor(CWnd* pWnd, LPCSTR lpszClassName, LPCSTR lpszText, DWORD dwStyle, const RECT& rect,
                     HWND hParent, UINT nID, HINSTANCE hInstance)
{
    const int nWidth = rect.right - rect.left;
    const int nHeight = rect.bottom - rect.top;
    if (pWnd != nullptr && lpszClassName == nullptr)
    {
        if (!EnsureFrameworkClass())
            return nullptr;
        return ::CreateWindowExA(0, kClassName, lpszText, dwStyle, rect.left, rect.top, nWidth, nHeight,
                                 hParent, ChildID(dwStyle, nID), FwModuleInstance(), pWnd);
    }
    HWND hWnd = ::CreateWindowExA(0, lpszClassName, lpszText, dwStyle, rect.left, rect.top, nWidth, nHeight,
                                  hParent, ChildID(dwStyle, nID), hInstance, nullptr);
    if (hWnd == nullptr || pWnd == nullptr)
        return hWnd;
    LONG_PTR pfnClassProc = ::GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
    if (!::SetPropA(hWnd, kPropProc, reinterpret_cast<HANDLE>(pfnClassProc)) ||
        !::SetPropA(hWnd, kPropObject, static_cast<HANDLE>(pWnd)))
    {
        // Without its properties the object could not learn of the window's end: no window then.
        ::RemovePropA(hWnd, kPropProc);
        ::DestroyWindow(hWnd);
        return nullptr;
    }
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SystemWndProc));
    return hWnd;
}

BOOL DestroyWindow(HWND hWnd)
{
    return ::DestroyWindow(hWnd);
}

LRESULT DefWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
}

HWND GetDlgItem(HWND hParent, int nID)
{
    return hParent != nullptr ? ::GetDlgItem(hParent, nID) : nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    return ::GetDlgCtrlID(hWnd);
}

HWND GetParent(HWND hWnd)
{
    // The parent of a child window; a top-level window has none (GetParent would give its owner).
    if (hWnd == nullptr || (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) == 0)
        return nullptr;
    return ::GetParent(hWnd);
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    return ::MoveWindow(hWnd, x, y, nWidth, nHeight, bRepaint);
}

CString GetWindowText(HWND hWnd)
{
    CString strText;
    int nLength = ::GetWindowTextLengthA(hWnd);
    if (nLength <= 0)
        return strText;
    char* pBuffer = strText.GetBuffer(nLength);
    int nCopied = ::GetWindowTextA(hWnd, pBuffer, nLength + 1);
    strText.ReleaseBuffer(nCopied > 0 ? nCopied : 0);
    return strText;
}

HDC BeginPaint(HWND hWnd, void** ppState)
{
    if (ppState != nullptr)
        *ppState = nullptr;
    if (hWnd == nullptr || ppState == nullptr)
        return nullptr;
    PAINTSTRUCT* pPaint = new (std::nothrow) PAINTSTRUCT;
    if (pPaint == nullptr)
    {
        ::ValidateRect(hWnd, nullptr); // no drawing, but the request is completed all the same
        return nullptr;
    }
    HDC hDC = ::BeginPaint(hWnd, pPaint);
    if (hDC == nullptr)
    {
        delete pPaint;
        ::ValidateRect(hWnd, nullptr);
        return nullptr;
    }
    *ppState = pPaint;
    return hDC;
}

void EndPaint(HWND hWnd, void* pState)
{
    PAINTSTRUCT* pPaint = static_cast<PAINTSTRUCT*>(pState);
    if (pPaint == nullptr)
        return;
    ::EndPaint(hWnd, pPaint);
    delete pPaint;
}

void FillSolidRect(HDC hDC, const RECT& rect, COLORREF crColor)
{
    if (hDC == nullptr)
        return;
    // An opaque empty text fills the rectangle with the background colour, without a brush to make.
    COLORREF crOld = ::SetBkColor(hDC, crColor);
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    if (crOld != CLR_INVALID)
        ::SetBkColor(hDC, crOld);
}

int SetBkMode(HDC hDC, int nMode)
{
    return hDC != nullptr ? ::SetBkMode(hDC, nMode) : 0;
}

int GetBkMode(HDC hDC)
{
    return hDC != nullptr ? ::GetBkMode(hDC) : 0;
}

BOOL LoadModuleString(const CFwModuleState& state, UINT nID, CString& strOut)
{
    strOut.Empty();
    HINSTANCE hInstance = state.GetInstance();
    if (hInstance == nullptr)
        return FALSE; // a module without resources of its own (the default module state)
    // The resource's length first (a zero buffer size gives a read-only pointer to the UTF-16 text), then
    // the text in the process's ANSI code page.
    const WCHAR* pWide = nullptr;
    int nWide = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&pWide), 0);
    if (nWide <= 0 || pWide == nullptr)
        return FALSE;
    int nBytes = ::WideCharToMultiByte(CP_ACP, 0, pWide, nWide, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return FALSE;
    char* pBuffer = strOut.GetBuffer(nBytes);
    int nCopied = ::LoadStringA(hInstance, nID, pBuffer, nBytes + 1);
    strOut.ReleaseBuffer(nCopied > 0 ? nCopied : 0);
    return nCopied > 0 ? TRUE : FALSE;
}

FwTime64 CurrentTime()
{
    // Through the C run-time's clock on purpose: a host may interpose it to run on simulated time.
    return static_cast<FwTime64>(::_time64(nullptr));
}

bool LocalTime(FwTime64 tTime, struct tm* pOut)
{
    __time64_t t = static_cast<__time64_t>(tTime);
    return ::_localtime64_s(pOut, &t) == 0;
}

bool MakeLocalTime(struct tm* pInOut, FwTime64* pOut)
{
    __time64_t t = ::_mktime64(pInOut);
    if (t == static_cast<__time64_t>(-1))
        return false;
    *pOut = static_cast<FwTime64>(t);
    return true;
}
} // namespace fwbackend
