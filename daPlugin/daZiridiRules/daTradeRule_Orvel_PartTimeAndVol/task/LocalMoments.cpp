#include "task/LocalMoments.h"

#include "fw/Clock.h"

#include <ctime>

namespace
{
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, as the C run-time counts them.
std::int64_t DaysFromCivil(std::int64_t nYear, std::int64_t nMonth, std::int64_t nDay)
{
    nYear -= nMonth <= 2 ? 1 : 0;
    const std::int64_t nEra = (nYear >= 0 ? nYear : nYear - 399) / 400;
    const std::int64_t nYearOfEra = nYear - nEra * 400;
    const std::int64_t nDayOfYear = (153 * (nMonth + (nMonth > 2 ? -3 : 9)) + 2) / 5 + nDay - 1;
    const std::int64_t nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
    return nEra * 146097 + nDayOfEra - 719468;
}

// The date (yyyymmdd) of a day counted from 1970-01-01.
std::int64_t CivilDate(std::int64_t nDays)
{
    nDays += 719468;
    const std::int64_t nEra = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const std::int64_t nDayOfEra = nDays - nEra * 146097;
    const std::int64_t nYearOfEra =
        (nDayOfEra - nDayOfEra / 1460 + nDayOfEra / 36524 - nDayOfEra / 146096) / 365;
    const std::int64_t nDayOfYear = nDayOfEra - (365 * nYearOfEra + nYearOfEra / 4 - nYearOfEra / 100);
    const std::int64_t nMonthIndex = (5 * nDayOfYear + 2) / 153;
    const std::int64_t nDay = nDayOfYear - (153 * nMonthIndex + 2) / 5 + 1;
    const std::int64_t nMonth = nMonthIndex < 10 ? nMonthIndex + 3 : nMonthIndex - 9;
    const std::int64_t nYear = nYearOfEra + nEra * 400 + (nMonth <= 2 ? 1 : 0);
    return nYear * 10000 + nMonth * 100 + nDay;
}

std::int64_t MomentOfCalendar(const struct tm& local)
{
    const std::int64_t nDate =
        (static_cast<std::int64_t>(local.tm_year) + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    return nDate * CLocalMoments::kMomentsPerDay + local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}

// t + d for d >= 0, held at the end of the range.
FwTime64 AddAhead(FwTime64 t, FwTime64 d)
{
    return t > std::numeric_limits<FwTime64>::max() - d ? std::numeric_limits<FwTime64>::max() : t + d;
}
} // namespace

std::int64_t CLocalMoments::Convert(FwTime64 tSend)
{
    struct tm local = {};
    if (!FwLocalTime(tSend, &local))
        return kNoLocalTime;
    return MomentOfCalendar(local);
}

std::int64_t CLocalMoments::CalendarSeconds(const struct tm& calendar)
{
    return DaysFromCivil(static_cast<std::int64_t>(calendar.tm_year) + 1900, calendar.tm_mon + 1,
                         calendar.tm_mday) *
               kSecondsPerDay +
           calendar.tm_hour * 3600 + calendar.tm_min * 60 + calendar.tm_sec;
}

CLocalMoments::Offset CLocalMoments::OffsetAt(FwTime64 tTime)
{
    ++m_nConversions;
    Offset offset;
    struct tm local = {};
    if (!FwLocalTime(tTime, &local))
        return offset;
    offset.bLocal = true;
    offset.bLeapSecond = local.tm_sec >= 60;
    offset.nSeconds = CalendarSeconds(local) - tTime;
    return offset;
}

bool CLocalMoments::StartRunAt(FwTime64 tTime)
{
    m_offset = OffsetAt(tTime);
    m_bRun = !m_offset.bLeapSecond;
    m_tFrom = tTime;
    m_tThrough = tTime;
    m_bEndKnown = false;
    return m_bRun;
}

std::int64_t CLocalMoments::Derive(FwTime64 tTime)
{
    if (!m_offset.bLocal)
        return kNoLocalTime;
    const std::int64_t nLocal = tTime + m_offset.nSeconds;
    std::int64_t nInDay = nLocal - m_nDayStart;
    if (nInDay < 0 || nInDay >= kSecondsPerDay)
    {
        // Another day than the last one: its date, once.
        std::int64_t nDays = nLocal / kSecondsPerDay;
        if (nLocal % kSecondsPerDay < 0)
            --nDays;
        m_nDayStart = nDays * kSecondsPerDay;
        m_nDayMoment = CivilDate(nDays) * kMomentsPerDay;
        nInDay = nLocal - m_nDayStart;
    }
    return m_nDayMoment + MomentOfDay(static_cast<int>(nInDay));
}

std::int64_t CLocalMoments::MomentOfOutsideDay(FwTime64 tSend)
{
    if (m_bRun && tSend >= m_tFrom)
    {
        if (tSend <= m_tThrough)
            return Derive(tSend);
        const FwTime64 tAhead = AddAhead(m_tThrough, kLookAhead);
        if (!m_bEndKnown && tSend <= tAhead)
        {
            if (OffsetAt(tAhead).SameAs(m_offset))
            {
                m_tThrough = tAhead;
                return Derive(tSend);
            }
            // The offset changes once in (m_tThrough, tAhead]: its first second by bisection.
            FwTime64 tSame = m_tThrough;
            FwTime64 tOther = tAhead;
            while (tOther - tSame > 1)
            {
                const FwTime64 tMiddle = tSame + (tOther - tSame) / 2;
                if (OffsetAt(tMiddle).SameAs(m_offset))
                    tSame = tMiddle;
                else
                    tOther = tMiddle;
            }
            m_tThrough = tSame;
            m_bEndKnown = true;
            if (tSend <= tSame)
                return Derive(tSend);
            // The next run begins at the change; tSend lies within its look-ahead.
            if (StartRunAt(tOther))
                return MomentOf(tSend);
        }
    }
    if (!StartRunAt(tSend))
        return Convert(tSend); // a leap second: only its own conversion knows it
    return Derive(tSend);
}
