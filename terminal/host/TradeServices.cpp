/*
 * Answers the plug-in's symbol and price questions from the shared market store. The trigger check
 * and the price text look their product up there at each call, so a changed market shows at once,
 * while tick steps go through FindTickGrid and StepTickPrice. The product set for price display
 * must be named before FormatPrice is called for its decimals to count.
 */
#include "TradeServices.h"

#include "MarketStore.h"
#include "PriceTicks.h"

#include <cmath>
#include <cstdio>

namespace
{
const int kMaxFreeDecimals = 4;
const double kSamePriceTolerance = 0.5e-6;
} // namespace

bool CTradeServices::GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger)
{
    if (pProdID == nullptr || pProdID2 == nullptr || pTrigger == nullptr)
        return false;
    CString strTrigger(*pProdID2);
    // Trims a copy, so the caller's product id keeps its spaces.
    strTrigger.Trim();
    if (strTrigger.IsEmpty() || CMarketStore::Get().FindSymbol(strTrigger.GetString()) == nullptr)
        return false;
    *pTrigger = strTrigger;
    return true;
}

double CTradeServices::GetTickPrice(CStringArg argProdID, CStringArg argProdID2, int nUp, double fPrice)
{
    CString strProdID = FwTakeString(argProdID);
    FwTakeString(argProdID2); // not used: released at once
    CTickGrid grid;
    if (!FindTickGrid(strProdID.GetString(), &grid))
        return fPrice;
    return StepTickPrice(grid, nUp != 0, fPrice);
}

// The text of a price in the host's form.
static CString FormatHostPrice(double fPrice, const std::string& strPriceProduct)
{
    if (!std::isfinite(fPrice))
        return CString("--");
    int nDecimals = -1;
    if (const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strPriceProduct))
    {
        if (pSymbol->nDP >= 0 && pSymbol->nDP <= 9)
            nDecimals = pSymbol->nDP;
    }
    if (nDecimals < 0)
    {
        // The fewest decimals that show the price as it is to 4 places.
        nDecimals = kMaxFreeDecimals;
        // 12.5 becomes 125000; three zeros are dropped, which leaves one decimal.
        double fScaled = std::round(fPrice * 10000.0);
        while (nDecimals > 0 && std::fmod(fScaled, 10.0) == 0.0)
        {
            fScaled /= 10.0;
            --nDecimals;
        }
    }
    CString strText;
    strText.Format("%.*f", nDecimals, fPrice);
    return strText;
}

CString* CTradeServices::FormatPrice(CString* pResult, double fPrice)
{
    return FwReturnString(pResult, FormatHostPrice(fPrice, m_strPriceProduct));
}

int CTradeServices::IsSamePrice(double fPrevious, double fStepped)
{
    // Two NaNs count as the same price, a single NaN as a different one.
    if (std::isnan(fPrevious) || std::isnan(fStepped))
        return std::isnan(fPrevious) && std::isnan(fStepped) ? 1 : 0;
    // Equal infinities must be caught here: their difference is NaN, which is below no tolerance.
    if (fPrevious == fStepped)
        return 1;
    return std::fabs(fPrevious - fStepped) < kSamePriceTolerance ? 1 : 0;
}
