// Time for the plug-in: the current time through one function, and local-time conversions as thin
// wrappers of the C run-time's. The current time reads the C run-time clock (time on POSIX, _time64 on
// Windows), so a host that interposes that clock controls it; statically linked code (tests) can also
// replace the source directly through FwSetTimeSource.
#pragma once

#include "fw/Platform.h"

#include <ctime>

FwTime64 FwGetCurrentTime();

// Converts to local calendar time; false when the C run-time cannot.
bool FwLocalTime(FwTime64 tTime, struct tm* pOut);

// Converts a local calendar time (fields may be out of range and are carried) to seconds since 1970;
// false when the C run-time reports failure. tm_isdst is taken as given (-1: let the conversion decide).
bool FwMakeLocalTime(struct tm* pInOut, FwTime64* pOut);

// The local time of a date and time of day given as six numbers (month 1 to 12; out-of-range fields are
// carried as FwMakeLocalTime carries them, daylight saving decided by the conversion); false when the C
// run-time cannot convert it. The caller keeps nYear where nYear - 1900 fits an int.
bool FwMakeLocalTimeOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, FwTime64* pOut);

// Formats with strftime into a buffer of nBuffer characters; the empty text when nothing is produced.
class CString;
CString FwFormatTime(const char* pszFormat, const struct tm& calendar, size_t nBuffer = 128);

// Test seam: a function that supplies the current time instead of the C run-time clock (null restores
// the clock). Reachable only by code linked together with the framework; the plug-in's dynamic library
// does not export it.
typedef FwTime64 (*FwTimeSource)();
void FwSetTimeSource(FwTimeSource pfnSource);
