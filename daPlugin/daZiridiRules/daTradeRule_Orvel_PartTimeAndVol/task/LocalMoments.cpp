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
    if (tSend == kNoSendTime || !FwLocalTime(tSend, &local))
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
    Offset offset;
    if (tTime == kNoSendTime)
        return offset;
    ++m_nConversions;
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
    return m_nDayMoment + MomentOfDay(static_cast<std::uint32_t>(nInDay));
}

void CLocalMoments::SetWindow()
{
    m_nWindowLength = 0;
    if (!m_bRun || !m_offset.bLocal)
        return;
    // The day's send times, held to the run's.
    const FwTime64 tDayFrom = m_nDayStart - m_offset.nSeconds;
    const FwTime64 tFrom = tDayFrom > m_tFrom ? tDayFrom : m_tFrom;
    const FwTime64 tThrough =
        tDayFrom + (kSecondsPerDay - 1) < m_tThrough ? tDayFrom + (kSecondsPerDay - 1) : m_tThrough;
    if (tThrough < tFrom)
        return;
    m_tWindow = tFrom;
    m_nWindowLength = static_cast<std::uint64_t>(tThrough - tFrom) + 1;
    m_nWindowSecond = static_cast<std::uint32_t>(tFrom - tDayFrom);
}

std::int64_t CLocalMoments::MomentOfOutsideDay(FwTime64 tSend, FwTime64 tLater)
{
    const std::int64_t nMoment = Resolve(tSend, tLater);
    SetWindow();
    return nMoment;
}

void CLocalMoments::Fill(const FwTime64* pTimes, std::int64_t* pMoments, INT_PTR nCount)
{
    if (nCount <= 0)
        return;
    const FwTime64 tLast = pTimes[nCount - 1];
    INT_PTR i = 0;
    for (;;)
    {
        // The elements in the window, by arithmetic alone.
        const FwTime64 tWindow = m_tWindow;
        const std::uint64_t nLength = m_nWindowLength;
        const std::uint32_t nSecond = m_nWindowSecond;
        const std::int64_t nDayMoment = m_nDayMoment;
        for (; i < nCount; ++i)
        {
            const std::uint64_t nInWindow =
                static_cast<std::uint64_t>(pTimes[i]) - static_cast<std::uint64_t>(tWindow);
            if (nInWindow >= nLength)
                break;
            pMoments[i] = nDayMoment + MomentOfDay(nSecond + static_cast<std::uint32_t>(nInWindow));
        }
        if (i == nCount)
            return;
        // One outside it: the same time as the element before has its moment; another moves the window.
        const FwTime64 tSend = pTimes[i];
        pMoments[i] = i > 0 && pTimes[i - 1] == tSend ? pMoments[i - 1] : MomentOfOutsideDay(tSend, tLast);
        ++i;
    }
}

std::int64_t CLocalMoments::Resolve(FwTime64 tSend, FwTime64 tLater)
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
            // The offset changes once in (m_tThrough, tAhead]. A later send time of the pass before tAhead
            // tells with one conversion whether the change lies beyond the pass (the run then reaches that
            // time) or at or before it (the bisection then has less to search).
            FwTime64 tOther = tAhead;
            if (tLater >= tSend && tLater < tAhead)
            {
                if (OffsetAt(tLater).SameAs(m_offset))
                {
                    m_tThrough = tLater;
                    return Derive(tSend);
                }
                tOther = tLater;
            }
            // Its first second by bisection.
            FwTime64 tSame = m_tThrough;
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
                return Resolve(tSend, tLater);
        }
    }
    if (!StartRunAt(tSend))
    {
        ++m_nConversions;
        return Convert(tSend); // a leap second: only its own conversion knows it
    }
    return Derive(tSend);
}
