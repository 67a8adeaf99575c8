// What a task's schedule cost: the average price its lots filled at against the average of its product's
// quotes over the task's span, in ticks and in money. The span runs from the task's first lot sent to its
// last fill, or to the end of the run while lots still rest (they could still fill). A positive cost is a
// buy that paid above the average or a sell that got below it; a negative one is a saving.
//
// The lots that did not fill (those still resting and those a condition cancelled) are valued too, as an
// implementation-shortfall account does: at the quote in force at the span's end against the same
// time-weighted average, the price the schedule was held to. A buy whose market rose away (a sell whose
// market fell away) left lots that now cost more than the average: a positive unfilled cost. The total adds
// both, so a schedule that saved on a few fills and left the rest behind reads as what the whole task
// cost, not as a saving.
//
// Arithmetic on the account only: the market (the tick at a price, the units of a lot) is the caller's.
#pragma once

#include "exchange/SimAccount.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CScheduleCost
{
    CTaskAccount account;
    std::int64_t nFrom = 0; // the span, in market seconds
    std::int64_t nTo = 0;
    bool bToEnd = false; // lots rest: the span runs to the end of the run
    CQuoteAverages averages;
    long long nUnitsPerLot = 1;
    // With fills and a time-weighted average to hold them against:
    std::optional<double> fCost; // per unit, in the product's price: positive a cost, negative a saving
    double fTick = 0.0;          // the product's tick at the time-weighted average; 0: none known
    std::optional<double> fCostTicks;
    double fCostMoney = 0.0; // the cost times the filled lots times the units of a lot
    // The lots that did not fill (resting and cancelled), valued at the quote in force at the span's end
    // against the time-weighted average: 0 without such lots, none without a quote.
    long long nUnfilled = 0;
    std::optional<double> fUnfilledCost; // per unit, in the product's price, signed as the cost
    std::optional<double> fUnfilledCostTicks;
    double fUnfilledCostMoney = 0.0; // the unfilled cost times the unfilled lots times the units of a lot
    // The filled and the unfilled cost together, a unit of every lot sent in ticks; none while either is.
    std::optional<double> fTotalCostTicks;
    std::optional<double> fTotalCostMoney;
};

// The product's tick at a price (0 when the market has none) and its units in a lot.
struct CCostMarket
{
    std::function<double(const std::string& strProduct, double fPrice)> tickAt;
    std::function<long long(const std::string& strProduct)> unitsPerLot;
};

// The cost of one task of the account, the run having ended at market second nEnd.
CScheduleCost CostOfTask(const CSimAccount& account, const CTaskAccount& task, std::int64_t nEnd,
                         const CCostMarket& market);
// The cost of every task of the account, in the order their first lots arrived.
std::vector<CScheduleCost> ScheduleCosts(const CSimAccount& account, std::int64_t nEnd,
                                         const CCostMarket& market);
