#include "support/MessageBoxProbe.h"

#include "WindowSystem.h"

namespace
{
const UINT kIconMask = 0x000000F0; // MB_ICONMASK
}

std::vector<ShownMessageBox> CaptureMessageBoxes(const std::function<void()>& fnAction)
{
    FwOsClearMessageBoxes();
    fnAction();
    std::vector<ShownMessageBox> shown;
    for (const FwOsMessageBox& box : FwOsGetMessageBoxes())
        shown.push_back(ShownMessageBox{box.hOwner, box.strText, box.strCaption,
                                        (box.uType & kIconMask) == MB_ICONERROR});
    FwOsClearMessageBoxes();
    return shown;
}
