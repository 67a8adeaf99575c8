// Slicing and timed sending: filling and pricing slices, cancelling them.
// (TradeVolDivide, CheckSendOrder, RescheduleOrders and SetStatusStartStop are PLACEHOLDERS until built.)
#include "task/TaskCheckPrice.h"

#include <cstdlib>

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

// PLACEHOLDERS until built.
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide(CString, double)
{
    return 0;
}
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder(int, int, int*, int*)
{
    return 0;
}
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RescheduleOrders(const CString&)
{
    return 0;
}
void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop(int) {}
