#include "support/OsObjects.h"

#include <windows.h>

// The process's user objects stand for its windows, its GDI objects for its fonts; error boxes are real
// modal boxes here and are not recorded.
OsObjectCounts CountOsObjects()
{
    OsObjectCounts counts;
    counts.nWindows = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    counts.nFonts = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    return counts;
}

void ClearMessageBoxes() {}

HWND CreateOsTopWindow()
{
    return CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void DestroyHostWindow(HWND hWnd)
{
    if (hWnd != nullptr)
        DestroyWindow(hWnd);
}
