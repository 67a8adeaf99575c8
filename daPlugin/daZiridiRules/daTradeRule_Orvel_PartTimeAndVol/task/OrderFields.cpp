/*
 * Fills, empties and deletes many slices by walking their pointer list in runs. Deletion goes
 * through the same release as emptying, so both depend on one table of text fields: a text missing
 * from it would stay filled after a release.
 */
#include "task/OrderFields.h"

namespace
{
// The text fields of a slice, every one of them.
CString CZiridiOrder::*const kSliceTexts[] = {
    &CZiridiOrder::m_strAccSSID,  &CZiridiOrder::m_strTradeID,   &CZiridiOrder::m_strAccUI,
    &CZiridiOrder::m_strTradeKEY, &CZiridiOrder::m_strProdID,    &CZiridiOrder::m_strProdName,
    &CZiridiOrder::m_strProdID2,  &CZiridiOrder::m_strProdName2, &CZiridiOrder::m_strBatchID,
};
} // namespace

// Every entry must be non-null here, unlike in the two functions below.
void SetBatchIDOfSlices(const CString& strBatchID, CZiridiOrder* const* ppSlices, INT_PTR nCount)
{
    // 600 slices go as runs of 256, 256 and 88.
    for (INT_PTR nRun = 0; nRun < nCount; nRun += orderfields::kSliceRun)
    {
        CZiridiOrder* const* ppRun = ppSlices + nRun;
        const INT_PTR nInRun = orderfields::RunLength(nRun, nCount);
        CString::AssignToMany(strBatchID, nInRun,
                              [&](INT_PTR i) -> CString& { return ppRun[i]->m_strBatchID; });
    }
}

void ReleaseSliceTexts(CZiridiOrder* const* ppSlices, INT_PTR nCount) noexcept
{
    // A run's null entries give up the texts of an empty text instead.
    CString strNone;
    for (INT_PTR nRun = 0; nRun < nCount; nRun += orderfields::kSliceRun)
    {
        CZiridiOrder* const* ppRun = ppSlices + nRun;
        const INT_PTR nInRun = orderfields::RunLength(nRun, nCount);
        // Field by field, since slices of one order share a text in the same field.
        for (CString CZiridiOrder::*pField : kSliceTexts)
            CString::ReleaseMany(nInRun,
                                 [&](INT_PTR i) -> CString&
                                 { return ppRun[i] != nullptr ? ppRun[i]->*pField : strNone; });
    }
}

// The list keeps its pointers, now dangling, so the caller must drop them.
void DeleteSlices(CZiridiOrder* const* ppSlices, INT_PTR nCount) noexcept
{
    for (INT_PTR nRun = 0; nRun < nCount; nRun += orderfields::kSliceRun)
    {
        const INT_PTR nInRun = orderfields::RunLength(nRun, nCount);
        ReleaseSliceTexts(ppSlices + nRun, nInRun);
        for (INT_PTR i = 0; i < nInRun; ++i)
            delete ppSlices[nRun + i];
    }
}
