// What the window system holds for the process, for leak checks: windows, fonts and the error boxes
// shown. Each backend of the tests answers from its own window system.
#pragma once

#include "fw/Platform.h"

struct OsObjectCounts
{
    int nWindows = 0;
    int nFonts = 0;
    int nMessageBoxes = -1; // -1: this window system does not record them
};

OsObjectCounts CountOsObjects();
// Forgets the error boxes recorded so far (nothing where they are not recorded).
void ClearMessageBoxes();

// A top-level window standing for the host's, for rule windows to be made in. One rule is made in it and
// released again first, so that what the window system makes once per process exists before anything is
// counted.
HWND CreateHostWindow();
void DestroyHostWindow(HWND hWnd);

// The bare window of the window system under CreateHostWindow.
HWND CreateOsTopWindow();
