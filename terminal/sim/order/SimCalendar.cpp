/*
 * Converts between the user's written dates and times and moments of the clock, in local time. A
 * text is first split by sscanf, then checked number by number, and only then given to the
 * platform's conversion. Failures return false and leave the output for a moment or second of the
 * day unassigned by the checks here.
 */
#include "order/SimCalendar.h"

#include "fw/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

bool ParseCalendarTime(const std::string& strText, const char* pszPattern, FwTime64* pOut, std::string* pWhy)
{
    auto fail = [&](const std::string& strWhy)
    {
        if (pWhy != nullptr)
            *pWhy = strWhy;
        return false;
    };
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0, nUsed = 0;
    // %n stores how many characters were read and is not counted in sscanf's result, hence 6
    // below. Comparing it with the length refuses trailing text such as "09:00:00x".
    const std::string strPattern = std::string(pszPattern) + "%n";
    if (strText.size() > 40 ||
        std::sscanf(strText.c_str(), strPattern.c_str(), &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond,
                    &nUsed) != 6 ||
        static_cast<size_t>(nUsed) != strText.size())
        return fail("it is not a date and time YYYY-MM-DD HH:MM:SS");
    if (nYear < 1970 || nYear > 9999)
        return fail("its year is not from 1970 to 9999");
    const std::chrono::year_month_day date{std::chrono::year{nYear},
                                           std::chrono::month(static_cast<unsigned>(nMonth)),
                                           std::chrono::day(static_cast<unsigned>(nDay))};
    // date.ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || !date.ok())
        return fail("there is no day " + std::to_string(nDay) + " in month " + std::to_string(nMonth) +
                    " of " + std::to_string(nYear));
    if (nHour < 0 || nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        return fail("its time of day is not from 00:00:00 to 23:59:59");
    FwTime64 t = 0;
    if (!FwMakeLocalTimeOf(nYear, nMonth, nDay, nHour, nMinute, nSecond, &t))
        return fail("it is not a local time of this computer");
    *pOut = t;
    return true;
}

bool ParseLocalTime(const std::string& strText, FwTime64* pOut, std::string* pWhy)
{
    return ParseCalendarTime(strText, "%d-%d-%d %d:%d:%d", pOut, pWhy);
}

bool MomentOfDay(FwTime64 t, int nSecondOfDay, FwTime64* pOut)
{
    struct tm calendar = {};
    if (nSecondOfDay < 0 || nSecondOfDay >= 24 * 3600 || !FwLocalTime(t, &calendar))
        return false;
    // Built from calendar fields, not by adding seconds to midnight, so a clock change during the
    // day does not shift the result. 48600 gives 13, 810 % 60 = 30 and 0: 13:30:00.
    return FwMakeLocalTimeOf(calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday,
                             nSecondOfDay / 3600, nSecondOfDay / 60 % 60, nSecondOfDay % 60, pOut);
}

bool ParseTimeOfDay(const std::string& strText, int* pnSecondOfDay)
{
    // Digits and colons only: sscanf alone would take blanks and signs.
    if (strText.size() < 7 || strText.size() > 8 ||
        strText.find_first_not_of("0123456789:") != std::string::npos)
        return false;
    int nHour = 0, nMinute = 0, nSecond = 0, nUsed = 0;
    // Colons counted from the end force two digits for minutes and seconds: "9:05:07" passes,
    // "123:4:5" does not.
    if (std::sscanf(strText.c_str(), "%d:%2d:%2d%n", &nHour, &nMinute, &nSecond, &nUsed) != 3 ||
        static_cast<size_t>(nUsed) != strText.size() || strText[strText.size() - 3] != ':' ||
        strText[strText.size() - 6] != ':')
        return false;
    // No test for negative numbers is needed, as a minus sign was refused above.
    if (nHour > 23 || nMinute > 59 || nSecond > 59)
        return false;
    *pnSecondOfDay = nHour * 3600 + nMinute * 60 + nSecond;
    return true;
}

std::string LocalTimeText(FwTime64 t)
{
    struct tm calendar = {};
    if (!FwLocalTime(t, &calendar))
        return std::to_string(t);
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", calendar.tm_year + 1900,
                  calendar.tm_mon + 1, calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
    return buffer;
}
