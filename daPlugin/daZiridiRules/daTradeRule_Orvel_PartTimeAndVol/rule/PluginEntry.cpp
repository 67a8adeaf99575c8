// The library's two exports and its application object.
#include "rule/PluginEntry.h"

#include "fw/Library.h"
#include "fw/Window.h"
#include "res/PluginModule.h"
#include "rule/TradeRule.h"

// The library's application object: the framework's defaults, no start-up or shut-down of its own.
class CMyApp : public CWinApp
{
};

CMyApp theApp;

// Called by the host once for each rule object it wants, on its window thread. The host owns the result
// and ends it with ITradeRule::Release.
FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent)
{
    (void)nIgnored;
    // Every text that the rule and its tasks hand to the host carries this library's string manager (an
    // empty one its empty text), and the host may destroy such a text after it has let the library go: so
    // from the first rule on the library stays loaded until the process ends.
    FwKeepModuleLoaded();
    CModuleContext context(GetPluginModuleState());
    CdaTradeRule_Orvel_PartTimeAndVol* pRule = new CdaTradeRule_Orvel_PartTimeAndVol;
    const RECT rcEmpty = {0, 0, 0, 0};
    // Hidden child with an empty rectangle; the host places and shows it. Its result is not needed: a
    // rule without a window still works, only without its panel.
    pRule->CreateInParent(nullptr, nullptr, WS_CHILD, rcEmpty, hParent,
                          CdaTradeRule_Orvel_PartTimeAndVol::kWindowID);
    static_cast<IdaTradeRuleDlg*>(pRule)->Initialize(hOwner, pHost);
    return pRule;
}

// Called by the host for its window messages; nonzero when the plug-in consumed the message and the host
// must not dispatch it.
FW_EXPORT int FW_CDECL ReceiveMsg(MSG* pMsg)
{
    CModuleContext context(GetPluginModuleState());
    if (pMsg == nullptr)
        return 0;
    if (pMsg->hwnd != nullptr && CWnd::FromHandlePermanent(pMsg->hwnd) == nullptr)
        return 0;
    return theApp.PreTranslateMessage(pMsg) ? 1 : 0;
}
