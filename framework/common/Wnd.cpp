/*
 * Wraps GDI objects, device contexts and windows in C++ objects, with much of the system work
 * passed to the backend. A CWnd is tied to its handle through the module state's window map, which
 * is how a bare handle leads back to its object. Incoming messages enter WindowProc, which
 * searches the message map and otherwise runs default processing. Handlers can also reach that
 * processing through Default, which relies on the message WindowProc recorded. The application
 * object offers messages to the mapped windows before dispatch.
 */
#include "fw/ModuleContext.h"
#include "fw/Window.h"
#include "fw/detail/Backend.h"

// ---- GDI objects -------------------------------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ hObject) noexcept
{
    if (hObject == nullptr)
        return FALSE;
    // One handle is owned at a time, so the old object goes before the new one is stored.
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() noexcept
{
    HGDIOBJ hObject = m_hObject;
    m_hObject = nullptr;
    return hObject;
}

BOOL CGdiObject::DeleteObject() noexcept
{
    if (m_hObject == nullptr)
        return FALSE;
    HGDIOBJ hObject = m_hObject;
    m_hObject = nullptr;
    return ::DeleteObject(hObject);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* pLogFont)
{
    if (pLogFont == nullptr)
        return FALSE;
    // If creation fails, Attach refuses the null handle and the previous font stays in place.
    return Attach(::CreateFontIndirectA(pLogFont));
}

// ---- device contexts ---------------------------------------------------------------------------------

void CDC::FillSolidRect(const RECT& rect, COLORREF crColor)
{
    fwbackend::FillSolidRect(m_hDC, rect, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return fwbackend::SetBkMode(m_hDC, nBkMode);
}

int CDC::GetBkMode() const
{
    return fwbackend::GetBkMode(m_hDC);
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_hWnd(pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr), m_pPaintState(nullptr)
{
    // BeginPaint fills m_pPaintState, which the destructor hands back to EndPaint, so the object's
    // scope is the painting period.
    m_hDC = fwbackend::BeginPaint(m_hWnd, &m_pPaintState);
}

CPaintDC::~CPaintDC()
{
    fwbackend::EndPaint(m_hWnd, m_pPaintState);
}

// ---- windows -----------------------------------------------------------------------------------------

CWnd::~CWnd()
{
    // The derived parts are already destroyed here, so messages sent during this call cannot reach
    // derived overrides. A class that needs them must destroy its window earlier.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

void CWnd::FwAttach(HWND hWnd)
{
    m_hWnd = hWnd;
    // The state is remembered because another module may be current at detach time, and the entry
    // must leave the map it was put in.
    m_pModuleState = &FwGetModuleState();
    m_pModuleState->MapWindow(hWnd, this);
}

void CWnd::FwDetach()
{
    if (m_hWnd != nullptr && m_pModuleState != nullptr)
        m_pModuleState->UnmapWindow(m_hWnd);
    m_hWnd = nullptr;
    m_pModuleState = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return FwGetModuleState().LookupWindow(hWnd);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*)
{
    return CreateInParent(lpszClassName, lpszWindowName, dwStyle, rect,
                          pParentWnd != nullptr ? pParentWnd->GetSafeHwnd() : nullptr, nID);
}

BOOL CWnd::CreateInParent(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          HWND hParent, UINT nID)
{
    if (m_hWnd != nullptr)
        return FALSE;
    HWND hWnd = fwbackend::CreateWindowFor(this, lpszClassName, lpszWindowName, dwStyle, rect, hParent, nID,
                                           FwGetModuleState().GetInstance());
    if (hWnd == nullptr)
    {
        // Attachment may have happened during creation, so a failed creation clears the handle and
        // map entry again.
        FwDetach();
        return FALSE;
    }
    if (m_hWnd == nullptr)
        FwAttach(hWnd); // system-class windows are attached here, framework-class ones during creation
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    HWND hWnd = m_hWnd;
    BOOL bResult = fwbackend::DestroyWindow(hWnd);
    // Destruction may already have detached the object through its messages; comparing with the
    // saved handle avoids detaching twice or dropping a different window.
    if (m_hWnd == hWnd)
        FwDetach();
    return bResult;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (m_hWnd == nullptr)
        return nullptr;
    HWND hChild = fwbackend::GetDlgItem(m_hWnd, nID);
    // The search uses the current module's map, so a child that exists but has no CWnd there also
    // gives null.
    return hChild == nullptr ? nullptr : FromHandlePermanent(hChild);
}

int CWnd::GetDlgCtrlID() const
{
    return m_hWnd == nullptr ? 0 : fwbackend::GetDlgCtrlID(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    if (m_hWnd != nullptr)
        fwbackend::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (lpRect == nullptr)
        return;
    if (m_hWnd == nullptr || !::GetClientRect(m_hWnd, lpRect))
        *lpRect = RECT{0, 0, 0, 0};
}

LRESULT CWnd::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd == nullptr ? 0 : ::SendMessageA(m_hWnd, nMsg, wParam, lParam);
}

CString CWnd::GetWindowText() const
{
    return m_hWnd == nullptr ? CString() : fwbackend::GetWindowText(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // A handler may cause another message to reach this same window before it returns. Restoring
    // the outer message afterwards, even when an exception leaves the handler, lets a later
    // Default() in the outer handler forward its own parameters and not the nested ones.
    CurrentMessage saved = m_current;
    m_current = CurrentMessage{nMsg, wParam, lParam};
    struct Restore
    {
        CWnd* pWnd;
        CurrentMessage saved;
        ~Restore() { pWnd->m_current = saved; }
    } restore{this, saved};

    if (const FwMessageMap* pMap = GetMessageMap())
    {
        for (int i = 0; i < pMap->nEntries; ++i)
        {
            const FwMessageEntry& entry = pMap->pEntries[i];
            // Both ends are inclusive, and the first matching entry wins, so the order of the map
            // matters where ranges overlap. An entry for a single message has nFirst equal to
            // nLast.
            if (nMsg >= entry.nFirst && nMsg <= entry.nLast)
                return entry.pfnThunk(this, nMsg, wParam, lParam);
        }
    }
    return Default();
}

LRESULT CWnd::Default()
{
    // The parameters come from m_current, so this is meaningful only while WindowProc is handling
    // a message. Changes a handler makes to its own arguments are not seen here.
    return fwbackend::DefWindowProc(m_hWnd, m_current.nMsg, m_current.wParam, m_current.lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    return static_cast<int>(Default());
}

void CWnd::OnPaint()
{
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

LRESULT FwDispatchCtlColor(CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam,
                           HBRUSH (*pfnHandler)(CWnd*, CDC*, CWnd*, UINT))
{
    CDC dc(reinterpret_cast<HDC>(wParam));
    CWnd* pChild = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    // The color messages are numbered consecutively, so the difference is the control type:
    // WM_CTLCOLORSTATIC (0x0138) minus WM_CTLCOLORMSGBOX (0x0132) gives 6, CTLCOLOR_STATIC.
    UINT nCtlColor = nMsg - WM_CTLCOLORMSGBOX;
    return reinterpret_cast<LRESULT>(pfnHandler(pWnd, &dc, pChild, nCtlColor));
}

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

// ---- application object ------------------------------------------------------------------------------

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    // Starts at the target window and climbs through its parents, so a dialog can act on keys
    // aimed at its controls. Windows without a CWnd are passed over, and the first object to
    // return TRUE ends the walk.
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = fwbackend::GetParent(hWnd))
    {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}
