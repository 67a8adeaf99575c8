// Slicing and timed sending: cutting the order into timed slices, filling and pricing them, handing the
// due ones to the host's order sender, cancelling and re-timing them, stopping and starting the task.
#include "task/TaskCheckPrice.h"

#include "fw/Clock.h"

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

// The local (date, time of day) of a send time as the due test reads it; a send time without a local
// calendar time gets a date that is never at or before any given date.
SendTimeKey MakeSendTimeKey(FwTime64 tSend)
{
    SendTimeKey key = {tSend, std::numeric_limits<std::int64_t>::max(), 0, 1, 0};
    struct tm local = {};
    if (FwLocalTime(tSend, &local))
    {
        key.nDate = (static_cast<std::int64_t>(local.tm_year) + 1900) * 10000 + (local.tm_mon + 1) * 100 +
                    local.tm_mday;
        key.nTime = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    }
    return key;
}

// The due test of CheckSendOrder: the send time's local (date, time of day) is at or before the given
// (date yyyymmdd, time of day hhmmss), the pair read as one moment, so a slice of an earlier day is due
// whatever the time of day. A send time without a local calendar time is never due.
bool IsKeyDue(const SendTimeKey& key, int nDate, int nTime)
{
    if (key.nDate != nDate)
        return key.nDate < nDate;
    return key.nTime <= nTime;
}

// The first index from i on whose slice is due or has no kept key for its send time; empty list entries
// are passed over. The slices that a call passes over are looked at in this tight loop of their own.
INT_PTR SkipKeptNotDue(CZiridiOrder* const* ppOrders, const SendTimeKey* pKeys, INT_PTR i, INT_PTR nSize,
                       int nDate, int nTime)
{
    for (; i < nSize; ++i)
    {
        const CZiridiOrder* pOrder = ppOrders[i];
        if (pOrder == nullptr)
            continue;
        const SendTimeKey& entry = pKeys[i];
        if (!entry.bKnown || entry.tSendTime != pOrder->m_tSendTime || IsKeyDue(entry, nDate, nTime))
            break;
    }
    return i;
}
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
    for (INT_PTR i = 0; i < nSize; ++i)
    {
        CZiridiOrder* pOrder = ppOrders[i];
        if (bAll || (pOrder != nullptr && pOrder->m_strBatchID.CompareNoCase(strBatchID) == 0))
            delete pOrder;
        else
            ppOrders[nKept++] = pOrder;
    }
    m_arrOrders.SetSize(nKept);
    if (m_arrOrders.IsEmpty() && m_pTaskState->m_nStatus != TASK_ERROR)
    {
        m_pTaskState->m_nPrevStatus = m_pTaskState->m_nStatus;
        m_pTaskState->m_nStatus = TASK_COMPLETED;
    }
    return 1;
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

    // The local time of every pending slice, kept from the last call. A known entry always holds the key
    // of its own send time; it is taken for its slice while that send time is still the slice's, else the
    // entry is made again, or copied from the one before when that has the same send time.
    const INT_PTR nSize = m_arrOrders.GetSize();
    try
    {
        m_arrSendKeys.SetSize(nSize); // new entries are not known
    }
    catch (const std::bad_alloc&)
    {
        return 0; // nothing counted, sent or deleted
    }
    SendTimeKey* pKeys = m_arrSendKeys.GetData();
    CZiridiOrder** ppOrders = m_arrOrders.GetData();

    // The due test of every slice. A due slice is marked in its entry, counted, and added to the sent
    // counters while it is at hand; the counters reach the status record before the batch goes out.
    TaskState& s = *m_pTaskState;
    std::int32_t nSentCount = s.m_nSentCount;
    std::int32_t nSentVol = s.m_nSentVol;
    INT_PTR nDue = 0;
    INT_PTR nFirstDue = nSize;
    INT_PTR nLastDue = -1;
    for (INT_PTR i = SkipKeptNotDue(ppOrders, pKeys, 0, nSize, nDate, nTime); i < nSize;
         i = SkipKeptNotDue(ppOrders, pKeys, i + 1, nSize, nDate, nTime))
    {
        CZiridiOrder* pOrder = ppOrders[i];
        SendTimeKey& entry = pKeys[i];
        const FwTime64 tSend = pOrder->m_tSendTime;
        if (!entry.bKnown || entry.tSendTime != tSend)
        {
            const SendTimeKey* pBefore = i > 0 ? &pKeys[i - 1] : nullptr;
            entry = pBefore != nullptr && pBefore->bKnown && pBefore->tSendTime == tSend
                        ? *pBefore
                        : MakeSendTimeKey(tSend);
        }
        const bool bDue = IsKeyDue(entry, nDate, nTime);
        entry.bDue = bDue ? 1 : 0;
        if (!bDue)
            continue;
        ++nDue;
        if (nFirstDue == nSize)
            nFirstDue = i;
        nLastDue = i;
        nSentCount = AddCounter(nSentCount, 1);
        nSentVol = AddCounter(nSentVol, pOrder->m_nOrderVol);
    }

    // The batch: the due slices in list order, in storage of exactly their number. The host may change
    // the batch it is handed, so the deletion afterwards goes by the marks.
    CZiridiOrderArray batch;
    if (nDue > 0)
    {
        try
        {
            batch.SetSize(nDue);
        }
        catch (const std::bad_alloc&)
        {
            for (INT_PTR i = nFirstDue; i <= nLastDue; ++i)
                pKeys[i].bDue = 0;
            return 0; // nothing counted, sent or deleted
        }
        CZiridiOrder** ppBatch = batch.GetData();
        INT_PTR nNext = 0;
        for (INT_PTR i = nFirstDue; i <= nLastDue; ++i)
            if (pKeys[i].bDue != 0)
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
    // their keys beside them.
    if (nDue > 0)
    {
        INT_PTR nKept = nFirstDue;
        for (INT_PTR i = nFirstDue; i < nSize; ++i)
        {
            if (pKeys[i].bDue != 0)
            {
                delete ppOrders[i];
                continue;
            }
            pKeys[nKept] = pKeys[i];
            ppOrders[nKept++] = ppOrders[i];
        }
        m_arrOrders.SetSize(nKept);
        m_arrSendKeys.SetSize(nKept);
    }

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
