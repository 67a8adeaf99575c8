// Local moments of send times without a C run-time conversion per send time. A local moment is a send
// time's local date (yyyymmdd) and time of day (hhmmss) as one number, date × 240000 + time of day, which
// orders as the pair does (a day holds more numbers than any time of day).
//
// A zone's offset from UTC stays the same between its transitions, so one conversion gives the local
// moments of every later second up to the next transition by calendar arithmetic. The reader keeps the
// run of seconds around its last conversion that share that offset: it converts a send time outside the
// run, looks a few hours ahead with one conversion when a send time lies just past it, and when the offset
// there differs finds the first second of the new offset by bisection, all with the C run-time's own
// conversions. Send times in list order, whatever their spacing, thus cost a conversion only where the
// offset changes (or every few hours of send times), and each moment is the one the C run-time gives.
//
// A reader serves one pass over a list: it does not notice a change of the process's time zone.
#pragma once

#include "fw/Platform.h"

#include <cstdint>
#include <ctime>
#include <limits>

class CLocalMoments
{
public:
    static constexpr std::int64_t kMomentsPerDay = 240000;
    // The moment of a send time that has no local calendar time: never due.
    static constexpr std::int64_t kNoLocalTime = std::numeric_limits<std::int64_t>::max();
    // How far ahead one conversion vouches for the offset: no zone changes its offset twice within this.
    static constexpr FwTime64 kLookAhead = 6 * 3600;

    // The moment of tSend by one C run-time conversion.
    static std::int64_t Convert(FwTime64 tSend);
    // The seconds from 1970-01-01 00:00 of a calendar time read as UTC (local seconds for a local one).
    static std::int64_t CalendarSeconds(const struct tm& calendar);

    // The moment of tSend, the same as Convert gives.
    std::int64_t MomentOf(FwTime64 tSend)
    {
        // Within the run and its day: arithmetic only.
        if (m_bRun && m_offset.bLocal && tSend >= m_tFrom && tSend <= m_tThrough)
        {
            const std::int64_t nInDay = tSend + m_offset.nSeconds - m_nDayStart;
            if (nInDay >= 0 && nInDay < kSecondsPerDay)
                return m_nDayMoment + MomentOfDay(static_cast<int>(nInDay));
        }
        return MomentOfOutsideDay(tSend);
    }

    // C run-time conversions made so far.
    std::int64_t GetConversionCount() const { return m_nConversions; }

private:
    // A second's offset as one conversion gives it: local seconds minus UTC seconds, or none.
    struct Offset
    {
        bool bLocal = false;
        bool bLeapSecond = false; // 23:59:60: no offset describes it
        std::int64_t nSeconds = 0;
        bool SameAs(const Offset& other) const
        {
            return bLocal == other.bLocal && !bLeapSecond && !other.bLeapSecond &&
                   (!bLocal || nSeconds == other.nSeconds);
        }
    };
    static constexpr std::int64_t kSecondsPerDay = 86400;
    // hhmmss of the second nSecond of a day.
    static int MomentOfDay(int nSecond)
    {
        const int nHour = nSecond / 3600;
        const int nRest = nSecond - nHour * 3600;
        const int nMinute = nRest / 60;
        return nHour * 10000 + nMinute * 100 + (nRest - nMinute * 60);
    }
    std::int64_t MomentOfOutsideDay(FwTime64 tSend);
    Offset OffsetAt(FwTime64 tTime);
    // Starts the run at tTime; false when tTime is a leap second, which has no run.
    bool StartRunAt(FwTime64 tTime);
    std::int64_t Derive(FwTime64 tTime);

    bool m_bRun = false;
    FwTime64 m_tFrom = 0;     // the first second of the run (converted)
    FwTime64 m_tThrough = 0;  // the last second known to share the run's offset
    bool m_bEndKnown = false; // m_tThrough + 1 is known to have another offset
    Offset m_offset;
    // The local day of the last moment derived: its first local second and the moment of its midnight.
    std::int64_t m_nDayStart = 0;
    std::int64_t m_nDayMoment = 19700101 * kMomentsPerDay;
    std::int64_t m_nConversions = 0;
};
