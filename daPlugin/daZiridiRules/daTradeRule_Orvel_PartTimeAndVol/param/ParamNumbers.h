// The numbers of a parameter string: readers that give a defined value for every text (the stored string
// comes back from the host and may be anything), independently of the locale, and the time arithmetic on
// the values read.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

#include <cstdint>

namespace paramnumbers
{
// A decimal integer read the way the C run-time's atoi reads one: blanks skipped, an optional sign, the
// digits up to the first other character; a text without digits gives 0. A value beyond the 32-bit range
// is clamped to it.
int ReadInteger(const CString& strText);
int ReadInteger(const char* pch, int nLength);

// A decimal number (blanks, optional sign, digits with an optional point, optional exponent), read
// exactly and independently of the locale; a text that is no finite decimal number gives 0.0.
double ReadPrice(const CString& strText);
double ReadPrice(const char* pch, int nLength);

// The six numbers of a creation time in the shape "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute,
// second; numbers need no leading zeros, each clamped like ReadInteger). False unless all six are there.
bool ReadDateTimeNumbers(const CString& strText, int (&arrNumbers)[6]);

// A 64-bit count held at the ends of the 32-bit range.
std::int32_t ClampToInt32(std::int64_t nValue);

// tTime + nSeconds, held at the ends of the 64-bit range instead of overflowing; a time that far out
// fails every local-time conversion.
FwTime64 AddSeconds(FwTime64 tTime, std::int64_t nSeconds);
} // namespace paramnumbers
