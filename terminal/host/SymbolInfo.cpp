/*
 * Looks the product up in the shared market store on every call, so answers follow the store's
 * current data, and falls back to a default when no symbol is found.
 */
#include "SymbolInfo.h"

#include "MarketStore.h"

int CSymbolInfo::GetTradeUnit(int eType, int eTT, CStringArg argProdID)
{
    CString strProdID = FwTakeString(argProdID);
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProdID.GetString());
    if (pSymbol == nullptr || pSymbol->nLot <= 0)
        return 1;
    return pSymbol->nLot;
}

CString* CSymbolInfo::GetUnitName(CString* pResult, int eType, int eTT, CStringArg argProdID, int nReserved)
{
    CString strProdID = FwTakeString(argProdID);
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProdID.GetString());
    if (pSymbol == nullptr)
        return FwReturnString(pResult, CString());
    // Passing the length takes the word's bytes by count, not up to a zero byte.
    return FwReturnString(pResult,
                          CString(pSymbol->strUnit.data(), static_cast<int>(pSymbol->strUnit.size())));
}
