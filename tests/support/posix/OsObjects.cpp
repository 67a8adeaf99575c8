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
