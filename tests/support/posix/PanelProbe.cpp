// The window probe on the in-memory window system.
#include "support/PanelProbe.h"

#include "WindowSystem.h"

#include <cctype>
#include <cstring>

namespace
{
const RECT kHostRect = {0, 0, 800, 400};

ProbeRect ToProbe(const RECT& r)
{
    // RECT holds edges, ProbeRect a size: {10, 20, 110, 50} becomes {10, 20, 100, 30}.
    return ProbeRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string Upper(std::string str)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can
    // give; hence the cast to unsigned char.
    for (char& ch : str)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return str;
}
} // namespace

CPanelProbe::CPanelProbe()
    : m_hHost(FwOsCreateWindow("HOST", "host", WS_VISIBLE, kHostRect, nullptr, 0, nullptr, nullptr))
{
}

CPanelProbe::~CPanelProbe()
{
    FailWindowCreationAfter(-1);
    DestroyHost();
}

void CPanelProbe::DestroyHost()
{
    if (m_hHost != nullptr)
        FwOsDestroyWindow(m_hHost);
    // Cleared because the destructor calls this method again and must not destroy the same window
    // twice.
    m_hHost = nullptr;
}

HWND CPanelProbe::MakeStaleHandle()
{
    HWND hWnd = FwOsCreateWindow("HOST", "gone", 0, kHostRect, nullptr, 0, nullptr, nullptr);
    FwOsDestroyWindow(hWnd);
    // The window is already gone here: the caller gets the value of a handle that was once real.
    return hWnd;
}

std::vector<HWND> CPanelProbe::GetChildren(HWND hParent)
{
    return FwOsGetChildren(hParent);
}

bool CPanelProbe::IsWindowAlive(HWND hWnd)
{
    return ::IsWindow(hWnd) != FALSE;
}

bool CPanelProbe::GetWindow(HWND hWnd, ProbeWindow* pWindow)
{
    FwOsWindowInfo info;
    if (pWindow == nullptr || !FwOsGetWindowInfo(hWnd, &info))
        return false;
    pWindow->hWnd = info.hWnd;
    pWindow->hParent = info.hParent;
    // Window class names do not depend on case, so they are folded to upper case to compare equal.
    pWindow->strClass = Upper(info.strClass);
    pWindow->strText = info.strText;
    pWindow->dwStyle = info.dwStyle;
    pWindow->nID = static_cast<int>(info.nID);
    pWindow->rect = ToProbe(info.rect);
    pWindow->hFont = info.hFont;
    return true;
}

bool CPanelProbe::GetFont(HFONT hFont, ProbeFont* pFont)
{
    LOGFONTA lf;
    if (!FwOsGetFontInfo(hFont, &lf))
        return false;
    // A null pFont is allowed and turns the call into a plain test of whether the handle is a
    // font.
    if (pFont != nullptr)
    {
        // The face name is a fixed array; strnlen stops at its end even when no terminator is
        // there.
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
    return FwOsGetFontCount();
}

void CPanelProbe::PlaceAndShow(HWND hWnd, int x, int y, int nWidth, int nHeight)
{
    FwOsMoveWindow(hWnd, x, y, nWidth, nHeight, FALSE);
}

ProbePaint CPanelProbe::Paint(HWND hWnd)
{
    ProbePaint paint;
    // The log keeps entries of earlier paints, so the size before the call marks where this
    // paint's entries begin.
    const size_t nBefore = FwOsGetPaintLog(hWnd).size();
    paint.bCompleted = FwOsPaint(hWnd);
    std::vector<FwOsPaintOp> log = FwOsGetPaintLog(hWnd);
    paint.bDrew = log.size() > nBefore;
    RECT rcClient;
    // Colour and coverage are taken from a paint of exactly one operation. If the log grows from 3
    // entries to 4, the last one is used; if it grows to 5, both fields keep their initial values
    // and bDrew alone tells of the drawing.
    if (log.size() == nBefore + 1 && ::GetClientRect(hWnd, &rcClient))
    {
        const FwOsPaintOp& op = log.back();
        paint.crColor = op.crColor;
        paint.bWholeClient = ToProbe(op.rect) == ToProbe(rcClient);
    }
    return paint;
}

ProbeCtlColor CPanelProbe::RequestCtlColor(HWND hChild, UINT nMsg)
{
    ProbeCtlColor result;
    result.hBrush = FwOsRequestCtlColor(hChild, nMsg, &result.nBkMode);
    // The default brush is returned beside the answer so that a caller can tell the two apart.
    result.hDefault = FwOsDefaultCtlColorBrush();
    return result;
}

void CPanelProbe::FailWindowCreationAfter(int nCount)
{
    FwOsFailWindowCreationAfter(nCount);
}
