// The host's trade services for the plug-in: its symbol information and logger (either may be missing),
// the trigger symbol of a kind-6 order, tick stepping by the product's spread table, price comparison
// and price formatting.
#pragma once

#include "host/HostServices.h"

#include <string>

class CTradeServices : public ITradeServices
{
public:
    CTradeServices(ISymbolInfo* pSymbolInfo, ITradeLogger* pLogger)
        : m_pSymbolInfo(pSymbolInfo), m_pLogger(pLogger)
    {
    }

    ISymbolInfo* GetSymbolInfo() override { return m_pSymbolInfo; }
    ITradeLogger* GetLogger() override { return m_pLogger; }

    // The symbol a kind-6 order watches: its second product, when that is a symbol of the market data
    // (the order's trigger stock). False, with pTrigger unchanged, for an unknown second product or a
    // null pointer.
    bool GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger) override;

    // One tick up (nUp nonzero) or down from fPrice on the grid of the first product; the second
    // product is not used. An unknown product, or a price that cannot move, gives fPrice itself.
    double GetTickPrice(CStringArg strProdID, CStringArg strProdID2, int nUp, double fPrice) override;

    // FormatPrice has no product argument, so the host formats with the decimal places of the product
    // its order screen is showing: the host names it here before it creates tasks or shows the task
    // list. Without one (or an unknown product) a price is shown with the decimals it needs, up to 4.
    void SetPriceProduct(const std::string& strProdID) { m_strPriceProduct = strProdID; }
    CString* FormatPrice(CString* pResult, double fPrice) override; // "--" for a price that is not finite

    // Nonzero when the two prices differ by less than half a unit of the sixth decimal place.
    int IsSamePrice(double fPrevious, double fStepped) override;

    using ITradeServices::FormatPrice;
    using ITradeServices::GetTickPrice;

private:
    ISymbolInfo* m_pSymbolInfo;
    ITradeLogger* m_pLogger;
    std::string m_strPriceProduct;
};
