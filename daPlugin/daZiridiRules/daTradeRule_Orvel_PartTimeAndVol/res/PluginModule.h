// The plug-in's own module: its string table and its handle-to-window map. Every operation that loads a
// text or touches a window makes it current with CModuleContext for the length of the call.
#pragma once

#include "fw/ModuleContext.h"

CFwModuleState& GetPluginModuleState();

// The text of a string resource, loaded in the plug-in's module context; empty when the id has none.
class CString;
CString LoadPluginString(UINT nID);
