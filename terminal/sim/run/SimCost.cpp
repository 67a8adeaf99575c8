// The end of a run's account of each task: what it sent, what filled and rested, and what its schedule
// cost against the quotes of its span, as a "cost" event per task.
#include "run/SimCost.h"

#include "MarketStore.h"
#include "PriceTicks.h"
#include "order/SimOrder.h"
#include "run/Simulator.h"

#include <cmath>
#include <cstdio>
#include <optional>

using nlohmann::json;

// Both functions look the product up at each call, and neither fails for an unknown one: they fall
// back to values the cost code can go on with.
CCostMarket SimCostMarket()
{
    CCostMarket market;
    market.tickAt = [](const std::string& strProduct, double fPrice)
    {
        CTickGrid grid;
        // A tick of 0 means that none is known; CostEventFields then leaves out the "tick" field.
        return FindTickGrid(strProduct.c_str(), &grid) ? TickAt(grid, fPrice) : 0.0;
    };
    market.unitsPerLot = [](const std::string& strProduct) -> long long
    {
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
        // A product missing from the market data counts one unit a lot, so its money amounts are
        // per lot as they stand.
        return pSymbol != nullptr ? pSymbol->nLot : 1;
    };
    return market;
}

std::string DecimalText(double f, int nDecimals)
{
    // NaN, infinities, magnitudes from 1e15 up and decimals outside 0 to 9 get the short "%g"
    // form. That text may have no point or may carry an exponent, so callers can't count on a
    // fixed number of decimals.
    if (!std::isfinite(f) || std::fabs(f) >= 1e15 || nDecimals < 0 || nDecimals > 9)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%g", f);
        return buffer;
    }
    long long nScale = 1;
    for (int i = 0; i < nDecimals; ++i)
        nScale *= 10;
    // The decimals the double means, not its binary tail: 0.125 is 0.13 in every build.
    const long long nRaw = std::llround(f * static_cast<double>(nScale) * (1.0 + 1e-13));
    // The sign is taken off after rounding, so division and remainder work on a number that isn't
    // negative. 1.005 with 2 decimals scales to just under 100.5, the nudge lifts it over, and 101
    // prints as "1.01"; -0.004 rounds to 0 and prints "0.00" without a minus.
    const long long nAbs = nRaw < 0 ? -nRaw : nRaw;
    std::string strText = (nRaw < 0 ? "-" : "") + std::to_string(nAbs / nScale);
    if (nDecimals > 0)
    {
        // The remainder loses its leading zeros as a number and gets them back here: 1.05 scales
        // to 105, the remainder 5 becomes "05". It never has more than nDecimals digits, so the
        // count of zeros can't wrap.
        const std::string strFraction = std::to_string(nAbs % nScale);
        strText += "." + std::string(static_cast<size_t>(nDecimals) - strFraction.size(), '0') + strFraction;
    }
    return strText;
}

namespace
{
int ProductDecimals(const std::string& strProduct)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
    // The limit of 7 matters to AveragePriceText, which asks for two decimals more and so stays
    // within the 9 that DecimalText accepts. An unknown product, or one outside the range, gets 2.
    return pSymbol != nullptr && pSymbol->nDP >= 0 && pSymbol->nDP <= 7 ? pSymbol->nDP : 2;
}

std::string SideWordOf(const std::string& strSide)
{
    return strSide == "buy" ? "買" : strSide == "sell" ? "賣" : "?";
}
// "a cost of 1.33 ticks, 40000.00 in money", "a saving of ...", or "no cost" for a cost of 0.
std::string CostWords(double fCost, const std::optional<double>& fTicks, double fMoney)
{
    // The word carries the sign and the amounts are shown without it, so zero, which is neither a
    // cost nor a saving, is taken out first.
    if (fCost == 0.0)
        return "no cost";
    return std::string(fCost > 0.0 ? "a cost" : "a saving") + " of " +
           (fTicks ? DecimalText(std::fabs(*fTicks), 2) + " ticks, " : "") +
           DecimalText(std::fabs(fMoney), 2) + " in money";
}
} // namespace

std::string AveragePriceText(const std::string& strProduct, double fPrice)
{
    const int nDecimals = ProductDecimals(strProduct);
    // With 2 decimals, 101.25 is first "101.2500" and ends as "101.25", while 101.2575 keeps all
    // four.
    std::string strText = DecimalText(fPrice, nDecimals + 2);
    const size_t nPoint = strText.find('.');
    // Text without a point comes from the "%g" form; trimming zeros there would change the number
    // itself.
    if (nPoint == std::string::npos)
        return strText;
    size_t nKeep = strText.size();
    // Zeros are cut only down to the product's own decimals. For a product with none, 17500.5 goes
    // from "17500.50" to "17500.5", and 17500 is cut to "17500." before the point goes too.
    while (nKeep > nPoint + 1 + static_cast<size_t>(nDecimals) && strText[nKeep - 1] == '0')
        --nKeep;
    if (nKeep == nPoint + 1)
        --nKeep; // no decimals of its own: no point either
    return strText.substr(0, nKeep);
}

std::string CostPriceText(const std::string& strProduct, double fCost)
{
    const std::string strText = AveragePriceText(strProduct, fCost);
    // A plus needs a digit other than zero in the text, so a cost that rounds away shows as plain
    // "0.00". A negative cost already has its minus.
    return fCost > 0.0 && strText.find_first_not_of("0.") != std::string::npos ? "+" + strText : strText;
}

// A value that could not be worked out is left out, not written as 0 or null, so a reader must
// test for the key. The "cost" event and the tasks of the "compare" event both take their fields
// from here, so a change shows in both.
json CostEventFields(const CScheduleCost& cost)
{
    const CTaskAccount& task = cost.account;
    json fields = json::object();
    fields["task"] = task.nTask;
    fields["id"] = task.strTaskID;
    fields["side"] = task.strSide;
    fields["product"] = task.strProduct;
    fields["lotsSent"] = task.nSent;
    fields["lotsFilled"] = task.nFilled;
    fields["lotsResting"] = task.Resting();
    fields["lotsCancelled"] = task.nCancelled;
    fields["lot"] = cost.nUnitsPerLot;
    if (task.nFilled > 0)
    {
        fields["averageFill"] = task.AverageFill();
        fields["lastFill"] = task.nLastFill;
    }
    fields["from"] = cost.nFrom;
    fields["to"] = cost.nTo;
    fields["toEnd"] = cost.bToEnd;
    // The last quote is valid only along with the time-weighted average, so one flag guards both.
    if (cost.averages.bTimeWeighted)
    {
        fields["twap"] = cost.averages.fTimeWeighted;
        fields["lastQuote"] = cost.averages.fLast;
    }
    if (cost.averages.bVolumeWeighted)
        fields["vwap"] = cost.averages.fVolumeWeighted;
    if (cost.fTick > 0.0)
        fields["tick"] = cost.fTick;
    // A cost a unit, in money and in ticks, under its name, the name + Money and the name + Ticks.
    const auto costFields = [&](const std::string& strName, const std::optional<double>& fCost, double fMoney,
                                const std::optional<double>& fTicks)
    {
        // The money is a plain number, so the optional cost a unit decides for all three keys.
        if (!fCost)
            return;
        fields[strName] = *fCost;
        fields[strName + "Money"] = fMoney;
        if (fTicks)
            fields[strName + "Ticks"] = *fTicks;
    };
    costFields("cost", cost.fCost, cost.fCostMoney, cost.fCostTicks);
    fields["lotsUnfilled"] = cost.nUnfilled;
    costFields("unfilledCost", cost.fUnfilledCost, cost.fUnfilledCostMoney, cost.fUnfilledCostTicks);
    // The ticks are nested in the money, so a total in ticks never appears without one in money.
    if (cost.fTotalCostMoney)
    {
        fields["totalCostMoney"] = *cost.fTotalCostMoney;
        if (cost.fTotalCostTicks)
            fields["totalCostTicks"] = *cost.fTotalCostTicks;
    }
    return fields;
}

namespace
{
// The fills against the time-weighted average, as the end of the run says it.
std::string FilledCostText(const CScheduleCost& cost)
{
    // Reads fCost without a test, so the caller must have checked that it is set, as ShowCosts
    // does.
    const CTaskAccount& task = cost.account;
    const bool bBuy = task.strSide != "sell";
    // A cost is positive when the fill was worse, whichever the side; turning it round for a sell
    // gives the fill's distance from the average again. A sell with a cost of 2 has a difference
    // of -2 and reads "got 2 below", a cost.
    const double fDifference = bBuy ? *cost.fCost : -*cost.fCost;
    if (*cost.fCost == 0.0)
        return std::string(bBuy ? "paid" : "got") + " the time-weighted average: no cost";
    std::string strTicks;
    if (cost.fCostTicks)
        strTicks = DecimalText(std::fabs(*cost.fCostTicks), 2) + " ticks (a tick " +
                   AveragePriceText(task.strProduct, cost.fTick) + " at the average), ";
    return std::string(bBuy ? "paid " : "got ") + AveragePriceText(task.strProduct, std::fabs(fDifference)) +
           (fDifference > 0.0 ? " above" : " below") + " the time-weighted average: a " +
           (*cost.fCost > 0.0 ? "cost" : "saving") + " of " + strTicks +
           DecimalText(std::fabs(cost.fCostMoney), 2) + " in money for " +
           Counted(task.nFilled, "lot", "lots") + " of " + Counted(cost.nUnitsPerLot, "unit", "units");
}

// The lots left unfilled, valued at the span's last quote against the time-weighted average.
std::string UnfilledCostText(const CScheduleCost& cost)
{
    // The caller must have checked that fUnfilledCost is set.
    const CTaskAccount& task = cost.account;
    // Each part is named only when it has lots, so 3 resting and 2 cancelled read "3 resting, 2
    // cancelled", and one alone has no comma.
    std::string strWhich;
    if (task.Resting() > 0)
        strWhich = std::to_string(task.Resting()) + " resting";
    if (task.nCancelled > 0)
        strWhich += (strWhich.empty() ? "" : ", ") + std::to_string(task.nCancelled) + " cancelled";
    // The plain move of the quote, without regard to side. Whether it hurt is said by CostWords
    // from the cost: a quote above the average costs a buy that still has lots to fill and favours
    // a sell.
    const double fMove = cost.averages.fLast - cost.averages.fTimeWeighted;
    std::string strText = "left unfilled: " + Counted(cost.nUnfilled, "lot", "lots") + " (" + strWhich +
                          ") at the span's last quote, " +
                          AveragePriceText(task.strProduct, cost.averages.fLast) + ", ";
    if (*cost.fUnfilledCost == 0.0)
        strText += "the time-weighted average";
    else
        strText += AveragePriceText(task.strProduct, std::fabs(fMove)) + (fMove > 0.0 ? " above" : " below") +
                   " the time-weighted average";
    return strText + ": " + CostWords(*cost.fUnfilledCost, cost.fUnfilledCostTicks, cost.fUnfilledCostMoney);
}
} // namespace

void CSimulator::ShowCosts(FwTime64 tEnd)
{
    // The costs of all tasks are worked out before the first is shown, all up to the same market
    // second of tEnd.
    m_costs = ScheduleCosts(m_store.Exchange().Account(), Market(tEnd), SimCostMarket());
    for (const CScheduleCost& cost : m_costs)
    {
        const CTaskAccount& task = cost.account;
        const CTask* pTask = FindTask(task.nTask);
        std::string strText = "#" + std::to_string(task.nTask) + " " + SideWordOf(task.strSide) + " " +
                              task.strProduct + ": " + Counted(task.nSent, "lot", "lots") + " sent, " +
                              std::to_string(task.nFilled) + " filled, " + std::to_string(task.Resting()) +
                              " resting";
        // The condition is read from the task itself, which FindTask may not give; anything but
        // 'F' is then told as IOC.
        if (task.nCancelled > 0)
            strText += ", " + std::to_string(task.nCancelled) + " cancelled by the order's condition" +
                       (pTask != nullptr && pTask->order.eCond == 'F' ? " (FOK)" : " (IOC)");
        if (task.nFilled > 0)
            strText += "; average fill " + AveragePriceText(task.strProduct, task.AverageFill()) +
                       ", the last fill " + m_output.Stamp(m_tOrigin + task.nLastFill);
        else
            strText += "; nothing filled";
        // The event goes out before the averages are tested, so a task without quotes still has
        // its counts in the stream. The details that follow belong under this line.
        m_output.Event(tEnd, "cost", strText, CostEventFields(cost));

        const std::string strSpan = "+" + std::to_string(cost.nFrom) + "s to +" + std::to_string(cost.nTo) +
                                    "s" + (cost.bToEnd ? ", the end of the run, as lots still rest" : "");
        // Without a time-weighted average there is nothing to measure against, so the remaining
        // lines are skipped for this task alone.
        if (!cost.averages.bTimeWeighted)
        {
            m_output.Detail("no quote of " + task.strProduct + " was in force from " + strSpan +
                            ": no average to hold the fills against");
            continue;
        }
        std::string strAverages = "quotes from " + strSpan + ": " +
                                  AveragePriceText(task.strProduct, cost.averages.fTimeWeighted) +
                                  " time-weighted";
        if (cost.averages.bVolumeWeighted)
            strAverages +=
                ", " + AveragePriceText(task.strProduct, cost.averages.fVolumeWeighted) + " volume-weighted";
        m_output.Detail(strAverages);
        // Unset when there is no cost to tell; FilledCostText reads the value without testing it.
        if (cost.fCost)
            m_output.Detail(FilledCostText(cost));
        if (cost.nUnfilled > 0 && cost.fUnfilledCost)
        {
            m_output.Detail(UnfilledCostText(cost));
            // The total has no price a unit, so CostWords gets the money twice: first for its
            // sign, then as the amount.
            if (cost.fTotalCostMoney)
                m_output.Detail(
                    "in all, filled and unfilled: " +
                    CostWords(*cost.fTotalCostMoney, cost.fTotalCostTicks, *cost.fTotalCostMoney) + " for " +
                    Counted(task.nSent, "lot", "lots") + " sent" +
                    (cost.fTotalCostTicks ? " (the ticks a unit of every lot sent)" : ""));
        }
    }
}
