#include "SymbolInfo.h"

#include "MarketStore.h"

int CSymbolInfo::GetTradeUnit(int eType, int eTT, CString strProdID)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProdID.GetString());
    if (pSymbol == nullptr || pSymbol->nLot <= 0)
        return 1;
    return pSymbol->nLot;
}

CString CSymbolInfo::GetUnitName(int eType, int eTT, CString strProdID, int nReserved)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProdID.GetString());
    if (pSymbol == nullptr)
        return CString();
    return CString(pSymbol->strUnit.data(), static_cast<int>(pSymbol->strUnit.size()));
}
