/*
 * Copies each batch of slices into the host's own strings and numbers while the task's objects are
 * still valid, then passes the copy to the listener. The batch number and the lot total are raised
 * before the listener runs, so a listener that asks for BatchCount or TotalLots finds this batch
 * included. The colour table is separate state, filled by the constructor and reached through the
 * same bounds check for reading and writing.
 */
#include "OrderSender.h"

#include <cstdint>

namespace
{
// The whole text, embedded zero bytes included.
std::string Text(const CString& str)
{
    return std::string(str.GetString(), static_cast<size_t>(str.GetLength()));
}
} // namespace

COrderSender::COrderSender()
    : m_acrColors{RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 120, 215), RGB(255, 255, 255),
                  RGB(236, 233, 216), RGB(200, 0, 0),     RGB(0, 128, 0),   RGB(128, 128, 128)}
{
}

COLORREF COrderSender::GetColor(int nColor)
{
    if (nColor < 0 || nColor >= kColorCount)
        return RGB(255, 255, 255);
    return m_acrColors[nColor];
}

void COrderSender::SetColor(int nColor, COLORREF crColor)
{
    if (nColor >= 0 && nColor < kColorCount)
        m_acrColors[nColor] = crColor;
}

int COrderSender::SendOrders(CZiridiOrderArray* pBatch)
{
    if (pBatch == nullptr)
        return 0;
    CSentBatch batch;
    batch.nNumber = ++m_nBatches;
    const int nCount = static_cast<int>(pBatch->GetSize());
    // Null entries count here but get no slice: three entries with the middle one null give
    // nEntries 3 and slices with nPlace 0 and 2.
    batch.nEntries = nCount;
    batch.slices.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
    {
        const CZiridiOrder* pOrder = pBatch->GetAt(i);
        if (pOrder == nullptr)
            continue;
        CSentSlice slice;
        slice.nPlace = i;
        slice.eType = pOrder->m_eType;
        slice.eTT = pOrder->m_eTT;
        slice.eBS = pOrder->m_eBS;
        slice.eBS1 = pOrder->m_eBS1;
        slice.eBS2 = pOrder->m_eBS2;
        slice.eOT = pOrder->m_eOT;
        slice.ePT = pOrder->m_ePT;
        slice.eOffset = pOrder->m_eOffset;
        slice.eCond = pOrder->m_eCond;
        slice.strAccSSID = Text(pOrder->m_strAccSSID);
        slice.strTradeID = Text(pOrder->m_strTradeID);
        slice.strAccUI = Text(pOrder->m_strAccUI);
        slice.strTradeKEY = Text(pOrder->m_strTradeKEY);
        slice.strProdID = Text(pOrder->m_strProdID);
        slice.strProdName = Text(pOrder->m_strProdName);
        slice.strProdID2 = Text(pOrder->m_strProdID2);
        slice.strProdName2 = Text(pOrder->m_strProdName2);
        slice.nOrderVol = pOrder->m_nOrderVol;
        slice.tSendTime = pOrder->m_tSendTime;
        slice.fOrderPrice = pOrder->m_fOrderPrice;
        slice.strBatchID = Text(pOrder->m_strBatchID);
        m_nLots += slice.nOrderVol;
        batch.slices.push_back(std::move(slice));
    }
    // An empty std::function throws when called; without a listener the batch is still counted and
    // 1 returned.
    if (m_listener)
        m_listener(batch);
    return 1;
}

int COrderSender::TotalLots() const
{
    // Only the reported value is clamped, the 64-bit sum stays exact: two slices of 2000000000
    // lots add up to 4000000000 and read as 2147483647.
    return m_nLots > INT32_MAX ? INT32_MAX : m_nLots < INT32_MIN ? INT32_MIN : static_cast<int>(m_nLots);
}
