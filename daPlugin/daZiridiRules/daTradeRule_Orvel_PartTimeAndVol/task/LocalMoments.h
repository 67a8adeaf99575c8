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
// A reader does not notice a change of the process's time zone: it serves one pass over a list, or an
// owner whose kept moments already assume that the zone stays what it was when they were taken.
#pragma once

#include "fw/Platform.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <limits>

class CLocalMoments
{
public:
    static constexpr std::int64_t kMomentsPerDay = 240000;
    // The moment of a send time that has no local calendar time: never due.
    static constexpr std::int64_t kNoLocalTime = std::numeric_limits<std::int64_t>::max();
    // A send time that stands for none: its moment is kNoLocalTime by definition (no C run-time has a
    // calendar year that far ahead either), without a conversion.
    static constexpr FwTime64 kNoSendTime = std::numeric_limits<FwTime64>::max();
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
        const std::uint64_t nInWindow =
            static_cast<std::uint64_t>(tSend) - static_cast<std::uint64_t>(m_tWindow);
        if (nInWindow < m_nWindowLength)
            return m_nDayMoment + MomentOfDay(m_nWindowSecond + static_cast<std::uint32_t>(nInWindow));
        return MomentOfOutsideDay(tSend, kNoLater);
    }

    // The moments of nCount send times into pMoments, element by element what MomentOf gives. The send
    // times that lie in the run and day of the element before cost arithmetic alone; the last send time,
    // known beforehand, can spare the bisection of an offset change that lies beyond it.
    void Fill(const FwTime64* pTimes, std::int64_t* pMoments, INT_PTR nCount);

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
    // No later send time is known (a single value).
    static constexpr FwTime64 kNoLater = std::numeric_limits<FwTime64>::min();
    // What hhmmss adds to the seconds of a day by its minute m: 40 for each minute and 4000 for each hour.
    static constexpr auto kMinuteTerms = []
    {
        std::array<std::uint32_t, 24 * 60> terms = {};
        for (std::uint32_t nMinute = 0; nMinute < terms.size(); ++nMinute)
            terms[nMinute] = 40 * nMinute + 4000 * (nMinute / 60);
        return terms;
    }();
    // hhmmss of the second nSecond (below 86400) of a day.
    static std::int64_t MomentOfDay(std::uint32_t nSecond) { return nSecond + kMinuteTerms[nSecond / 60]; }
    // The moment of a send time outside the window (the window set again after it); tLater is a later
    // send time of the same pass, or kNoLater.
    std::int64_t MomentOfOutsideDay(FwTime64 tSend, FwTime64 tLater);
    std::int64_t Resolve(FwTime64 tSend, FwTime64 tLater);
    // The window: the seconds of the run that lie in the day of the last moment derived.
    void SetWindow();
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
    // The window: m_nWindowLength send times from m_tWindow on (none before a run starts), the first of
    // them m_nWindowSecond seconds into that day.
    FwTime64 m_tWindow = 0;
    std::uint64_t m_nWindowLength = 0;
    std::uint32_t m_nWindowSecond = 0;
    std::int64_t m_nConversions = 0;
};
