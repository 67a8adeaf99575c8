// The message boxes that an action shows, on either backend. The in-memory window system records each box
// and returns at once; a real box is modal, so on Windows the probe closes every box itself: a timer of
// this thread, which the box's own message loop runs, finds the box, reads it and presses its OK button.
#pragma once

#include "fw/Platform.h"

#include <functional>
#include <string>
#include <vector>

struct ShownMessageBox
{
    HWND hOwner = nullptr;   // the box's owner (on Windows the top-level window of the one passed)
    std::string strText;     // code page 950, as the box shows it to narrow callers
    std::string strCaption;  // likewise
    bool bErrorIcon = false; // the box shows the error (stop) icon
};

// Runs fnAction and gives the boxes it showed, in order.
std::vector<ShownMessageBox> CaptureMessageBoxes(const std::function<void()>& fnAction);

// The boxes the running CaptureMessageBoxes has seen so far (0 outside one): a box counts once it is
// shown, before its MessageBoxA returns.
size_t CountCapturedMessageBoxes();
