// A made-up day of quotes, for tests and examples when no recording is at hand: for each product a random
// walk on its tick table from its current quote, from the run's start to the session's close. The same seed
// makes the same day on every platform: the walk draws from its own generator (splitmix64) and moves on
// whole ticks in integers.
#pragma once

#include "order/Scenario.h"

#include "fw/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct CQuoteWalk
{
    std::uint64_t nSeed = 0;
    long long nCount = 10000; // quotes per product
};
inline constexpr long long kMostWalkQuotes = 1000000;

// "SEED" or "SEED:COUNT" (SEED a whole number from 0, COUNT from 1 to kMostWalkQuotes); false with the
// reason.
bool ParseQuoteWalk(const std::string& strText, CQuoteWalk* pWalk, std::string* pError);

struct CWalkStart
{
    std::string strProduct;
    double fPrice = 0.0;
};

// The products of the market that the events name, in the order first named: an order's product and the
// second product of its kind, and a quote's product; each with its current quote at market second 0, where
// its walk starts: the last quote event of it at 0, else an order's own quote of it, else the simulator's
// opening quote of it, else an order's limit price on it, else its earliest quote event. False with the
// reason when a product has none of them, or the events name no product of the market.
bool FindWalkStarts(const std::vector<CSimEvent>& events, std::vector<CWalkStart>* pStarts,
                    std::string* pError);

// The walk's day for the products, a run starting at tStart: nCount quotes of each product spread over the
// session from tStart to its close (kSessionCloses of tStart's date), the first at market second 0 and at the
// start price. Each step stays (about half the time) or moves one tick, now and then two to five, drawn back
// towards the start price the further it strays, and never below the lowest price of the tick table; each
// quote has a volume of lots. The events in time order, those of one second product by product in the order
// of starts. False with the reason when the run starts at or after the close or a start price is not one of
// its product.
bool WalkQuoteDay(const CQuoteWalk& walk, const std::vector<CWalkStart>& starts, FwTime64 tStart,
                  std::vector<CSimEvent>* pEvents, std::string* pError);
