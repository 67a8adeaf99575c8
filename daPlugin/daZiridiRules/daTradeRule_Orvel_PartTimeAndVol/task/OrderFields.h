// The order settings that the host's order record, the task's TradeData and each slice share by name: one
// copier for the way in (record to TradeData) and the way out (TradeData to a slice), its form for many
// slices at once, and the deleter of many slices.
#pragma once

#include "fw/CString.h"
#include "host/TradeRecords.h"

// The codes and texts of an order; a slice has no price kind (m_eWPT), so the caller copies that itself.
template <class TFrom, class TTo> void CopyOrderFields(const TFrom& from, TTo& to)
{
    to.m_eType = from.m_eType;
    to.m_eTT = from.m_eTT;
    to.m_eBS = from.m_eBS;
    to.m_eBS1 = from.m_eBS1;
    to.m_eBS2 = from.m_eBS2;
    to.m_eOT = from.m_eOT;
    to.m_ePT = from.m_ePT;
    to.m_eOffset = from.m_eOffset;
    to.m_eCond = from.m_eCond;
    to.m_strAccSSID = from.m_strAccSSID;
    to.m_strTradeID = from.m_strTradeID;
    to.m_strAccUI = from.m_strAccUI;
    to.m_strTradeKEY = from.m_strTradeKEY;
    to.m_strProdID = from.m_strProdID;
    to.m_strProdName = from.m_strProdName;
    to.m_strProdID2 = from.m_strProdID2;
    to.m_strProdName2 = from.m_strProdName2;
}

namespace orderfields
{
// Slices are worked on in runs this long, so that a run stays in the cache while each field is filled.
constexpr INT_PTR kSliceRun = 256;
// The length of the run of nCount slices that starts at nRun.
constexpr INT_PTR RunLength(INT_PTR nRun, INT_PTR nCount)
{
    return nCount - nRun < kSliceRun ? nCount - nRun : kSliceRun;
}
} // namespace orderfields

// The texts CopyOrderFields gives, into each of nCount slices at once: the slices share each text with one
// change of its count per run of slices instead of one per slice. Their codes are left to CopyOrderFields.
template <class TFrom> void ShareOrderTexts(const TFrom& from, CZiridiOrder* const* ppSlices, INT_PTR nCount)
{
    for (INT_PTR nRun = 0; nRun < nCount; nRun += orderfields::kSliceRun)
    {
        CZiridiOrder* const* ppRun = ppSlices + nRun;
        const INT_PTR nInRun = orderfields::RunLength(nRun, nCount);
        auto fill = [&](CString CZiridiOrder::*pField, const CString& source)
        {
            CString::AssignToMany(source, nInRun, [&](INT_PTR i) -> CString& { return ppRun[i]->*pField; });
        };
        fill(&CZiridiOrder::m_strAccSSID, from.m_strAccSSID);
        fill(&CZiridiOrder::m_strTradeID, from.m_strTradeID);
        fill(&CZiridiOrder::m_strAccUI, from.m_strAccUI);
        fill(&CZiridiOrder::m_strTradeKEY, from.m_strTradeKEY);
        fill(&CZiridiOrder::m_strProdID, from.m_strProdID);
        fill(&CZiridiOrder::m_strProdName, from.m_strProdName);
        fill(&CZiridiOrder::m_strProdID2, from.m_strProdID2);
        fill(&CZiridiOrder::m_strProdName2, from.m_strProdName2);
    }
}

// The batch id of nCount slices, the same way.
void SetBatchIDOfSlices(const CString& strBatchID, CZiridiOrder* const* ppSlices, INT_PTR nCount);

// Leaves every text of nCount slices (null entries skipped) empty, as a slice is made; slices sharing a
// text change its count once per run.
void ReleaseSliceTexts(CZiridiOrder* const* ppSlices, INT_PTR nCount) noexcept;

// Deletes nCount slices (null entries skipped), their texts given up together first.
void DeleteSlices(CZiridiOrder* const* ppSlices, INT_PTR nCount) noexcept;
