// Uses every C++ declaration of host/MarketData.h once, so that the compiler's object file lists the
// decorated names of all of them as undefined symbols: the names that the plug-in must bind.
#include "host/MarketData.h"

int UseSymbolDirectory(std::shared_ptr<symbolcache::CSymbol>& pSymbol, const std::string& strKey,
                       std::string& strCode)
{
    symbolcache::CSymbol symbol;
    symbolcache::CDirectory* pDirectory = symbolcache::CDirectory::instance();
    return pDirectory->FindExchangeCode(1, strCode) + pDirectory->FindSymbol(pSymbol, strKey) +
           symbol.GetSymbType() + symbol.GetDP() + symbol.GetSpreadType();
}

std::shared_ptr<const SpreadInfo> UseSpreadTable()
{
    return Spread::GetInfo(1);
}

int UseStockKey(const CString& strProdID, CString& strName)
{
    CStaticKey key(strProdID);
    return key.GetName(strName);
}
