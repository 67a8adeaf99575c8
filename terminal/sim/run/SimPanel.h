// The rule's settings panel as the terminal shows it: dasim --show-panel loads the plug-in, gets its rule,
// passes it the screen's resolution (SetDpi) and shows the rule window in a window of the host until the
// user closes it or the standard input ends. Only the Windows build has real windows to show.
#pragma once

#include "output/SimOutput.h"

#include <string>

// The panel's size for a resolution: its labels (at 96 dpi from 15,20 to 395,55) with a margin as wide as
// their left one, scaled as the panel scales them.
int SimPanelWidth(int nDpi);
int SimPanelHeight(int nDpi);

// The exit code of dasim; the problem, when there is one, is on stderr and in the output's stream.
int ShowSettingsPanel(const std::string& strPlugin, int nDpi, CSimOutput& output);
