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
    strTrigger.Trim();
    if (strTrigger.IsEmpty() || CMarketStore::Get().FindSymbol(strTrigger.GetString()) == nullptr)
        return false;
    *pTrigger = strTrigger;
    return true;
}

double CTradeServices::GetTickPrice(CString strProdID, CString strProdID2, int nUp, double fPrice)
{
    CTickGrid grid;
    if (!FindTickGrid(strProdID.GetString(), &grid))
        return fPrice;
    return StepTickPrice(grid, nUp != 0, fPrice);
}

CString CTradeServices::FormatPrice(double fPrice)
{
    if (!std::isfinite(fPrice))
        return CString("--");
    int nDecimals = -1;
    if (const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(m_strPriceProduct))
    {
        if (pSymbol->nDP >= 0 && pSymbol->nDP <= 9)
            nDecimals = pSymbol->nDP;
    }
    if (nDecimals < 0)
    {
        // The fewest decimals that show the price as it is to 4 places.
        nDecimals = kMaxFreeDecimals;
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

int CTradeServices::IsSamePrice(double fPrevious, double fStepped)
{
    if (std::isnan(fPrevious) || std::isnan(fStepped))
        return std::isnan(fPrevious) && std::isnan(fStepped) ? 1 : 0;
    if (fPrevious == fStepped)
        return 1;
    return std::fabs(fPrevious - fStepped) < kSamePriceTolerance ? 1 : 0;
}
