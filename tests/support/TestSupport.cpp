/*
 * Clock objects put their time in one file-level value and install a function that hands it to the
 * plug-in, while zone objects swap the process's TZ for a scope. The two are independent: changing
 * the zone leaves the clock's seconds alone and alters only how they convert to local dates and
 * times.
 */
#include "support/TestSupport.h"

#include "fw/Clock.h"
#include "fw/CodePage.h"

#include <cstdlib>

namespace
{
FwTime64 s_tNow = 0;
FwTime64 TestNow()
{
    return s_tNow;
}

void SetZone(const char* pszZone)
{
#if defined(_WIN32)
    _putenv_s("TZ", pszZone);
    _tzset();
#else
    // The C runtime keeps its own copy of the zone, so tzset must follow for the new value to take
    // effect.
    setenv("TZ", pszZone, 1);
    tzset();
#endif
}
} // namespace

std::string Cp950(const std::string& strUtf8)
{
    return FwUtf8ToCp950(strUtf8);
}

std::string Utf8(const std::string& strCp950)
{
    return FwCp950ToUtf8(strCp950);
}

std::string Str(const CString& s)
{
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

CTestClock::CTestClock(FwTime64 tStart)
{
    // Set before the source is installed, so the first read already gives tStart.
    s_tNow = tStart;
    FwSetTimeSource(&TestNow);
}

CTestClock::~CTestClock()
{
    FwSetTimeSource(nullptr);
}

void CTestClock::Set(FwTime64 tNow)
{
    s_tNow = tNow;
}

void CTestClock::Advance(FwTime64 nSeconds)
{
    s_tNow += nSeconds;
}

FwTime64 CTestClock::Now() const
{
    return s_tNow;
}

FwTime64 LocalSeconds(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    FwTime64 t = 0;
    FwMakeLocalTimeOf(nYear, nMonth, nDay, nHour, nMinute, nSecond, &t);
    return t;
}

int LocalDate(FwTime64 t)
{
    struct tm calendar = {};
    FwLocalTime(t, &calendar);
    // tm_year counts from 1900 and tm_mon from 0: 124, 0 and 5 give 20240105.
    return (calendar.tm_year + 1900) * 10000 + (calendar.tm_mon + 1) * 100 + calendar.tm_mday;
}

int LocalTimeOfDay(FwTime64 t)
{
    struct tm calendar = {};
    FwLocalTime(t, &calendar);
    // Leading zeros vanish: 09:05:07 gives 90507.
    return calendar.tm_hour * 10000 + calendar.tm_min * 100 + calendar.tm_sec;
}

CTimeZone::CTimeZone(const char* pszZone)
{
    const char* pszOld = std::getenv("TZ");
    // Copied before SetZone, which may invalidate the text getenv points to.
    m_strPrevious = pszOld != nullptr ? pszOld : "";
    SetZone(pszZone);
}

CTimeZone::~CTimeZone()
{
    SetZone(m_strPrevious.c_str());
}
