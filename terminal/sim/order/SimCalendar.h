// Local dates and times as the simulator's user writes them, "YYYY-MM-DD HH:MM:SS", checked against the
// real calendar (no 31 February) before they become a moment of the clock.
#pragma once

#include "fw/Platform.h"

#include <string>

// The six numbers of strText in the given order of separators (e.g. "%d-%d-%d %d:%d:%d"), read as a
// calendar date and a time of day from 1970 to 9999; false for anything else, an impossible date
// included. The reason, when asked for, names what is wrong.
bool ParseCalendarTime(const std::string& strText, const char* pszPattern, FwTime64* pOut, std::string* pWhy);
// "YYYY-MM-DD HH:MM:SS" as a local time.
bool ParseLocalTime(const std::string& strText, FwTime64* pOut, std::string* pWhy = nullptr);
