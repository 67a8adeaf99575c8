// The settings panel: two fixed labels on the host's background colour, in one font, scaled with the
// screen resolution the host passes.
#include "fw/Exception.h"
#include "host/HostCall.h"
#include "res/PluginModule.h"
#include "res/Resource.h"
#include "rule/TradeRule.h"

#include <climits>
#include <cstring>
#include <new>

namespace
{
const UINT kLabelIDs[2] = {4000, 4001};
const UINT kLabelTexts[2] = {IDS_PANEL_TITLE, IDS_PANEL_NOTE};
const DWORD kLabelStyle = WS_CHILD | WS_VISIBLE; // visible, left-aligned, no border

// "新細明體" in code page 950: the face name is a text of the system, not of the string table.
const char kFaceName[] = "\xb7\x73\xb2\xd3\xa9\xfa\xc5\xe9";

// Truncates toward zero; values beyond the int range (an absurd resolution) are held at its ends.
int TruncToInt(double fValue)
{
    if (!(fValue > static_cast<double>(INT_MIN)))
        return fValue != fValue ? 0 : INT_MIN;
    if (!(fValue < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(fValue);
}

// dpi / 96 in single precision, widened to double, as every scaled size is computed.
double ScaleOf(int nDpi)
{
    return static_cast<double>(static_cast<float>(nDpi) / 96.0f);
}
} // namespace

const FwMessageMap* CdaTradeRule_Orvel_PartTimeAndVol::GetMessageMap() const
{
    static const FwMessageEntry s_entries[] = {
        FW_ON_WM_CREATE(CdaTradeRule_Orvel_PartTimeAndVol),
        FW_ON_WM_PAINT(CdaTradeRule_Orvel_PartTimeAndVol),
        FW_ON_WM_CTLCOLOR(CdaTradeRule_Orvel_PartTimeAndVol),
        FW_ON_WM_DESTROY(CdaTradeRule_Orvel_PartTimeAndVol),
    };
    static const FwMessageMap s_map = {s_entries, static_cast<int>(sizeof(s_entries) / sizeof(s_entries[0]))};
    return &s_map;
}

void CdaTradeRule_Orvel_PartTimeAndVol::MakePanelFont(LONG nHeight)
{
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof(lf));
    lf.lfHeight = nHeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, kFaceName, sizeof(kFaceName));
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

int CdaTradeRule_Orvel_PartTimeAndVol::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    CModuleContext context(GetPluginModuleState());
    MakePanelFont(15); // 15 whatever the resolution; SetDpi scales it
    IdaTradeRuleDlg* pDlg = this;
    pDlg->CreateControls();
    pDlg->LayoutControls();
    pDlg->ApplyFont();
    return CWnd::OnCreate(lpCreateStruct);
}

void CdaTradeRule_Orvel_PartTimeAndVol::SetDpi(int nDpi)
{
    hostcall::Run(this, "SetDpi", 0,
                  [&]
                  {
                      CModuleContext context(GetPluginModuleState());
                      m_nDpi = nDpi;
                      MakePanelFont(TruncToInt(ScaleOf(nDpi) * 15.0));
                      IdaTradeRuleDlg* pDlg = this;
                      pDlg->LayoutControls();
                      pDlg->ApplyFont();
                      return 0;
                  });
}

int CdaTradeRule_Orvel_PartTimeAndVol::CreateControls()
{
    CModuleContext context(GetPluginModuleState());
    int nResult = 1;
    IdaTradeRuleDlg* pDlg = this;
    pDlg->DestroyControls();
    m_arCtrlID.Add(kLabelIDs[0]);
    m_arCtrlID.Add(kLabelIDs[1]);
    try
    {
        // Made once per window; an array left from an earlier call has lost its windows already.
        delete[] m_pLabels;
        m_pLabels = nullptr;
        m_pLabels = new CStatic[2];
        const RECT rcEmpty = {0, 0, 0, 0};
        for (int i = 0; i < 2 && nResult != 0; ++i)
        {
            CString strText;
            strText.LoadString(kLabelTexts[i]);
            if (!m_pLabels[i].Create(strText, kLabelStyle, rcEmpty, this, kLabelIDs[i]))
                nResult = 0;
        }
    }
    catch (const CFwException&)
    {
        nResult = 0;
    }
    catch (const std::bad_alloc&)
    {
        nResult = 0;
    }
    if (nResult == 0)
        pDlg->DestroyControls();
    return nResult;
}

int CdaTradeRule_Orvel_PartTimeAndVol::LayoutControls()
{
    CModuleContext context(GetPluginModuleState());
    const double fScale = ScaleOf(m_nDpi);
    const int nHeight = TruncToInt(fScale * 15.0);
    const double afTops[2] = {20.0, 40.0};
    const double afWidths[2] = {120.0, 380.0};
    for (int i = 0; i < 2; ++i)
    {
        if (m_pLabels != nullptr && m_pLabels[i].GetSafeHwnd() != nullptr)
            m_pLabels[i].MoveWindow(nHeight, TruncToInt(fScale * afTops[i]), TruncToInt(fScale * afWidths[i]),
                                    nHeight, TRUE);
    }
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVol::DestroyControls()
{
    CModuleContext context(GetPluginModuleState());
    for (INT_PTR i = 0; i < m_arCtrlID.GetSize(); ++i)
    {
        CWnd* pChild = GetDlgItem(static_cast<int>(m_arCtrlID[i]));
        if (pChild != nullptr && pChild->GetSafeHwnd() != nullptr)
            pChild->DestroyWindow();
    }
    m_arCtrlID.RemoveAll();
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVol::ApplyFont()
{
    CModuleContext context(GetPluginModuleState());
    for (INT_PTR i = 0; i < m_arCtrlID.GetSize(); ++i)
    {
        CWnd* pChild = GetDlgItem(static_cast<int>(m_arCtrlID[i]));
        if (pChild != nullptr && pChild->GetSafeHwnd() != nullptr)
            pChild->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), 1);
    }
    return 1;
}

void CdaTradeRule_Orvel_PartTimeAndVol::OnPaint()
{
    CModuleContext context(GetPluginModuleState());
    // Painting always begins and ends, so the request is completed even when nothing is drawn.
    CPaintDC dc(this);
    if (m_pOrderSender == nullptr)
        return;
    RECT rcClient;
    GetClientRect(&rcClient);
    dc.FillSolidRect(rcClient, m_pOrderSender->GetColor(4));
}

HBRUSH CdaTradeRule_Orvel_PartTimeAndVol::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH hBrush = CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
    if (nCtlColor == CTLCOLOR_STATIC)
    {
        if (pDC != nullptr)
            pDC->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    return hBrush;
}

void CdaTradeRule_Orvel_PartTimeAndVol::OnDestroy()
{
    CModuleContext context(GetPluginModuleState());
    static_cast<IdaTradeRuleDlg*>(this)->DestroyControls();
}
