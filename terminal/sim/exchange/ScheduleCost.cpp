/*
 * Holds one task's fills, and the lots it left unfilled, against the time-weighted average that
 * CSimAccount::Averages gives for the task's span. CostOfTask works in stages: it fixes the span,
 * fetches the averages, prices both groups of lots per unit, then sums them as money. Where an
 * input is lacking, the optionals that depend on it stay empty, so a reader can tell an unknown
 * cost from a cost of 0.
 */
#include "exchange/ScheduleCost.h"

#include <algorithm>
#include <cmath>

namespace
{
// A cost that is no cost at all reads 0, not -0.
double SignedCost(const std::string& strSide, double fDifference, double fAverage)
{
    // A buy filled at 101 against an average of 100 costs 1; a sell at 101 gives -1, a saving.
    const double fCost = strSide == "sell" ? -fDifference : fDifference;
    // The threshold grows with the price, 2e-5 at an average of 20000, so rounding in the sums
    // does not show as a cost.
    return std::fabs(fCost) < 1e-9 * std::max(1.0, std::fabs(fAverage)) ? 0.0 : fCost;
}
} // namespace

CScheduleCost CostOfTask(const CSimAccount& account, const CTaskAccount& task, std::int64_t nEnd,
                         const CCostMarket& market)
{
    CScheduleCost cost;
    cost.account = task;
    cost.nFrom = std::max<std::int64_t>(0, task.nFirstSent);
    cost.bToEnd = task.Resting() > 0;
    // Lots that rest could still fill up to the end; else the span closes with the last fill (a task whose
    // lots all were cancelled has a span of the second it sent them).
    cost.nTo = cost.bToEnd ? nEnd : task.nLastFill >= 0 ? task.nLastFill : cost.nFrom;
    cost.nTo = std::max(cost.nTo, cost.nFrom);
    cost.averages = account.Averages(task.strProduct, cost.nFrom, cost.nTo);
    if (market.unitsPerLot)
        cost.nUnitsPerLot = std::max<long long>(1, market.unitsPerLot(task.strProduct));
    cost.nUnfilled = std::max<long long>(0, task.nSent - task.nFilled);
    const double fUnits = static_cast<double>(cost.nUnitsPerLot);
    if (cost.nUnfilled == 0) // nothing left behind, whatever the quotes
    {
        cost.fUnfilledCost = 0.0;
        cost.fUnfilledCostTicks = 0.0;
    }
    if (!cost.averages.bTimeWeighted)
        return cost;
    const double fAverage = cost.averages.fTimeWeighted;
    cost.fTick = market.tickAt ? market.tickAt(task.strProduct, fAverage) : 0.0;
    const auto ticks = [&](double fPrice) -> std::optional<double>
    {
        if (cost.fTick > 0.0)
            return fPrice / cost.fTick;
        return std::nullopt;
    };
    if (task.nFilled > 0)
    {
        cost.fCost = SignedCost(task.strSide, task.AverageFill() - fAverage, fAverage);
        cost.fCostTicks = ticks(*cost.fCost);
        cost.fCostMoney = *cost.fCost * static_cast<double>(task.nFilled) * fUnits;
    }
    if (cost.nUnfilled > 0)
    {
        cost.fUnfilledCost = SignedCost(task.strSide, cost.averages.fLast - fAverage, fAverage);
        cost.fUnfilledCostTicks = ticks(*cost.fUnfilledCost);
        cost.fUnfilledCostMoney = *cost.fUnfilledCost * static_cast<double>(cost.nUnfilled) * fUnits;
    }
    if (task.nSent > 0)
    {
        cost.fTotalCostMoney = cost.fCostMoney + cost.fUnfilledCostMoney;
        // Dividing the money by the units sent weights each part by its lots: 6 lots at -1 and 4
        // at +2, one unit a lot, give 2 / 10 = 0.2 a unit, or 0.4 ticks at a tick of 0.5.
        cost.fTotalCostTicks = ticks(*cost.fTotalCostMoney / (static_cast<double>(task.nSent) * fUnits));
    }
    return cost;
}

std::vector<CScheduleCost> ScheduleCosts(const CSimAccount& account, std::int64_t nEnd,
                                         const CCostMarket& market)
{
    std::vector<CScheduleCost> costs;
    for (const CTaskAccount& task : account.Tasks())
        costs.push_back(CostOfTask(account, task, nEnd, market));
    return costs;
}
