// Slicing and timed sending: cutting the order into timed slices, filling and pricing them, handing the
// due ones to the host's order sender, cancelling and re-timing them, stopping and starting the task.
#include "task/TaskCheckPrice.h"

#include "fw/Clock.h"

#include <cassert>
#include <cstdint>
#include <ctime>
#include <limits>
#include <new>

namespace
{
// t + d, held at the ends of the 64-bit range instead of overflowing.
FwTime64 AddSeconds(FwTime64 t, FwTime64 d)
{
    if (d > 0 && t > std::numeric_limits<FwTime64>::max() - d)
        return std::numeric_limits<FwTime64>::max();
    if (d < 0 && t < std::numeric_limits<FwTime64>::min() - d)
        return std::numeric_limits<FwTime64>::min();
    return t + d;
}

// a + b, held at the ends of the 32-bit range instead of overflowing.
std::int32_t AddCounter(std::int32_t a, std::int32_t b)
{
    const std::int64_t n = static_cast<std::int64_t>(a) + b;
    if (n > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

void SetFlag(int* pbFlag, int nValue)
{
    if (pbFlag != nullptr)
        *pbFlag = nValue;
}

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

// The last moment that CheckSendOrder's (date, time of day) makes due, the pair read as one moment: every
// moment of an earlier date, and of the same date those at or before the time of day, whatever its value.
std::int64_t LastDueMoment(int nDate, int nTime)
{
    std::int64_t nLast = nTime;
    if (nLast < 0)
        nLast = -1; // no time of this date, only earlier dates
    else if (nLast >= kMomentsPerDay)
        nLast = kMomentsPerDay - 1;
    return static_cast<std::int64_t>(nDate) * kMomentsPerDay + nLast;
}
// The moments of the slices that a CheckSendOrder call keeps, in list order: the earliest of them (or a
// bound at or before it) and whether they never decrease.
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

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide(CString strBatchID, double fRefPrice)
{
    if (m_pTradeData == nullptr)
        return 0;
    const int nLot = GetLotSize();
    if (nLot <= 0)
    {
        CString strLine;
        strLine.Format(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide invalid lot size %d",
                       nLot);
        WriteTaskLog(strLine);
        return 0;
    }
    const TradeData& d = *m_pTradeData;
    const int nTotal = d.m_nVol / nLot;
    const int nStep = d.m_nVolDivide / nLot;
    int nCount = 1;
    int nRest = 0;
    if (nStep >= 1)
    {
        nCount = nTotal / nStep;
        nRest = nTotal % nStep;
        if (nRest > 0)
            ++nCount;
    }

    const INT_PTR nFirst = m_arrOrders.GetSize();
    for (int i = 0; i < nCount; ++i)
    {
        CZiridiOrder* pOrder = new (std::nothrow) CZiridiOrder;
        if (pOrder == nullptr)
            continue; // this slice is left out; its volume is not sent
        try
        {
            m_arrOrders.Add(pOrder);
        }
        catch (const std::bad_alloc&)
        {
            // The list cannot grow, so no later slice could be appended either.
            delete pOrder;
            break;
        }
    }

    FwTime64 tSend = FwGetCurrentTime();
    const FwTime64 nInterval = d.m_nInterval;
    IdaTradeRuleCheckPrice* pControl = this;
    for (INT_PTR i = nFirst; i < m_arrOrders.GetSize(); ++i)
    {
        CZiridiOrder* pOrder = m_arrOrders[i];
        pOrder->m_tSendTime = tSend;
        tSend = AddSeconds(tSend, nInterval);
        pOrder->m_nOrderVol = nStep >= 1 ? nStep : nTotal;
        pOrder->m_strBatchID = strBatchID;
        if (!pControl->FillOrder(pOrder, fRefPrice))
            return 0;
    }
    // The rest goes on the last slice of this call, never on an older one.
    if (nRest > 0 && m_arrOrders.GetSize() > nFirst)
    {
        CZiridiOrder* pLast = m_arrOrders[m_arrOrders.GetSize() - 1];
        if (pLast == nullptr)
            return 0;
        pLast->m_nOrderVol = nRest;
    }
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::FillOrder(CZiridiOrder* pOrder, double fRefPrice)
{
    if (pOrder == nullptr || m_pTradeData == nullptr)
        return 0;
    const TradeData& d = *m_pTradeData;
    pOrder->m_eType = d.m_eType;
    pOrder->m_eTT = d.m_eTT;
    pOrder->m_eBS = d.m_eBS;
    pOrder->m_eBS1 = d.m_eBS1;
    pOrder->m_eBS2 = d.m_eBS2;
    pOrder->m_eOT = d.m_eOT;
    pOrder->m_ePT = d.m_ePT;
    pOrder->m_eOffset = d.m_eOffset;
    pOrder->m_eCond = d.m_eCond;
    pOrder->m_strAccSSID = d.m_strAccSSID;
    pOrder->m_strTradeID = d.m_strTradeID;
    pOrder->m_strAccUI = d.m_strAccUI;
    pOrder->m_strTradeKEY = d.m_strTradeKEY;
    pOrder->m_strProdID = d.m_strProdID;
    pOrder->m_strProdName = d.m_strProdName;
    pOrder->m_strProdID2 = d.m_strProdID2;
    pOrder->m_strProdName2 = d.m_strProdName2;
    pOrder->m_fOrderPrice = static_cast<IdaTradeRuleCheckPrice*>(this)->GetOrderPrice(fRefPrice);
    if (m_pTaskState != nullptr && m_pTaskState->m_nStatus == TASK_ERROR)
        return 0;
    return 1;
}

double CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetOrderPrice(double fRefPrice)
{
    if (m_pTradeData == nullptr)
        return 0.0;
    const TradeData& d = *m_pTradeData;
    if (d.m_eWPT == 0)
        return d.m_fPrice;
    if (m_pServices == nullptr)
        return 0.0;
    int nUp = 1;
    if ((d.m_eBS == 'B' && d.m_nSpread < 0) || (d.m_eBS == 'S' && d.m_nSpread >= 0))
        nUp = 0;
    if (m_pTaskState != nullptr && m_pTaskState->m_nStatus == TASK_ERROR)
        return 0.0;
    // |m_nSpread| without overflow for the most negative value.
    long long nSteps = d.m_nSpread < 0 ? -static_cast<long long>(d.m_nSpread) : d.m_nSpread;
    double fPrevious = fRefPrice;
    double fPrice = fRefPrice;
    for (long long i = 0; i < nSteps; ++i)
    {
        fPrice = m_pServices->GetTickPrice(d.m_strProdID, d.m_strProdID2, nUp, fPrevious);
        if (m_pServices->IsSamePrice(fPrevious, fPrice))
            break;
        fPrevious = fPrice;
    }
    return fPrice;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder(const CString& strBatchID)
{
    WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder");
    if (m_arrOrders.IsEmpty() || m_pTaskState == nullptr)
        return 0;
    // One pass that keeps the order of the slices that stay.
    const bool bAll = strBatchID.IsEmpty();
    INT_PTR nKept = 0;
    const INT_PTR nSize = m_arrOrders.GetSize();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    // The kept moments move with their slices; the kept ones stay the first entries.
    const INT_PTR nKnown = m_arrSendMoments.GetSize();
    std::int64_t* pMoments = m_arrSendMoments.GetData();
    INT_PTR nKeptKnown = 0;
    for (INT_PTR i = 0; i < nSize; ++i)
    {
        CZiridiOrder* pOrder = ppOrders[i];
        if (bAll || (pOrder != nullptr && pOrder->m_strBatchID.CompareNoCase(strBatchID) == 0))
        {
            delete pOrder;
            continue;
        }
        if (i < nKnown)
            pMoments[nKeptKnown++] = pMoments[i];
        ppOrders[nKept++] = pOrder;
    }
    m_arrOrders.SetSize(nKept);
    m_arrSendMoments.SetSize(nKeptKnown);
    if (m_arrOrders.IsEmpty() && m_pTaskState->m_nStatus != TASK_ERROR)
    {
        m_pTaskState->m_nPrevStatus = m_pTaskState->m_nStatus;
        m_pTaskState->m_nStatus = TASK_COMPLETED;
    }
    return 1;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ForgetSendMomentsFrom(INT_PTR nIndex)
{
    if (nIndex >= 0 && nIndex < m_arrSendMoments.GetSize())
        m_arrSendMoments.SetSize(nIndex); // a prefix keeps its order and its earliest bound
}

bool CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::KeptSendMomentsMatch() const
{
    const INT_PTR nKnown = m_arrSendMoments.GetSize();
    if (nKnown > m_arrOrders.GetSize())
        return false;
    for (INT_PTR i = 0; i < nKnown; ++i)
    {
        const CZiridiOrder* pOrder = m_arrOrders[i];
        const std::int64_t nMoment = pOrder != nullptr ? MakeSendMoment(pOrder->m_tSendTime) : kNeverDue;
        if (m_arrSendMoments[i] != nMoment || (!m_bSendMomentsInOrder && nMoment < m_nEarliestMoment) ||
            (m_bSendMomentsInOrder && i > 0 && nMoment < m_arrSendMoments[i - 1]))
            return false;
    }
    return true;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetSendTimeForTest(INT_PTR nIndex, FwTime64 tSend)
{
    m_arrOrders[nIndex]->m_tSendTime = tSend;
    ForgetSendMomentsFrom(nIndex);
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder(int nDate, int nTime, int* pbSent,
                                                                int* pbFinished)
{
    WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Start check sned order");
    if (m_pTaskState == nullptr)
        return 0;
    if (m_pTaskState->m_nStatus == TASK_STOPPED)
    {
        // A stopped task keeps its slices, counters and status until it is started again.
        SetFlag(pbSent, 0);
        SetFlag(pbFinished, 0);
        return 1;
    }

    // Room for the moment of every pending slice: the first nKnown are kept from earlier calls, the rest
    // are slices that no call has seen yet.
    const INT_PTR nSize = m_arrOrders.GetSize();
    INT_PTR nKnown = m_arrSendMoments.GetSize();
    if (nKnown > nSize)
    {
        m_arrSendMoments.SetSize(nSize);
        nKnown = nSize;
    }
    assert(KeptSendMomentsMatch());
    try
    {
        m_arrSendMoments.SetSize(nSize);
    }
    catch (const std::bad_alloc&)
    {
        return 0; // nothing counted, sent or deleted
    }
    std::int64_t* pMoments = m_arrSendMoments.GetData();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();
    const std::int64_t nLastDue = LastDueMoment(nDate, nTime);

    // The due test of every slice, in list order. A due slice is counted and added to the sent counters
    // while it is at hand; the counters reach the status record before the batch goes out.
    TaskState& s = *m_pTaskState;
    std::int32_t nSentCount = s.m_nSentCount;
    std::int32_t nSentVol = s.m_nSentVol;
    INT_PTR nDue = 0;
    INT_PTR nFirstDue = nSize;
    INT_PTR nFinalDue = -1;
    auto takeDue = [&](INT_PTR i, const CZiridiOrder* pOrder)
    {
        ++nDue;
        if (nFirstDue == nSize)
            nFirstDue = i;
        nFinalDue = i;
        nSentCount = AddCounter(nSentCount, 1);
        nSentVol = AddCounter(nSentVol, pOrder->m_nOrderVol);
    };
    KeptMoments kept;

    // The slices seen before, by their kept moments alone. When even the earliest is not due, none of
    // them is looked at; in order, the due ones are the first, up to the first that is not due.
    if (nKnown > 0)
    {
        const bool bInOrder = m_bSendMomentsInOrder;
        const std::int64_t nEarliest = bInOrder ? pMoments[0] : m_nEarliestMoment;
        if (nEarliest > nLastDue)
        {
            kept.StartWith(nEarliest, bInOrder, pMoments[nKnown - 1]);
        }
        else if (bInOrder)
        {
            INT_PTR i = 0;
            for (; i < nKnown && pMoments[i] <= nLastDue; ++i)
                takeDue(i, ppOrders[i]);
            if (i < nKnown)
                kept.StartWith(pMoments[i], true, pMoments[nKnown - 1]);
        }
        else
        {
            for (INT_PTR i = 0; i < nKnown; ++i)
            {
                if (pMoments[i] <= nLastDue)
                    takeDue(i, ppOrders[i]);
                else
                    kept.Add(pMoments[i]);
            }
        }
    }
    // The new slices: each send time converted once (or its moment taken from the slice before when the
    // two times are equal), and judged while the slice is at hand. An empty entry is never due.
    for (INT_PTR i = nKnown; i < nSize; ++i)
    {
        const CZiridiOrder* pOrder = ppOrders[i];
        const CZiridiOrder* pBefore = i > 0 ? ppOrders[i - 1] : nullptr;
        std::int64_t nMoment = kNeverDue;
        if (pOrder != nullptr)
            nMoment = pBefore != nullptr && pBefore->m_tSendTime == pOrder->m_tSendTime
                          ? pMoments[i - 1]
                          : MakeSendMoment(pOrder->m_tSendTime);
        pMoments[i] = nMoment;
        if (nMoment <= nLastDue)
            takeDue(i, pOrder);
        else
            kept.Add(nMoment);
    }

    // The batch: the due slices in list order, in storage of exactly their number. The host may change
    // the batch it is handed, so the deletion afterwards goes by the moments.
    CZiridiOrderArray batch;
    if (nDue > 0)
    {
        try
        {
            batch.SetSize(nDue);
        }
        catch (const std::bad_alloc&)
        {
            // Every moment stays, the due ones too: a bound below all of them holds.
            m_bSendMomentsInOrder = false;
            m_nEarliestMoment = std::numeric_limits<std::int64_t>::min();
            return 0; // nothing counted, sent or deleted
        }
        CZiridiOrder** ppBatch = batch.GetData();
        INT_PTR nNext = 0;
        for (INT_PTR i = nFirstDue; i <= nFinalDue; ++i)
            if (pMoments[i] <= nLastDue)
                ppBatch[nNext++] = ppOrders[i];
    }

    s.m_nSentCount = nSentCount;
    s.m_nSentVol = nSentVol;

    if (!batch.IsEmpty() && m_pOrderSender != nullptr)
    {
        CString strLine;
        strLine.Format(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Send order count %d",
                       static_cast<int>(batch.GetSize()));
        WriteTaskLog(strLine);
        SetFlag(pbSent, 1);
        m_pOrderSender->SendOrders(&batch);
        batch.RemoveAll();
    }
    else
    {
        SetFlag(pbSent, 0);
    }

    // One pass from the first due slice on that deletes the due slices and keeps the order of the rest,
    // their moments beside them.
    if (nDue > 0)
    {
        INT_PTR nKept = nFirstDue;
        for (INT_PTR i = nFirstDue; i < nSize; ++i)
        {
            if (pMoments[i] <= nLastDue)
            {
                delete ppOrders[i];
                continue;
            }
            pMoments[nKept] = pMoments[i];
            ppOrders[nKept++] = ppOrders[i];
        }
        m_arrOrders.SetSize(nKept);
        m_arrSendMoments.SetSize(nKept);
    }
    m_bSendMomentsInOrder = kept.bInOrder;
    m_nEarliestMoment = kept.nEarliest;

    if (m_arrOrders.IsEmpty())
    {
        SetFlag(pbFinished, 1);
        m_pTaskState->m_nPrevStatus = m_pTaskState->m_nStatus;
        m_pTaskState->m_nStatus = TASK_COMPLETED;
    }
    else
    {
        SetFlag(pbFinished, 0);
    }
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RescheduleOrders(const CString& strBatchID)
{
    if (m_arrOrders.IsEmpty() || m_pTaskState == nullptr || m_pTradeData == nullptr)
        return 0;
    const FwTime64 nInterval = m_pTradeData->m_nInterval;
    FwTime64 tSend = FwGetCurrentTime();
    const bool bAll = strBatchID.IsEmpty();
    bool bAny = false;
    for (INT_PTR i = 0; i < m_arrOrders.GetSize(); ++i)
    {
        CZiridiOrder* pOrder = m_arrOrders[i];
        if (pOrder == nullptr || !(bAll || pOrder->m_strBatchID.CompareNoCase(strBatchID) == 0))
            continue;
        if (!bAny)
            ForgetSendMomentsFrom(i);
        pOrder->m_tSendTime = tSend;
        tSend = AddSeconds(tSend, nInterval);
        bAny = true;
    }
    if (bAny)
        m_pTaskState->m_nStatus = TASK_SENDING;
    return 1;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop(int nStart)
{
    CString strLine(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop - ");
    strLine += nStart == 1 ? "START" : "STOP";
    WriteTaskLog(strLine);
    if (m_pTaskState == nullptr)
        return;
    if (nStart != 0)
    {
        // Only a stopped task is started: a start without a stop would bring back a status saved long ago.
        if (m_pTaskState->m_nStatus != TASK_STOPPED)
            return;
        // Slices that fell due during the stop go out one interval apart again, the first now.
        static_cast<ITradeTask*>(this)->RescheduleOrders(CString());
        m_pTaskState->m_nStatus = m_pTaskState->m_nPrevStatus;
    }
    else if (m_pTaskState->m_nStatus != TASK_STOPPED)
    {
        m_pTaskState->m_nPrevStatus = m_pTaskState->m_nStatus;
        m_pTaskState->m_nStatus = TASK_STOPPED;
    }
}
