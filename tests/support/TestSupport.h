// Helpers shared by the tests: texts written in UTF-8 in the tests, compared as the plug-in's code page
// 950 bytes; a settable clock for the plug-in; local time stamps.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

#include <ctime>
#include <string>

// UTF-8 test text as code page 950 bytes.
std::string Cp950(const std::string& strUtf8);
// Code page 950 bytes as UTF-8, for messages.
std::string Utf8(const std::string& strCp950);
std::string Str(const CString& s);

// The plug-in's clock while a CTestClock lives; it starts at the given time and moves only when told.
class CTestClock
{
public:
    explicit CTestClock(FwTime64 tStart);
    ~CTestClock();
    CTestClock(const CTestClock&) = delete;
    CTestClock& operator=(const CTestClock&) = delete;
    void Set(FwTime64 tNow);
    void Advance(FwTime64 nSeconds);
    FwTime64 Now() const;
};

// Seconds since 1970 of a local calendar time in the test time zone.
FwTime64 LocalSeconds(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
// Local date (yyyymmdd) and time of day (hhmmss) of a time.
int LocalDate(FwTime64 t);
int LocalTimeOfDay(FwTime64 t);

// Switches the process's time zone for the life of the object (the test main sets Asia/Taipei).
class CTimeZone
{
public:
    explicit CTimeZone(const char* pszZone);
    ~CTimeZone();
    CTimeZone(const CTimeZone&) = delete;
    CTimeZone& operator=(const CTimeZone&) = delete;

private:
    std::string m_strPrevious;
};
