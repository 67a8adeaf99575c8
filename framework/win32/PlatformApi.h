// The Windows backend takes the platform API from the Windows headers themselves.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <rpc.h>
#include <windows.h>

// Exports of a dynamic library, with the C calling convention.
#define FW_EXPORT extern "C" __declspec(dllexport)
#define FW_CDECL __cdecl
