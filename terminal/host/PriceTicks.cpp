#include "PriceTicks.h"

#include "MarketStore.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace
{
const int kBands = 16;
const double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

struct CBand
{
    std::int64_t nLower = 0;
    std::int64_t nUpper = 0; // exclusive
    std::int64_t nTick = 0;
};

// The band that holds the grid price n; the band whose upper bound is INT_MAX is the last one and holds
// every price from its lower bound on.
bool FindBand(const SpreadInfo& table, std::int64_t n, CBand* pBand)
{
    for (int k = 0; k < kBands; ++k)
    {
        const SpreadBand& band = table.m_aBands[k];
        const bool bLast = band.m_nUpper == INT_MAX;
        if (band.m_nLower <= n && (bLast || n < band.m_nUpper))
        {
            pBand->nLower = band.m_nLower;
            pBand->nUpper = bLast ? std::int64_t(INT_MAX) + 1 : band.m_nUpper;
            pBand->nTick = band.m_nTick;
            return true;
        }
        if (bLast)
            return false;
    }
    return false;
}

// One step on the grid from the grid price n (may be off the grid); false when it cannot move.
bool StepGridPrice(const SpreadInfo* pTable, bool bUp, std::int64_t n, std::int64_t* pResult)
{
    CBand band;
    if (pTable == nullptr)
    {
        band.nLower = 0;
        band.nUpper = std::int64_t(INT_MAX) + 1;
        band.nTick = 1;
    }
    else if (pTable->m_nFixedTick != 0)
    {
        band.nLower = 0;
        band.nUpper = std::int64_t(INT_MAX) + 1;
        band.nTick = pTable->m_nFixedTick;
    }
    else if (!FindBand(*pTable, bUp ? n : n - 1, &band))
    {
        return false;
    }
    if (band.nTick <= 0 || n < band.nLower || (!bUp && n - 1 < band.nLower))
        return false;
    std::int64_t nResult = 0;
    if (bUp)
    {
        nResult = band.nLower + ((n - band.nLower) / band.nTick + 1) * band.nTick;
        if (nResult > band.nUpper)
            nResult = band.nUpper; // a band whose width is no multiple of its tick ends at its bound
    }
    else
    {
        nResult = band.nLower + ((n - 1 - band.nLower) / band.nTick) * band.nTick;
    }
    if (nResult <= 0 || nResult > INT_MAX)
        return false;
    *pResult = nResult;
    return true;
}
} // namespace

bool FindTickGrid(const char* pszProdID, CTickGrid* pGrid)
{
    if (pszProdID == nullptr || pGrid == nullptr)
        return false;
    const CMarketStore& store = CMarketStore::Get();
    const MdSymbol* pSymbol = store.FindSymbol(pszProdID);
    if (pSymbol == nullptr)
        return false;
    CTickGrid grid;
    grid.nDecimals = pSymbol->nDP;
    if (pSymbol->nSymbType != 0 && pSymbol->nSpreadType != 0)
    {
        grid.pTable = store.FindSpread(pSymbol->nSpreadType);
        if (grid.pTable != nullptr)
            grid.nDecimals = grid.pTable->m_nDecimals;
    }
    if (grid.nDecimals < 0 || grid.nDecimals > 9)
        return false;
    *pGrid = grid;
    return true;
}

double StepTickPrice(const CTickGrid& grid, bool bUp, double fPrice)
{
    if (grid.nDecimals < 0 || grid.nDecimals > 9 || !std::isfinite(fPrice))
        return fPrice;
    const double fScaled = std::round(fPrice * kPowersOfTen[grid.nDecimals]);
    if (fScaled < 0.0 || fScaled > static_cast<double>(INT_MAX))
        return fPrice;
    std::int64_t nResult = 0;
    if (!StepGridPrice(grid.pTable, bUp, static_cast<std::int64_t>(fScaled), &nResult))
        return fPrice;
    return static_cast<double>(nResult) / kPowersOfTen[grid.nDecimals];
}

double TickAt(const CTickGrid& grid, double fPrice)
{
    if (grid.nDecimals < 0 || grid.nDecimals > 9 || !std::isfinite(fPrice))
        return 0.0;
    // The grid price at or below: a price a hair below a bound (by the rounding of an average) is on it.
    const double fScale = kPowersOfTen[grid.nDecimals];
    const double fScaled = std::floor(fPrice * fScale + 1e-6);
    if (fScaled < 0.0 || fScaled > static_cast<double>(INT_MAX))
        return 0.0;
    std::int64_t nTick = 1;
    CBand band;
    if (grid.pTable != nullptr && grid.pTable->m_nFixedTick != 0)
        nTick = grid.pTable->m_nFixedTick;
    else if (grid.pTable != nullptr)
    {
        if (!FindBand(*grid.pTable, static_cast<std::int64_t>(fScaled), &band))
            return 0.0;
        nTick = band.nTick;
    }
    return nTick > 0 ? static_cast<double>(nTick) / fScale : 0.0;
}
