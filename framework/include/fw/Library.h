// Libraries of the host process bound at run time: loading one by its base name and finding an entry
// point in it by its exact (decorated) name. For code that must keep working when a library or an
// entry point is absent, where an import would stop the module from loading. And the module's own life:
// keeping it loaded once what it handed out depends on its code.
#pragma once

#include "fw/CString.h"

// The file name of a library: the platform's prefix and suffix around the base name ("daSymbolCache"
// becomes daSymbolCache.dll on Windows and libdaSymbolCache.so on Linux).
CString FwLibraryFileName(const char* pszBaseName);

// Finds the library among those the process has loaded, else loads it from the places a program's own
// libraries are installed, never from the current folder: on Windows only the program's folder, the
// folder of the module this code is linked into (the plug-in's) and the system folder, each by its full
// path (the usual search would also try the current folder and every folder on PATH, where anyone may
// plant a DLL of that name); on POSIX the dynamic linker's search by name (the module's run path, the
// library path the user set, the system's library folders), which has no current folder. Null when it
// cannot. The library stays loaded for the life of the process.
void* FwLoadLibrary(const char* pszBaseName);

// The address of the entry point, or null when the library has none of that name.
void* FwFindEntryPoint(void* hLibrary, const char* pszName);

// Keeps the module that this code is linked into (the framework is linked into each module) loaded until
// the process ends, however often it is unloaded: for a module whose texts carry its own string manager,
// which a host may destroy after it has let the module go. Once is enough; later calls do nothing. False
// when the system refused, and the module then goes with its last unload.
bool FwKeepModuleLoaded();
