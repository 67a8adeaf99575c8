// Decides the platform: the build puts exactly one backend folder (posix/ or win32/) on the include path,
// and its PlatformApi.h supplies the Windows-named types, constants and calls that the framework and the
// plug-in use. Nothing else in the house asks which platform it is on.
#pragma once

#include "PlatformApi.h"

#include <cstdint>

typedef std::int64_t FwTime64; // seconds since 1970-01-01 00:00 UTC
