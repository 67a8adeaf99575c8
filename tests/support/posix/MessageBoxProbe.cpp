/*
 * Runs an action and returns the message boxes that the in-memory window system recorded
 * meanwhile. The record is cleared before and after, so boxes from outside the action do not mix
 * in.
 */
#include "support/MessageBoxProbe.h"

#include "WindowSystem.h"

namespace
{
const UINT kIconMask = 0x000000F0; // MB_ICONMASK
}

namespace
{
bool s_bCapturing = false;
}

size_t CountCapturedMessageBoxes()
{
    return s_bCapturing ? FwOsGetMessageBoxes().size() : 0;
}

std::vector<ShownMessageBox> CaptureMessageBoxes(const std::function<void()>& fnAction)
{
    FwOsClearMessageBoxes();
    s_bCapturing = true;
    struct CEnd
    {
        // Also runs when the action throws, so that the flag does not stay set.
        ~CEnd() { s_bCapturing = false; }
    } end;
    fnAction();
    std::vector<ShownMessageBox> shown;
    for (const FwOsMessageBox& box : FwOsGetMessageBoxes())
        shown.push_back(ShownMessageBox{box.hOwner, box.strText, box.strCaption,
                                        (box.uType & kIconMask) == MB_ICONERROR});
    FwOsClearMessageBoxes();
    return shown;
}
