/*
 * Supplies the current time, converts between time values and local calendar fields, and formats
 * calendars as text. Reading the clock goes through one replaceable function pointer, falling back
 * to the backend when none is set. The conversions check their pointers and leave the work to the
 * backend, so an installed time source does not affect them.
 */
#include "fw/Clock.h"

#include "fw/CString.h"
#include "fw/detail/Backend.h"

#include <vector>

static FwTimeSource s_pfnTimeSource = nullptr;

void FwSetTimeSource(FwTimeSource pfnSource)
{
    s_pfnTimeSource = pfnSource;
}

FwTime64 FwGetCurrentTime()
{
    return s_pfnTimeSource != nullptr ? s_pfnTimeSource() : fwbackend::CurrentTime();
}

bool FwLocalTime(FwTime64 tTime, struct tm* pOut)
{
    return pOut != nullptr && fwbackend::LocalTime(tTime, pOut);
}

bool FwMakeLocalTime(struct tm* pInOut, FwTime64* pOut)
{
    return pInOut != nullptr && pOut != nullptr && fwbackend::MakeLocalTime(pInOut, pOut);
}

bool FwMakeLocalTimeOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, FwTime64* pOut)
{
    struct tm calendar = {};
    // struct tm counts years from 1900 and months from 0: March 2024 becomes tm_year 124, tm_mon
    // 2.
    calendar.tm_year = nYear - 1900;
    calendar.tm_mon = nMonth - 1;
    calendar.tm_mday = nDay;
    calendar.tm_hour = nHour;
    calendar.tm_min = nMinute;
    calendar.tm_sec = nSecond;
    // Negative means unknown, so the conversion decides whether daylight saving applies.
    calendar.tm_isdst = -1;
    return FwMakeLocalTime(&calendar, pOut);
}

CString FwFormatTime(const char* pszFormat, const struct tm& calendar, size_t nBuffer)
{
    if (pszFormat == nullptr || nBuffer == 0)
        return CString();
    // The usual sizes are written on the stack: the text is the one allocation.
    char szShort[256];
    std::vector<char> buffer(nBuffer > sizeof(szShort) ? nBuffer : 0);
    char* pBuffer = nBuffer > sizeof(szShort) ? buffer.data() : szShort;
    // nBuffer includes the terminator. strftime returns 0 when the text does not fit, which yields
    // an empty string rather than a cut one.
    size_t nLength = std::strftime(pBuffer, nBuffer, pszFormat, &calendar);
    return CString(pBuffer, static_cast<int>(nLength));
}
