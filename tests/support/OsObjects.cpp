/*
 * Makes a top-level window and takes one rule through GetTradeRule, releasing it at once.
 */
#include "support/OsObjects.h"

#include "host/PluginInterfaces.h"

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

HWND CreateHostWindow()
{
    HWND hWnd = CreateOsTopWindow();
    // A null rule is tolerated; the window is returned either way.
    if (ITradeRule* pRule = GetTradeRule(hWnd, nullptr, 0, hWnd))
        pRule->Release();
    return hWnd;
}
