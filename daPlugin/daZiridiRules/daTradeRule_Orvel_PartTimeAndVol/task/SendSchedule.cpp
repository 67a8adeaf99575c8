#include "task/SendSchedule.h"

#include "param/ParamNumbers.h"
#include "task/LocalMoments.h"

#include <cassert>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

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
static_assert(kNeverDue == CLocalMoments::kNoLocalTime && kMomentsPerDay == CLocalMoments::kMomentsPerDay,
              "one encoding of local moments");

void AppendItem(CProgressText& progress, const CZiridiOrder* pOrder)
{
    if (pOrder != nullptr)
        progress.Append(pOrder->m_nOrderVol, pOrder->m_fOrderPrice);
    else
        progress.AppendEmpty();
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
};
} // namespace

CSendSchedule::~CSendSchedule()
{
    Clear();
    FinishHandOut(0);
}

bool CSendSchedule::Append(CZiridiOrder* pOrder)
{
    try
    {
        m_arrOrders.Add(pOrder);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    try
    {
        AppendItem(m_progress, pOrder);
    }
    catch (const std::bad_alloc&)
    {
        m_arrOrders.SetSize(m_arrOrders.GetSize() - 1); // the slice stays the caller's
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
    assert(KeptMomentsMatch());
    // Room for the moment of every slice: the first nKnown are kept from earlier calls, the rest are
    // slices that no call has seen yet.
    const INT_PTR nHead = m_nHead;
    const INT_PTR nSize = m_arrOrders.GetSize();
    const INT_PTR nKnown = m_arrMoments.GetSize();
    assert(nKnown >= nHead);
    try
    {
        m_arrMoments.SetSize(nSize);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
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
    // The new slices: each send time's moment derived from a conversion where the zone's offset last
    // changed (or taken from the slice before when the two times are equal), and judged while the slice
    // is at hand.
    CLocalMoments reader;
    for (INT_PTR i = nKnown; i < nSize; ++i)
    {
        const CZiridiOrder* pOrder = ppOrders[i];
        const CZiridiOrder* pBefore = i > nHead ? ppOrders[i - 1] : nullptr;
        const std::int64_t nMoment = pOrder == nullptr ? kNeverDue
                                     : pBefore != nullptr && pBefore->m_tSendTime == pOrder->m_tSendTime
                                         ? pMoments[i - 1]
                                         : reader.MomentOf(pOrder->m_tSendTime);
        pMoments[i] = nMoment;
        if (IsDue(nMoment, nLastDue))
            noteDue(i, pOrder);
        else
            kept.Add(nMoment);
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
        batch.RemoveAll();
        m_arrInFlight.SetSize(nMark);
        // Every moment stays, the due ones too: a bound below all of them holds.
        m_bMomentsInOrder = false;
        m_nEarliestMoment = std::numeric_limits<std::int64_t>::min();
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
    // that moves the due slices into the batch (and in flight) and keeps the order of the rest, their
    // moments beside them.
    m_progress.RemoveIf([&](INT_PTR i) { return IsDue(pMoments[nHead + i], nLastDue); }, nFirstDue - nHead,
                        nLastDueIndex - nHead);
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
        pMoments[nKept] = pMoments[i];
        ppOrders[nKept++] = ppOrders[i];
    }
    m_arrOrders.SetSize(nKept);
    m_arrMoments.SetSize(nKept);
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
    CZiridiOrder** ppInFlight = m_arrInFlight.GetData();
    for (INT_PTR i = nMark; i < nSize; ++i)
        delete ppInFlight[i];
    m_arrInFlight.SetSize(nMark); // the storage stays for the next hand-out
}

INT_PTR CSendSchedule::CancelBatch(const CString& strBatchID)
{
    Compact();
    // One pass that keeps the order of the slices that stay; the kept moments move with their slices.
    const INT_PTR nSize = m_arrOrders.GetSize();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    const INT_PTR nKnown = m_arrMoments.GetSize();
    std::int64_t* pMoments = m_arrMoments.GetData();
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
        if (i < nKnown)
            pMoments[nKeptKnown++] = pMoments[i];
        ppOrders[nKept++] = pOrder;
    }
    m_arrOrders.SetSize(nKept);
    m_arrMoments.SetSize(nKeptKnown);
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
        tSend = paramnumbers::AddSeconds(tSend, nInterval);
        bAny = true;
    }
    return bAny;
}

void CSendSchedule::Clear()
{
    for (INT_PTR i = m_nHead; i < m_arrOrders.GetSize(); ++i)
        delete m_arrOrders[i];
    m_arrOrders.RemoveAll();
    m_arrMoments.RemoveAll();
    m_nHead = 0;
    m_progress.Clear();
}

const CZiridiOrderArray& CSendSchedule::GetOrders() const
{
    Compact();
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
    const INT_PTR nKnown = m_arrMoments.GetSize() - m_nHead;
    std::int64_t* pMoments = m_arrMoments.GetData();
    std::memmove(pMoments, pMoments + m_nHead, static_cast<size_t>(nKnown) * sizeof(std::int64_t));
    m_arrMoments.SetSize(nKnown);
    m_nHead = 0;
}

void CSendSchedule::SetSendTime(INT_PTR nIndex, FwTime64 tSend)
{
    Compact();
    m_arrOrders[nIndex]->m_tSendTime = tSend;
    ForgetMomentsFrom(nIndex);
}

void CSendSchedule::ForgetMomentsFrom(INT_PTR nIndex)
{
    if (nIndex >= 0 && nIndex < m_arrMoments.GetSize())
        m_arrMoments.SetSize(nIndex);
}

bool CSendSchedule::KeptMomentsMatch() const
{
    const INT_PTR nKnown = m_arrMoments.GetSize();
    if (nKnown > m_arrOrders.GetSize() || (m_nHead > 0 && nKnown < m_nHead))
        return false;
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
    CProgressText fresh;
    for (INT_PTR i = m_nHead; i < m_arrOrders.GetSize(); ++i)
        AppendItem(fresh, m_arrOrders[i]);
    return fresh.GetCount() == m_progress.GetCount() && fresh.GetLength() == m_progress.GetLength() &&
           (fresh.GetLength() == 0 ||
            std::memcmp(fresh.GetText(), m_progress.GetText(), fresh.GetLength()) == 0);
}
