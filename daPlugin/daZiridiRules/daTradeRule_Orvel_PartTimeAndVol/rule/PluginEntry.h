// The library's two exports, as the host finds them by name: the rule factory and the message hook. The
// function types are for a host that loads the library at run time.
#pragma once

#include "fw/Platform.h"

class ITradeRule;
class IRuleHost;

extern "C"
{
    // A new rule object, its window a hidden child of hParent; the host ends it with ITradeRule::Release.
    ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);
    // Nonzero when the plug-in consumed the message and the host must not dispatch it; 0 for null.
    int FW_CDECL ReceiveMsg(MSG* pMsg);
}

typedef ITradeRule*(FW_CDECL* PFN_GetTradeRule)(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);
typedef int(FW_CDECL* PFN_ReceiveMsg)(MSG* pMsg);
