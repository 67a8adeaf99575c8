// What the end of a run says a schedule cost, in the words of the timeline and the fields of the event
// stream: the simulated market's ticks and lots behind the exchange's account (exchange/ScheduleCost.h).
#pragma once

#include "exchange/ScheduleCost.h"

#include <nlohmann/json.hpp>

#include <string>

// The market the costs are counted in: the product's tick at a price from its tick table, the units of its
// lot from the market data.
CCostMarket SimCostMarket();

// f with nDecimals decimals, rounded half away from zero on every C run-time alike.
std::string DecimalText(double f, int nDecimals);
// An average price: the product's decimals and two more, without the zeros that end them beyond its own.
std::string AveragePriceText(const std::string& strProduct, double fPrice);
// The cost in the product's price, per unit, signed ("+2.75", "-0.50", "0.00").
std::string CostPriceText(const std::string& strProduct, double fCost);

// The event stream's fields of a cost: the counts, the averages, the span and the differences.
nlohmann::json CostEventFields(const CScheduleCost& cost);
