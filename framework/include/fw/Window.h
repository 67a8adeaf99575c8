// The window layer: CWnd with a message map, static labels, fonts and device contexts, as much of a window
// framework as the plug-in's rule window and settings panel need. The common code (framework/common)
// works on the Windows-named calls of the backend; the POSIX backend keeps its windows in memory
// (WindowSystem.h lets tests read them), the Win32 backend makes real windows.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

class CWnd;
class CDC;

// A message map is a table of entries; each entry handles the messages nFirst..nLast with a thunk that
// unpacks the arguments and calls the class's handler.
typedef LRESULT (*FwMessageThunk)(CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
struct FwMessageEntry
{
    UINT nFirst;
    UINT nLast;
    FwMessageThunk pfnThunk;
};
struct FwMessageMap
{
    const FwMessageEntry* pEntries;
    int nEntries;
};

// Handler entries for a class CLS: int CLS::OnCreate(LPCREATESTRUCT), void CLS::OnPaint(),
// HBRUSH CLS::OnCtlColor(CDC*, CWnd*, UINT nCtlColor), void CLS::OnDestroy().
#define FW_ON_WM_CREATE(CLS)                                                                                 \
    FwMessageEntry                                                                                           \
    {                                                                                                        \
        WM_CREATE, WM_CREATE, [](CWnd* pWnd, UINT, WPARAM, LPARAM lParam) -> LRESULT {                       \
            return static_cast<CLS*>(pWnd)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));              \
        }                                                                                                    \
    }
#define FW_ON_WM_PAINT(CLS)                                                                                  \
    FwMessageEntry                                                                                           \
    {                                                                                                        \
        WM_PAINT, WM_PAINT,                                                                                  \
            [](CWnd* pWnd, UINT, WPARAM, LPARAM) -> LRESULT                                                  \
        {                                                                                                    \
            static_cast<CLS*>(pWnd)->OnPaint();                                                              \
            return 0;                                                                                        \
        }                                                                                                    \
    }
#define FW_ON_WM_CTLCOLOR(CLS)                                                                               \
    FwMessageEntry                                                                                           \
    {                                                                                                        \
        WM_CTLCOLORMSGBOX, WM_CTLCOLORSTATIC,                                                                \
            [](CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) -> LRESULT                               \
        {                                                                                                    \
            return FwDispatchCtlColor(pWnd, nMsg, wParam, lParam,                                            \
                                      [](CWnd* p, CDC* pDC, CWnd* pChild, UINT nType)                        \
                                      { return static_cast<CLS*>(p)->OnCtlColor(pDC, pChild, nType); });     \
        }                                                                                                    \
    }
#define FW_ON_WM_DESTROY(CLS)                                                                                \
    FwMessageEntry                                                                                           \
    {                                                                                                        \
        WM_DESTROY, WM_DESTROY,                                                                              \
            [](CWnd* pWnd, UINT, WPARAM, LPARAM) -> LRESULT                                                  \
        {                                                                                                    \
            static_cast<CLS*>(pWnd)->OnDestroy();                                                            \
            return 0;                                                                                        \
        }                                                                                                    \
    }

// Control types of the colour request (the WM_CTLCOLOR* message less WM_CTLCOLORMSGBOX).
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

class CGdiObject
{
public:
    CGdiObject() noexcept = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const noexcept { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject) noexcept;
    HGDIOBJ Detach() noexcept;
    BOOL DeleteObject() noexcept; // FALSE when it holds nothing

    HGDIOBJ m_hObject = nullptr;
};

class CFont : public CGdiObject
{
public:
    BOOL CreateFontIndirect(const LOGFONTA* pLogFont);
    operator HFONT() const noexcept { return static_cast<HFONT>(m_hObject); }
};

// A device context for painting; CPaintDC begins painting a window and ends it when it goes.
class CDC
{
public:
    explicit CDC(HDC hDC = nullptr) noexcept : m_hDC(hDC) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const noexcept { return m_hDC; }
    void FillSolidRect(const RECT& rect, COLORREF crColor);
    int SetBkMode(int nBkMode);
    int GetBkMode() const;

    HDC m_hDC;
};

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    HWND m_hWnd;
    void* m_pPaintState;
};

class CWnd
{
public:
    CWnd() noexcept = default;
    virtual ~CWnd(); // destroys a window that still exists
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    operator HWND() const noexcept { return GetSafeHwnd(); }

    // The window object made for hWnd while the current module was current; null for other handles.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Creates the window. lpszClassName null: the framework's own class, whose messages go through this
    // object's message map (WM_CREATE arrives before Create returns). Otherwise a window of that system
    // class (for example "STATIC"), mapped to this object.
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    // The same with the parent given by its handle (a window that belongs to another module).
    BOOL CreateInParent(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        HWND hParent, UINT nID);
    virtual BOOL DestroyWindow();

    CWnd* GetDlgItem(int nID) const; // the child with that control id, or null
    int GetDlgCtrlID() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void GetClientRect(LPRECT lpRect) const;
    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    CString GetWindowText() const;

    // Pre-translation of a message aimed at this window; none by default.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Dispatch through the message map; unhandled messages get the default processing.
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
    virtual const FwMessageMap* GetMessageMap() const { return nullptr; }

    // The default processing of the message being handled.
    LRESULT Default();

    // Default handlers, for derived handlers to fall back on.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnDestroy();

    HWND m_hWnd = nullptr;

    // Called by the backend: attach and detach the object from a handle.
    void FwAttach(HWND hWnd);
    void FwDetach();

private:
    struct CurrentMessage
    {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current{WM_NULL, 0, 0};
    class CFwModuleState* m_pModuleState = nullptr;
};

class CStatic : public CWnd
{
public:
    using CWnd::Create;
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
};

// Unpacks a WM_CTLCOLOR* message for a handler.
LRESULT FwDispatchCtlColor(CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                           HBRUSH (*pfnHandler)(CWnd*, CDC*, CWnd*, UINT));

// The application object of a library: only pre-translation of messages.
class CWinApp
{
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr) noexcept : m_pszAppName(lpszAppName) {}
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Walks from the message's window up through its parents, asking each framework window of the
    // current module to pre-translate it; nonzero when one of them did (the host must not dispatch it).
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    LPCSTR m_pszAppName;
};
