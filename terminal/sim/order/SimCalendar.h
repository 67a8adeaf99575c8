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

// t as the local time "YYYY-MM-DD HH:MM:SS" (its number of seconds when it has none).
std::string LocalTimeText(FwTime64 t);

// The market's trading session in local time, the Taiwan stock market's 09:00:00 to 13:30:00: the simulated
// clock starts at its opening by default, and a generated day of quotes ends at its close.
inline constexpr int kSessionOpens = 9 * 3600;
inline constexpr int kSessionCloses = 13 * 3600 + 30 * 60;

// The moment nSecondOfDay (0 to 86399) after midnight of t's local date; false when that has no local time.
bool MomentOfDay(FwTime64 t, int nSecondOfDay, FwTime64* pOut);
// "HH:MM:SS" (one or two digits for the hour) as a second of the day; false for anything else.
bool ParseTimeOfDay(const std::string& strText, int* pnSecondOfDay);
