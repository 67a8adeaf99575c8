#include "task/SendSchedule.h"

#include "param/ParamNumbers.h"
#include "task/LocalMoments.h"
#include "task/OrderFields.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <utility>

namespace
{
// A local moment: the local date (yyyymmdd) and time of day (hhmmss) of a send time as one number that
// orders as the pair does, because a day holds more numbers than any time of day. Every year the C
// run-time can give stays inside the 64-bit range.
constexpr std::int64_t kMomentsPerDay = 240000;
// The moment of a send time without a local calendar time, and of an empty list entry: never due.
constexpr std::int64_t kNeverDue = std::numeric_limits<std::int64_t>::max();

std::int64_t MakeSendMoment(FwTime64 tSend)
{
    struct tm local = {};
    if (!FwLocalTime(tSend, &local))
        return kNeverDue;
    const std::int64_t nDate =
        (static_cast<std::int64_t>(local.tm_year) + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    return nDate * kMomentsPerDay + local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}

std::int64_t MomentOf(const CZiridiOrder* pOrder)
{
    return pOrder != nullptr ? MakeSendMoment(pOrder->m_tSendTime) : kNeverDue;
}

// What the flat array holds for a list entry: its send time, or for an empty entry one that is never due.
FwTime64 SendTimeOf(const CZiridiOrder* pOrder)
{
    return pOrder != nullptr ? pOrder->m_tSendTime : CLocalMoments::kNoSendTime;
}
static_assert(kNeverDue == CLocalMoments::kNoLocalTime && kMomentsPerDay == CLocalMoments::kMomentsPerDay,
              "one encoding of local moments");

void AppendItem(CProgressText& progress, const CZiridiOrder* pOrder)
{
    if (pOrder != nullptr)
        progress.Append(pOrder->m_nOrderVol, pOrder->m_fOrderPrice);
    else
        progress.AppendEmpty();
}

// Whether an item's text is the one the progress text writes for the slice.
[[maybe_unused]] bool IsItemOf(const CZiridiOrder* pOrder, const char* pchItem, size_t nItemLength)
{
    char szItem[CProgressText::kMaxItemLength];
    const int nLength = CProgressText::FormatItem(szItem, pOrder->m_nOrderVol, pOrder->m_fOrderPrice);
    return static_cast<size_t>(nLength) == nItemLength && std::memcmp(szItem, pchItem, nItemLength) == 0;
}

// The last moment that a (date, time of day) makes due, the pair read as one moment: every moment of an
// earlier date, and of the same date those at or before the time of day, whatever its value.
std::int64_t LastDueMoment(int nDate, int nTime)
{
    std::int64_t nLast = nTime;
    if (nLast < 0)
        nLast = -1; // no time of this date, only earlier dates
    else if (nLast >= kMomentsPerDay)
        nLast = kMomentsPerDay - 1;
    return static_cast<std::int64_t>(nDate) * kMomentsPerDay + nLast;
}

// a + b, held at the ends of the 32-bit range instead of overflowing.
std::int32_t AddCounter(std::int32_t a, std::int32_t b)
{
    return paramnumbers::ClampToInt32(static_cast<std::int64_t>(a) + b);
}

// The one due test.
bool IsDue(std::int64_t nMoment, std::int64_t nLastDue)
{
    return nMoment <= nLastDue;
}

bool MatchesBatch(const CZiridiOrder* pOrder, const CString& strBatchID)
{
    return strBatchID.IsEmpty() || (pOrder != nullptr && pOrder->m_strBatchID.CompareNoCase(strBatchID) == 0);
}

// The moments of the slices that stay after a TakeDue, in list order: the earliest of them (or a bound at
// or before it) and whether they never decrease.
struct KeptMoments
{
    std::int64_t nEarliest = kNeverDue;
    std::int64_t nLast = std::numeric_limits<std::int64_t>::min();
    bool bInOrder = true;

    void Add(std::int64_t nMoment)
    {
        if (nMoment < nEarliest)
            nEarliest = nMoment;
        if (nMoment < nLast)
            bInOrder = false;
        nLast = nMoment;
    }
    // The first run of kept moments, known by its bound, its order and its last moment.
    void StartWith(std::int64_t nBound, bool bRunInOrder, std::int64_t nRunLast)
    {
        nEarliest = nBound;
        bInOrder = bRunInOrder;
        nLast = nRunLast;
    }
    // A run of kept moments after those added so far, known by its earliest, its order and its ends.
    void AddRun(std::int64_t nRunEarliest, bool bRunInOrder, std::int64_t nRunFirst, std::int64_t nRunLast)
    {
        if (nRunEarliest < nEarliest)
            nEarliest = nRunEarliest;
        bInOrder = bInOrder && bRunInOrder && nRunFirst >= nLast;
        nLast = nRunLast;
    }
};
} // namespace

CSendSchedule::~CSendSchedule()
{
    Clear();
    FinishHandOut(0);
}

void CSendSchedule::Reserve(INT_PTR nSlices, size_t nTextBytes)
{
    if (nSlices <= 0)
        return;
    const INT_PTR nCapacity = m_arrOrders.GetSize() + nSlices;
    m_arrOrders.EnsureCapacity(nCapacity);
    m_arrTimes.EnsureCapacity(nCapacity);
    m_arrMoments.EnsureCapacity(nCapacity);
    m_progress.Reserve(nSlices, nTextBytes);
}

bool CSendSchedule::Append(CZiridiOrder* pOrder)
{
    return Append(pOrder, nullptr, 0);
}

bool CSendSchedule::Append(CZiridiOrder* pOrder, const char* pchItem, size_t nItemLength)
{
    // The slice, its send time, the room for its moment and its progress item join together or not at
    // all: the room beside the list is had first, then the item (which joins whole or not), and what is
    // left cannot fail.
    const INT_PTR nSize = m_arrOrders.GetSize();
    try
    {
        m_arrOrders.EnsureCapacity(nSize + 1);
        m_arrTimes.EnsureCapacity(nSize + 1);
        m_arrMoments.EnsureCapacity(nSize + 1);
        if (pchItem != nullptr && pOrder != nullptr)
        {
            assert(IsItemOf(pOrder, pchItem, nItemLength));
            m_progress.AppendWritten(pchItem, nItemLength);
        }
        else
        {
            AppendItem(m_progress, pOrder);
        }
    }
    catch (const std::bad_alloc&)
    {
        return false; // the slice stays the caller's
    }
    m_arrOrders.Add(pOrder);
    m_arrTimes.Add(SendTimeOf(pOrder));
    m_arrMoments.Add(kNeverDue); // until a TakeDue converts it
    return true;
}

bool CSendSchedule::AppendAll(CZiridiOrder* const* ppOrders, INT_PTR nCount)
{
    const INT_PTR nSize = m_arrOrders.GetSize();
    const INT_PTR nItems = m_progress.GetCount();
    for (INT_PTR i = 0; i < nCount; ++i)
    {
        if (Append(ppOrders[i]))
            continue;
        // Back to the list before the call, which asks for no memory: the appended entries are dropped
        // from the ends of the arrays and of the kept text (their moments were never kept).
        m_arrOrders.SetSize(nSize);
        m_arrTimes.SetSize(nSize);
        m_arrMoments.SetSize(nSize);
        m_progress.RemoveIf([](INT_PTR) { return true; }, nItems);
        return false;
    }
    return true;
}

CProgressText& CSendSchedule::GetProgressText()
{
    assert(KeptTextMatches());
    return m_progress;
}

INT_PTR CSendSchedule::TakeDue(int nDate, int nTime, CZiridiOrderArray& batch, SentCounters& counters)
{
    // The first nKnown moments are kept from earlier calls; the rest are those of slices that no call has
    // seen yet, whose send times are in the flat array.
    const INT_PTR nHead = m_nHead;
    const INT_PTR nSize = m_arrOrders.GetSize();
    const INT_PTR nKnown = m_nKnown;
    const bool bInOrderBefore = m_bMomentsInOrder;
    const std::int64_t nEarliestBefore = m_nEarliestMoment;
    assert(nKnown >= nHead && nKnown <= nSize);
    if (m_bRecordsOut)
        ReadBackSendTimes(nKnown);
    assert(KeptMomentsMatch());
    std::int64_t* pMoments = m_arrMoments.GetData();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    const std::int64_t nLastDue = LastDueMoment(nDate, nTime);

    // A due slice is counted while it is at hand; the counters change only when the batch can be had.
    INT_PTR nDue = 0;
    INT_PTR nFirstDue = nSize;
    INT_PTR nLastDueIndex = -1;
    SentCounters raised = counters;
    auto noteDue = [&](INT_PTR i, const CZiridiOrder* pOrder)
    {
        ++nDue;
        if (nFirstDue == nSize)
            nFirstDue = i;
        nLastDueIndex = i;
        raised.nCount = AddCounter(raised.nCount, 1);
        raised.nVolume = AddCounter(raised.nVolume, pOrder->m_nOrderVol);
    };
    KeptMoments kept;

    // The slices seen before, by their kept moments alone. When even the earliest is not due, none of
    // them is looked at; in order, the due ones are the first, up to the first that is not due.
    if (nKnown > nHead)
    {
        const std::int64_t nEarliest = m_bMomentsInOrder ? pMoments[nHead] : m_nEarliestMoment;
        if (!IsDue(nEarliest, nLastDue))
        {
            kept.StartWith(nEarliest, m_bMomentsInOrder, pMoments[nKnown - 1]);
        }
        else if (m_bMomentsInOrder)
        {
            INT_PTR i = nHead;
            for (; i < nKnown && IsDue(pMoments[i], nLastDue); ++i)
                noteDue(i, ppOrders[i]);
            if (i < nKnown)
                kept.StartWith(pMoments[i], true, pMoments[nKnown - 1]);
        }
        else
        {
            for (INT_PTR i = nHead; i < nKnown; ++i)
            {
                if (IsDue(pMoments[i], nLastDue))
                    noteDue(i, ppOrders[i]);
                else
                    kept.Add(pMoments[i]);
            }
        }
    }
    else
    {
        // No kept moment is left to assume the time zone unchanged: the reader starts afresh.
        m_reader = CLocalMoments();
    }
    // The new slices: their moments from the flat send times, then their earliest moment and their order.
    // When even the earliest is not due, that is all the kept state needs of them; else each is judged.
    m_reader.Fill(m_arrTimes.GetData() + nKnown, pMoments + nKnown, nSize - nKnown);
    m_nKnown = nSize;
    if (nSize > nKnown)
    {
        INT_PTR nDrops = 0;
        for (INT_PTR i = nKnown + 1; i < nSize; ++i)
            nDrops += pMoments[i] < pMoments[i - 1] ? 1 : 0;
        const std::int64_t nNewEarliest =
            nDrops == 0 ? pMoments[nKnown] : *std::min_element(pMoments + nKnown, pMoments + nSize);
        if (!IsDue(nNewEarliest, nLastDue))
        {
            kept.AddRun(nNewEarliest, nDrops == 0, pMoments[nKnown], pMoments[nSize - 1]);
        }
        else
        {
            for (INT_PTR i = nKnown; i < nSize; ++i)
            {
                if (IsDue(pMoments[i], nLastDue))
                    noteDue(i, ppOrders[i]);
                else
                    kept.Add(pMoments[i]);
            }
        }
    }

    batch.RemoveAll();
    const INT_PTR nMark = m_arrInFlight.GetSize();
    if (nDue == 0)
    {
        m_bMomentsInOrder = kept.bInOrder;
        m_nEarliestMoment = kept.nEarliest;
        return nMark;
    }
    try
    {
        batch.SetSize(nDue);
        m_arrInFlight.SetSize(nMark + nDue);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing is taken: the schedule is as before the call (the moments of the new slices are
        // converted again by the next call).
        batch.RemoveAll();
        m_arrInFlight.SetSize(nMark);
        m_nKnown = nKnown;
        m_bMomentsInOrder = bInOrderBefore;
        m_nEarliestMoment = nEarliestBefore;
        return -1;
    }

    CZiridiOrder** ppBatch = batch.GetData();
    CZiridiOrder** ppInFlight = m_arrInFlight.GetData() + nMark;
    if (nFirstDue == nHead && nLastDueIndex - nFirstDue + 1 == nDue)
    {
        // The due slices are the first ones: they leave by moving the head past them, and their progress
        // items by moving the text's start.
        m_progress.DropFront(nDue);
        std::memcpy(ppBatch, ppOrders + nHead, static_cast<size_t>(nDue) * sizeof(CZiridiOrder*));
        std::memcpy(ppInFlight, ppOrders + nHead, static_cast<size_t>(nDue) * sizeof(CZiridiOrder*));
        m_nHead = nHead + nDue;
        m_bMomentsInOrder = kept.bInOrder;
        m_nEarliestMoment = kept.nEarliest;
        counters = raised;
        if (m_nHead >= nSize - m_nHead)
            Compact();
        return nMark;
    }

    // The due slices' progress items go (counted from the head); then one pass from the first due slice on
    // that moves the due slices into the batch (and in flight) and keeps the order of the rest, their send
    // times and moments beside them.
    m_progress.RemoveIf([&](INT_PTR i) { return IsDue(pMoments[nHead + i], nLastDue); }, nFirstDue - nHead,
                        nLastDueIndex - nHead);
    FwTime64* pTimes = m_arrTimes.GetData();
    INT_PTR nNext = 0;
    INT_PTR nKept = nFirstDue;
    for (INT_PTR i = nFirstDue; i < nSize; ++i)
    {
        if (IsDue(pMoments[i], nLastDue))
        {
            ppBatch[nNext] = ppOrders[i];
            ppInFlight[nNext] = ppOrders[i];
            ++nNext;
            continue;
        }
        pTimes[nKept] = pTimes[i];
        pMoments[nKept] = pMoments[i];
        ppOrders[nKept++] = ppOrders[i];
    }
    m_arrOrders.SetSize(nKept);
    m_arrTimes.SetSize(nKept);
    m_arrMoments.SetSize(nKept);
    m_nKnown = nKept;
    m_bMomentsInOrder = kept.bInOrder;
    m_nEarliestMoment = kept.nEarliest;
    counters = raised;
    return nMark;
}

void CSendSchedule::FinishHandOut(INT_PTR nMark)
{
    const INT_PTR nSize = m_arrInFlight.GetSize();
    if (nMark < 0 || nMark > nSize)
        return;
    DeleteSlices(m_arrInFlight.GetData() + nMark, nSize - nMark);
    m_arrInFlight.SetSize(nMark); // the storage stays for the next hand-out
}

INT_PTR CSendSchedule::CancelBatch(const CString& strBatchID)
{
    Compact();
    // One pass that keeps the order of the slices that stay; their send times and kept moments move with
    // them.
    const INT_PTR nSize = m_arrOrders.GetSize();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    FwTime64* pTimes = m_arrTimes.GetData();
    std::int64_t* pMoments = m_arrMoments.GetData();
    const INT_PTR nKnown = m_nKnown;
    INT_PTR nKept = 0;
    INT_PTR nKeptKnown = 0;
    m_progress.RemoveIf([&](INT_PTR i) { return MatchesBatch(ppOrders[i], strBatchID); });
    for (INT_PTR i = 0; i < nSize; ++i)
    {
        CZiridiOrder* pOrder = ppOrders[i];
        if (MatchesBatch(pOrder, strBatchID))
        {
            delete pOrder;
            continue;
        }
        pTimes[nKept] = pTimes[i];
        pMoments[nKept] = pMoments[i];
        if (i < nKnown)
            ++nKeptKnown;
        ppOrders[nKept++] = pOrder;
    }
    m_arrOrders.SetSize(nKept);
    m_arrTimes.SetSize(nKept);
    m_arrMoments.SetSize(nKept);
    m_nKnown = nKeptKnown;
    return nSize - nKept;
}

bool CSendSchedule::Retime(const CString& strBatchID, FwTime64 tStart, FwTime64 nInterval)
{
    Compact();
    FwTime64 tSend = tStart;
    bool bAny = false;
    for (INT_PTR i = 0; i < m_arrOrders.GetSize(); ++i)
    {
        CZiridiOrder* pOrder = m_arrOrders[i];
        if (pOrder == nullptr || !MatchesBatch(pOrder, strBatchID))
            continue;
        if (!bAny)
            ForgetMomentsFrom(i);
        pOrder->m_tSendTime = tSend;
        m_arrTimes[i] = tSend;
        tSend = paramnumbers::AddSeconds(tSend, nInterval);
        bAny = true;
    }
    return bAny;
}

void CSendSchedule::SwapPending(CSendSchedule& other) noexcept
{
    m_arrOrders.Swap(other.m_arrOrders);
    std::swap(m_nHead, other.m_nHead);
    m_arrTimes.Swap(other.m_arrTimes);
    m_arrMoments.Swap(other.m_arrMoments);
    std::swap(m_nKnown, other.m_nKnown);
    std::swap(m_reader, other.m_reader);
    std::swap(m_bRecordsOut, other.m_bRecordsOut);
    m_progress.Swap(other.m_progress);
    std::swap(m_bMomentsInOrder, other.m_bMomentsInOrder);
    std::swap(m_nEarliestMoment, other.m_nEarliestMoment);
}

void CSendSchedule::Clear()
{
    DeleteSlices(m_arrOrders.GetData() + m_nHead, m_arrOrders.GetSize() - m_nHead);
    m_arrOrders.RemoveAll();
    m_arrTimes.RemoveAll();
    m_arrMoments.RemoveAll();
    m_nHead = 0;
    m_nKnown = 0;
    m_reader = CLocalMoments();
    m_bRecordsOut = false;
    m_progress.Clear();
}

const CZiridiOrderArray& CSendSchedule::GetOrders() const
{
    Compact();
    m_bRecordsOut = true;
    return m_arrOrders;
}

void CSendSchedule::Compact() const
{
    if (m_nHead == 0)
        return;
    const INT_PTR nPending = m_arrOrders.GetSize() - m_nHead;
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    std::memmove(ppOrders, ppOrders + m_nHead, static_cast<size_t>(nPending) * sizeof(CZiridiOrder*));
    m_arrOrders.SetSize(nPending);
    FwTime64* pTimes = m_arrTimes.GetData();
    std::memmove(pTimes, pTimes + m_nHead, static_cast<size_t>(nPending) * sizeof(FwTime64));
    m_arrTimes.SetSize(nPending);
    std::int64_t* pMoments = m_arrMoments.GetData();
    std::memmove(pMoments, pMoments + m_nHead, static_cast<size_t>(nPending) * sizeof(std::int64_t));
    m_arrMoments.SetSize(nPending);
    m_nKnown -= m_nHead;
    m_nHead = 0;
}

void CSendSchedule::SetSendTime(INT_PTR nIndex, FwTime64 tSend)
{
    Compact();
    m_arrOrders[nIndex]->m_tSendTime = tSend;
    m_arrTimes[nIndex] = tSend;
    ForgetMomentsFrom(nIndex);
}

void CSendSchedule::ForgetMomentsFrom(INT_PTR nIndex)
{
    if (nIndex >= 0 && nIndex < m_nKnown)
        m_nKnown = nIndex;
}

void CSendSchedule::ReadBackSendTimes(INT_PTR nFrom)
{
    const INT_PTR nSize = m_arrOrders.GetSize();
    const CZiridiOrder* const* ppOrders = m_arrOrders.GetData();
    FwTime64* pTimes = m_arrTimes.GetData();
    for (INT_PTR i = nFrom; i < nSize; ++i)
        pTimes[i] = SendTimeOf(ppOrders[i]);
    m_bRecordsOut = false;
}

bool CSendSchedule::KeptMomentsMatch() const
{
    const INT_PTR nSize = m_arrOrders.GetSize();
    const INT_PTR nKnown = m_nKnown;
    if (m_arrTimes.GetSize() != nSize || m_arrMoments.GetSize() != nSize || nKnown > nSize ||
        nKnown < m_nHead)
        return false;
    for (INT_PTR i = m_nHead; i < nSize; ++i)
    {
        if (m_arrTimes[i] != SendTimeOf(m_arrOrders[i]))
            return false;
    }
    for (INT_PTR i = m_nHead; i < nKnown; ++i)
    {
        const std::int64_t nMoment = MomentOf(m_arrOrders[i]);
        if (m_arrMoments[i] != nMoment || (!m_bMomentsInOrder && nMoment < m_nEarliestMoment) ||
            (m_bMomentsInOrder && i > m_nHead && nMoment < m_arrMoments[i - 1]))
            return false;
    }
    return true;
}

bool CSendSchedule::KeptTextMatches() const
{
    // Each slice's text written afresh and compared where it lies in the kept text, with no text of its
    // own: the check runs at every look at the kept text, and must not turn a self-check into an
    // allocation per slice.
    if (m_progress.GetCount() != m_arrOrders.GetSize() - m_nHead)
        return false;
    const char* pchKept = m_progress.GetText();
    const size_t nKept = m_progress.GetLength();
    size_t nAt = 0;
    for (INT_PTR i = m_nHead; i < m_arrOrders.GetSize(); ++i)
    {
        const CZiridiOrder* pOrder = m_arrOrders[i];
        if (pOrder == nullptr)
            continue; // an empty entry lists nothing
        char szItem[CProgressText::kMaxItemLength];
        const size_t nLength = static_cast<size_t>(
            CProgressText::FormatItem(szItem, pOrder->m_nOrderVol, pOrder->m_fOrderPrice));
        if (nLength > nKept - nAt || std::memcmp(szItem, pchKept + nAt, nLength) != 0)
            return false;
        nAt += nLength;
    }
    return nAt == nKept;
}
