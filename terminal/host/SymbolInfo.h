// The host's symbol information: lot sizes and unit words per product, from the market data
// (CMarketStore). The order kind and classification do not change them in this terminal.
#pragma once

#include "host/HostServices.h"

class CSymbolInfo : public ISymbolInfo
{
public:
    // The product's lot size; 1 for an unknown product or one whose lot size is not positive, so that a
    // caller dividing by it never divides by zero.
    int GetTradeUnit(int eType, int eTT, CStringArg strProdID) override;
    // The product's unit word (code page 950), e.g. the word for shares; empty for an unknown product.
    CString* GetUnitName(CString* pResult, int eType, int eTT, CStringArg strProdID, int nReserved) override;

    using ISymbolInfo::GetTradeUnit;
    using ISymbolInfo::GetUnitName;
};
