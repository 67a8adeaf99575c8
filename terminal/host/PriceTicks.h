// Price stepping by the exchange's tick table, as the host's order screens step a price: one tick up or
// down. Prices are positive; a table's bounds and ticks are integers in units of its last decimal place.
#pragma once

#include "host/MarketData.h"

// The grid a product's prices move on: its spread table, or, for a product without one (no spread type,
// an unknown table, or symbol type 0), one unit of its last decimal place.
struct CTickGrid
{
    int nDecimals = 0;                  // decimal places of the grid's integers (0 to 9)
    const SpreadInfo* pTable = nullptr; // null: every step is one unit
};

// The grid of a product of the market data; false for an unknown product or decimal places outside 0 to 9.
bool FindTickGrid(const char* pszProdID, CTickGrid* pGrid);

// One tick above (bUp) or below fPrice. Upward the tick is that of the band the price lies in; downward
// that of the band of the prices just below, so that from a band's lower bound the step is the tick of
// the band below. A price off the grid moves to the next grid price in that direction. A price that
// cannot move (not finite, outside the table's bands, at the top of the integer range, or a step down
// that would reach 0 or less) is returned unchanged.
double StepTickPrice(const CTickGrid& grid, bool bUp, double fPrice);

// The tick of the band fPrice lies in, the step upward from a grid price there (a price between two grid
// prices lies in the band of the one below it): what one tick is worth at an average of quotes, which is
// rarely a grid price itself. 0 for a price outside the table's bands or one that is not finite.
double TickAt(const CTickGrid& grid, double fPrice);
