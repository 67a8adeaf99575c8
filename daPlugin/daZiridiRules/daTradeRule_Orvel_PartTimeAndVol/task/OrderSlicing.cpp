// Slicing and timed sending: cutting the order into timed slices, filling and pricing them, handing the
// due ones to the host's order sender, cancelling and re-timing them, stopping and starting the task.
#include "task/TaskCheckPrice.h"

#include "fw/Clock.h"
#include "host/HostCall.h"
#include "param/ParamNumbers.h"
#include "task/OrderFields.h"
#include "task/SliceRecords.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

namespace
{
void SetFlag(int* pbFlag, int nValue)
{
    if (pbFlag != nullptr)
        *pbFlag = nValue;
}

void DeleteAll(CZiridiOrderArray& arrOrders)
{
    DeleteSlices(arrOrders.GetData(), arrOrders.GetSize());
    arrOrders.RemoveAll();
}
} // namespace

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide(CString strBatchID, double fRefPrice)
{
    if (m_pTradeData == nullptr)
        return 0;
    const int nLot = GetLotSize();
    if (nLot <= 0)
    {
        WriteTaskLog(CFwFormatted(
            " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide invalid lot size %d", nLot));
        return 0;
    }
    const TradeData& d = *m_pTradeData;
    const int nTotal = d.m_nVol / nLot;
    if (nTotal < 1)
    {
        // No slice could carry a lot: the order cannot be sent, which is no completed order.
        SetErrorOrder(CFwFormatted("order of %d units below one lot of %d", d.m_nVol, nLot).GetString());
        return 0;
    }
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

    // The slices are made and filled aside and join the schedule together: the host, called while they
    // are priced, never finds a slice that is not filled yet.
    CZiridiOrderArray arrNew;
    try
    {
        arrNew.EnsureCapacity(nCount);
    }
    catch (const std::bad_alloc&)
    {
        // the list grows slice by slice below (without memory for it the slicing fails)
    }
    CSliceMaker maker(nCount);
    FwTime64 tSend = FwGetCurrentTime();
    const FwTime64 nInterval = d.m_nInterval;
    IdaTradeRuleCheckPrice* pControl = this;
    int nResult = 1;
    try
    {
        // Run by run, so that a run is made and filled while it stays in the cache: its slices made, their
        // texts given at once (FillOrder finds them in place), then each slice filled.
        int nPlanned = 0;
        while (nPlanned < nCount)
        {
            const INT_PTR nRun = arrNew.GetSize();
            for (INT_PTR k = 0; k < orderfields::kSliceRun && nPlanned < nCount; ++k, ++nPlanned)
            {
                // A slice that cannot be had fails the slicing as a whole (below): a slicing without
                // it would leave its volume unsent and call the order complete.
                CZiridiOrder* pOrder = maker.Make();
                if (pOrder == nullptr)
                    throw std::bad_alloc();
                try
                {
                    arrNew.Add(pOrder);
                }
                catch (const std::bad_alloc&)
                {
                    delete pOrder;
                    throw;
                }
            }
            // After a failed fill the rest are still made, and left unfilled.
            if (nResult == 0)
                continue;
            CZiridiOrder* const* ppNew = arrNew.GetData();
            const INT_PTR nEnd = arrNew.GetSize();
            ShareOrderTexts(d, ppNew + nRun, nEnd - nRun);
            SetBatchIDOfSlices(strBatchID, ppNew + nRun, nEnd - nRun);
            for (INT_PTR i = nRun; i < nEnd && nResult != 0; ++i)
            {
                CZiridiOrder* pOrder = ppNew[i];
                pOrder->m_tSendTime = tSend;
                tSend = paramnumbers::AddSeconds(tSend, nInterval);
                pOrder->m_nOrderVol = nStep >= 1 ? nStep : nTotal;
                if (!pControl->FillOrder(pOrder, fRefPrice))
                {
                    // The slices made so far stay in the schedule (the caller cancels them); those after
                    // this one were never filled.
                    nResult = 0;
                    ReleaseSliceTexts(ppNew + i + 1, nEnd - i - 1);
                }
            }
        }
    }
    catch (...)
    {
        // No memory for a slice, or raised while pricing (by the host, say): none of them joins the
        // schedule, and the task watches on as before, so that the next quote slices the order again.
        DeleteAll(arrNew);
        throw;
    }
    // The rest goes on the last slice of this call, never on an older one.
    if (nResult != 0 && nRest > 0 && !arrNew.IsEmpty())
        arrNew[arrNew.GetSize() - 1]->m_nOrderVol = nRest;
    if (!arrNew.IsEmpty())
    {
        // Room for all of them, their progress items mostly as long as the first one's.
        char szItem[CProgressText::kMaxItemLength];
        const CZiridiOrder& first = *arrNew[0];
        const size_t nItemLength =
            static_cast<size_t>(CProgressText::FormatItem(szItem, first.m_nOrderVol, first.m_fOrderPrice));
        try
        {
            m_schedule.Reserve(arrNew.GetSize(), nItemLength * static_cast<size_t>(arrNew.GetSize()));
        }
        catch (const std::bad_alloc&)
        {
            // the appends below find their room themselves, or fail the slicing
        }
    }
    // All the slices join the schedule, or none (without memory for them the slicing fails as above).
    if (!m_schedule.AppendAll(arrNew.GetData(), arrNew.GetSize()))
    {
        DeleteAll(arrNew);
        throw std::bad_alloc();
    }
    arrNew.RemoveAll();
    return nResult;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::FillOrder(CZiridiOrder* pOrder, double fRefPrice)
{
    if (pOrder == nullptr || m_pTradeData == nullptr)
        return 0;
    const TradeData& d = *m_pTradeData;
    CopyOrderFields(d, *pOrder);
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
    // Taken once: the price service may call the task back at every step, even to release it.
    ITradeServices* const pServices = m_pServices;
    if (pServices == nullptr)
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
        fPrice = pServices->GetTickPrice(d.m_strProdID, d.m_strProdID2, nUp, fPrevious);
        if (pServices->IsSamePrice(fPrevious, fPrice))
            break;
        fPrevious = fPrice;
    }
    return fPrice;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder(const CString& strBatchID)
{
    return hostcall::Run(
        this, "CancelOrder", 0,
        [&]
        {
            // A cancel of a stopped task completes it; a stop the host gives from inside the
            // cancel's log line is its later word and stands over the completion.
            const bool bStoppedBefore = m_pTaskState != nullptr && m_pTaskState->m_nStatus == TASK_STOPPED;
            const int nDecisions = m_nStartStops;
            WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder");
            if (m_schedule.IsEmpty() || m_pTaskState == nullptr)
                return 0;
            m_schedule.CancelBatch(strBatchID);
            if (m_schedule.IsEmpty() && m_pTaskState->m_nStatus != TASK_ERROR)
                SetOutcomeStatus(TASK_COMPLETED, bStoppedBefore && m_nStartStops == nDecisions);
            return 1;
        });
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetSendTimeForTest(INT_PTR nIndex, FwTime64 tSend)
{
    m_schedule.SetSendTime(nIndex, tSend);
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder(int nDate, int nTime, int* pbSent,
                                                                int* pbFinished)
{
    return hostcall::Run(
        this, "CheckSendOrder", 0,
        [&]
        {
            WriteKeptTaskLog(
                m_strSendCheckLine,
                " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Start check sned order");
            if (m_pTaskState == nullptr)
                return 0;
            const int nStatus = m_pTaskState->m_nStatus;
            // A stopped task keeps its slices, counters and status until it is started again, and a task the
            // host released (from its logger, just now) sends nothing more; a task that has nothing sliced
            // yet (still watching, or an order that cannot be sent) is not finished.
            if (nStatus == TASK_STOPPED || m_hostCalls.IsReleased() ||
                (m_schedule.IsEmpty() && (nStatus == TASK_WATCHING || nStatus == TASK_ERROR)))
            {
                SetFlag(pbSent, 0);
                SetFlag(pbFinished, 0);
                return 1;
            }

            // The due slices leave the schedule and join the sent counters before the host sees any of
            // them, so whatever the host calls during SendOrders finds them sent: a nested CheckSendOrder
            // cannot hand them out again, CancelOrder and RescheduleOrders cannot reach them, and a stored
            // string counts them once. The host may change the batch it is handed; the schedule deletes
            // the slices it took when the hand-out is finished.
            CZiridiOrderArray batch;
            TaskState& s = *m_pTaskState;
            SentCounters counters = {s.m_nSentCount, s.m_nSentVol};
            const INT_PTR nMark = m_schedule.TakeDue(nDate, nTime, batch, counters);
            if (nMark < 0)
                return 0; // nothing counted, sent or deleted
            const INT_PTR nTaken = batch.GetSize();
            s.m_nSentCount = counters.nCount;
            s.m_nSentVol = counters.nVolume;

            // The batch goes to the host with no call of the host in between, so that whatever the host calls
            // from inside any of its services (its logger too) finds the due slices pending or handed over,
            // never counted as sent and not yet the host's: the line that announces the batch follows it.
            IOrderSender* pSender = m_pOrderSender;
            if (nTaken > 0 && pSender != nullptr)
            {
                SetFlag(pbSent, 1);
                try
                {
                    pSender->SendOrders(&batch);
                }
                catch (...)
                {
                    batch.RemoveAll();
                    m_schedule.FinishHandOut(nMark);
                    throw;
                }
                try
                {
                    WriteTaskLog(CFwFormatted(
                        " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder Send order count %d",
                        static_cast<int>(nTaken)));
                }
                catch (const std::exception&)
                {
                    // a line that cannot be made is dropped; the batch is out
                }
            }
            else
            {
                SetFlag(pbSent, 0);
            }
            batch.RemoveAll();
            m_schedule.FinishHandOut(nMark);

            if (m_schedule.IsEmpty())
            {
                // A stop the host gave while the batch was out stands; the start brings the completion.
                SetFlag(pbFinished, 1);
                SetOutcomeStatus(TASK_COMPLETED);
            }
            else
            {
                SetFlag(pbFinished, 0);
            }
            return 1;
        });
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RescheduleOrders(const CString& strBatchID)
{
    return hostcall::Run(this, "RescheduleOrders", 0,
                         [&]
                         {
                             if (m_schedule.IsEmpty() || m_pTaskState == nullptr || m_pTradeData == nullptr)
                                 return 0;
                             const bool bAny =
                                 m_schedule.Retime(strBatchID, FwGetCurrentTime(), m_pTradeData->m_nInterval);
                             // A stopped task stays stopped: only a start sends again.
                             if (bAny && m_pTaskState->m_nStatus != TASK_STOPPED)
                                 m_pTaskState->m_nStatus = TASK_SENDING;
                             return 1;
                         });
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop(int nStart)
{
    hostcall::Run(this, "SetStatusStartStop", 0,
                  [&]
                  {
                      // The latest start or stop decides: one that the host gives from inside this one's
                      // log line came later, and this one then changes nothing.
                      const int nDecision = ++m_nStartStops;
                      WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop - ",
                                   nStart == 1 ? "START" : "STOP");
                      if (m_pTaskState == nullptr || m_nStartStops != nDecision)
                          return 0;
                      if (nStart != 0)
                      {
                          // Only a stopped task is started: a start without a stop would bring back a status
                          // saved long ago.
                          if (m_pTaskState->m_nStatus != TASK_STOPPED)
                              return 0;
                          // Slices that fell due during the stop go out one interval apart again, the first
                          // now.
                          static_cast<ITradeTask*>(this)->RescheduleOrders(CString());
                          m_pTaskState->m_nStatus = m_pTaskState->m_nPrevStatus;
                      }
                      else if (m_pTaskState->m_nStatus != TASK_STOPPED)
                      {
                          m_pTaskState->m_nPrevStatus = m_pTaskState->m_nStatus;
                          m_pTaskState->m_nStatus = TASK_STOPPED;
                      }
                      return 0;
                  });
}
