// The send schedule of a task: its pending slices in order of creation, and beside them what makes the due
// test cheap (each slice's send time in a flat array, the local moment of each send time once converted,
// whether those moments are in list order, a bound at or before the earliest). Only the schedule changes
// the list and the send times of the slices in it: the task sets a slice's send time before the slice is
// appended and changes it later only through Retime and SetSendTime, so what is kept beside the list
// cannot go stale. (GetOrders hands the records out writable, for tests that place slices in time: the send
// times of the slices no TakeDue has seen yet are read back from the records by the next TakeDue.) The
// schedule owns every slice in it and deletes a slice when it is cancelled or cleared; a slice taken out as
// due is no longer pending but stays the schedule's, in flight, until the hand-out that took it is
// finished. Beside the list it also keeps the progress items of the pending slices written, each once when
// it is appended, for the parameter string.
#pragma once

#include "fw/CArray.h"
#include "fw/Clock.h"
#include "host/TradeRecords.h"
#include "param/ProgressText.h"
#include "task/LocalMoments.h"

#include <cstdint>

// The sent counters of a task: a hand-out raises them by one and by the slice's lots for each slice taken,
// in list order, held at the ends of the 32-bit range.
struct SentCounters
{
    std::int32_t nCount;
    std::int32_t nVolume;
};

class CSendSchedule
{
public:
    CSendSchedule() = default;
    ~CSendSchedule();
    CSendSchedule(const CSendSchedule&) = delete;
    CSendSchedule& operator=(const CSendSchedule&) = delete;

    // The pending slices as one array (the storage is tidied first, so this costs up to the list's length;
    // for rare readers and tests). A send time written through it is seen by the next TakeDue when that
    // slice's moment is not kept yet.
    const CZiridiOrderArray& GetOrders() const;
    // The pending slices in list order, without tidying: GetSize() of them from GetPending().
    const CZiridiOrder* const* GetPending() const { return m_arrOrders.GetData() + m_nHead; }
    INT_PTR GetSize() const { return m_arrOrders.GetSize() - m_nHead; }
    bool IsEmpty() const { return GetSize() == 0; }

    // Room for nSlices more slices whose progress items take about nTextBytes, so that appending them
    // moves the storage at most once; raises std::bad_alloc without memory (nothing changes then).
    void Reserve(INT_PTR nSlices, size_t nTextBytes);

    // Appends a slice at the end, to be owned by the schedule, and writes its progress item (so its
    // volume and price are final by then); false (the slice not taken, the schedule as it was) when there
    // is no memory for it.
    bool Append(CZiridiOrder* pOrder);
    // The same for a slice whose progress item is written already: nItemLength bytes as CProgressText
    // writes them for its volume and price (a restore that read them from a stored list so).
    bool Append(CZiridiOrder* pOrder, const char* pchItem, size_t nItemLength);
    // Appends nCount slices in order, all of them or none: false (the slices all the caller's still, the
    // schedule as it was) when there is no memory for one of them. A slicing joins the schedule so, whole.
    bool AppendAll(CZiridiOrder* const* ppOrders, INT_PTR nCount);

    // The progress items of the pending slices, in list order (checked against the slices in debug
    // builds).
    CProgressText& GetProgressText();

    // Takes every slice due at the local date (yyyymmdd) and time of day (hhmmss) out of the pending list
    // into batch, in list order, and raises counters by them; a slice is due when its local moment is at
    // or before the pair read as one moment. Gives the mark for FinishHandOut, or -1 when there is no
    // memory for the batch: then nothing is taken or counted, and the schedule is as before the call.
    INT_PTR TakeDue(int nDate, int nTime, CZiridiOrderArray& batch, SentCounters& counters);

    // Deletes the slices that the TakeDue of nMark took (whatever became of the batch meanwhile). A
    // hand-out made from inside another one finishes first.
    void FinishHandOut(INT_PTR nMark);

    // Deletes the slices of one batch id (compared without regard to case), or every slice for the empty
    // id; the others keep their order. Returns how many were deleted.
    INT_PTR CancelBatch(const CString& strBatchID);

    // Gives the slices of one batch id (or all, for the empty id) new send times: the first tStart, each
    // next one nInterval seconds later (held at the ends of the time range). Whether any slice matched.
    bool Retime(const CString& strBatchID, FwTime64 tStart, FwTime64 nInterval);

    // Deletes every slice.
    void Clear();

    // Exchanges the pending slices, and all that is kept beside them, with other's (the slices in flight
    // stay where they are); never fails. A restore builds its slices aside and takes them so, whole.
    void SwapPending(CSendSchedule& other) noexcept;

    // Gives one slice another send time the way Retime does (for tests that place slices in time).
    void SetSendTime(INT_PTR nIndex, FwTime64 tSend);

    // Whether what is kept beside the list still describes it: each send time in the flat array that of its
    // slice (kNoSendTime for an empty entry), each kept moment that of its slice, and the order and the
    // earliest bound true.
    bool KeptMomentsMatch() const;
    // Whether the kept progress items are those of the pending slices.
    bool KeptTextMatches() const;

private:
    // Forgets the kept moments from index nIndex on (a prefix keeps its order and its earliest bound).
    void ForgetMomentsFrom(INT_PTR nIndex);
    // Moves the pending slices (and what is kept beside them) to the front of the storage.
    void Compact() const;
    // After GetOrders: the send times of the slices from nFrom on, taken from their records again.
    void ReadBackSendTimes(INT_PTR nFrom);

    // The storage of the pending list: the slices from m_nHead on are pending; a hand-out of the first
    // slices only moves m_nHead, so sending from a long list costs what the batch costs. The storage is
    // tidied when the taken part is larger than what is pending.
    mutable CZiridiOrderArray m_arrOrders;
    mutable INT_PTR m_nHead = 0;
    // The slices of the hand-outs not finished yet, the outermost first; its storage is kept between
    // hand-outs.
    CZiridiOrderArray m_arrInFlight;
    // Index for index with m_arrOrders: each slice's send time (kNoSendTime for an empty entry), so that the
    // due test never reads a slice's record.
    mutable CArray<FwTime64, FwTime64> m_arrTimes;
    // Index for index with m_arrOrders, for the entries before m_nKnown: the local moment (date and time of
    // day as one number) of each slice's send time. Appended slices are converted by the next TakeDue.
    mutable CArray<std::int64_t, std::int64_t> m_arrMoments;
    mutable INT_PTR m_nKnown = 0;
    // The reader of the new slices' moments, kept between TakeDue calls so that a few new slices seldom
    // need a conversion. It assumes what the kept moments assume, that the time zone stays what it was when
    // they were taken, and is started afresh whenever no kept moment is left to make that assumption.
    CLocalMoments m_reader;
    // GetOrders handed the records out: the next TakeDue reads the new slices' send times back.
    mutable bool m_bRecordsOut = false;
    // The progress item of every pending slice, pending slice by pending slice.
    CProgressText m_progress;
    bool m_bMomentsInOrder = true;      // the kept moments never decrease along the list
    std::int64_t m_nEarliestMoment = 0; // at or before every kept moment (used while they are not in order)
};
