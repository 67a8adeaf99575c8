// The error box of task creation: modal, owned by the host's owner window, with the plug-in's caption.
#include "fw/Window.h"
#include "param/TradeRuleUtil.h"
#include "res/Resource.h"
#include "rule/PluginModule.h"

void CTradeRuleUtil::ShowErrorBox(HWND hOwner, CString strText) const
{
    CModuleContext context(GetPluginModuleState());
    CString strCaption;
    strCaption.LoadString(IDS_MESSAGE_CAPTION);
    // The answer is not needed: the box has only its OK button.
    MessageBoxA(hOwner, strText.GetString(), strCaption.GetString(), MB_ICONERROR | MB_SETFOREGROUND);
}
