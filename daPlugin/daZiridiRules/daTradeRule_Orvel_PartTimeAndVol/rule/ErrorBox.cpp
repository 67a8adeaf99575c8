// The error box of task creation: modal, owned by the host's owner window, with the plug-in's caption.
#include "rule/ErrorBox.h"

#include "fw/Window.h"
#include "res/PluginModule.h"
#include "res/Resource.h"

void ShowErrorBox(HWND hOwner, CString strText)
{
    CModuleContext context(GetPluginModuleState());
    CString strCaption;
    strCaption.LoadString(IDS_MESSAGE_CAPTION);
    // The answer is not needed: the box has only its OK button.
    MessageBoxA(hOwner, strText.GetString(), strCaption.GetString(), MB_ICONERROR | MB_SETFOREGROUND);
}
