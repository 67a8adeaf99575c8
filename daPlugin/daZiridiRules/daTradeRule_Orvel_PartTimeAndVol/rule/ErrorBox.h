// The error box of task creation: modal, owned by the host's owner window, with the plug-in's caption.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

// A modal error box owned by hOwner with caption resource 5053 and flags MB_ICONERROR | MB_SETFOREGROUND;
// returns when the user has closed it. Runs in the plug-in's module context.
void ShowErrorBox(HWND hOwner, CString strText);
