// The plug-in's own module: its string table and its handle-to-window map. Every operation that loads a
// text or touches a window makes it current with CModuleContext for the length of the call.
#pragma once

#include "fw/ModuleContext.h"

CFwModuleState& GetPluginModuleState();

// The text of a string resource as the plug-in's module loads it (LoadString in its module context);
// empty when the id has none. The texts are loaded once per process, at the first call, and kept for the
// life of the process: the reference stays valid, and a copy shares the kept buffer (copies count their
// sharers with interlocked operations, and a write to a copy takes a buffer of its own), so handing a
// text out costs no allocation on any thread. Raises std::bad_alloc when the first call finds no memory
// (a later call loads them again).
class CString;
const CString& GetPluginString(UINT nID);
CString LoadPluginString(UINT nID);
