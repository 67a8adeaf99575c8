#include "exchange/ScheduleCost.h"

#include <algorithm>
#include <cmath>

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
    if (task.nFilled <= 0 || !cost.averages.bTimeWeighted)
        return cost;
    const double fAverage = cost.averages.fTimeWeighted;
    const double fDifference = task.AverageFill() - fAverage;
    cost.fCost = task.strSide == "sell" ? -fDifference : fDifference;
    // A cost that is no cost at all reads 0, not -0.
    if (std::fabs(*cost.fCost) < 1e-9 * std::max(1.0, std::fabs(fAverage)))
        cost.fCost = 0.0;
    cost.fTick = market.tickAt ? market.tickAt(task.strProduct, fAverage) : 0.0;
    if (cost.fTick > 0.0)
        cost.fCostTicks = *cost.fCost / cost.fTick;
    cost.fCostMoney =
        *cost.fCost * static_cast<double>(task.nFilled) * static_cast<double>(cost.nUnitsPerLot);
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
