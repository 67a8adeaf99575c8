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
