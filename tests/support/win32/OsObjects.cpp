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
