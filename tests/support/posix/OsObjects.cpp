/*
 * Reads the window, font and message box counts of the in-memory window system, and makes and
 * destroys a parentless host window there.
 */
#include "support/OsObjects.h"

#include "WindowSystem.h"

OsObjectCounts CountOsObjects()
{
    OsObjectCounts counts;
    counts.nWindows = FwOsGetWindowCount();
    counts.nFonts = FwOsGetFontCount();
    counts.nMessageBoxes = static_cast<int>(FwOsGetMessageBoxes().size());
    return counts;
}

void ClearMessageBoxes()
{
    FwOsClearMessageBoxes();
}

HWND CreateOsTopWindow()
{
    return FwOsCreateWindow("HOST", "host", 0, RECT{0, 0, 800, 600}, nullptr, 0, nullptr, nullptr);
}

void DestroyHostWindow(HWND hWnd)
{
    if (hWnd != nullptr)
        FwOsDestroyWindow(hWnd);
}
