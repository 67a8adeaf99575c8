// An order as the simulator's user prepares it (on the command line, in a scenario file, or kept in a
// store file), its checks against the market data, and the host order record made from it.
#pragma once

#include "HostOrderRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct CSimOrder
{
    std::string strAccount = "9A00-1234567";
    std::string strProduct = "2330.TW";
    std::string strProduct2; // kinds 3 and 6
    int eType = 0;           // order kind
    int eTT = 0;
    int eBS = 'B';
    int eBS1 = 'B';
    int eBS2 = 'S';
    int eOT = 0;     // cash
    int ePT = 0;     // limit or ticks
    int eOffset = 5; // none
    int eCond = 'R'; // rest of day
    int nVolume = 10000;
    int nSlice = 3000;
    int nInterval = 30;
    bool bTicks = false; // priced nTicks ticks from the current price instead of at fPrice
    double fPrice = 1050.0;
    int nTicks = 0;
    std::optional<double> fQuote; // the product's first quote when nothing else gives one
    std::string strRecordText;    // the host's reference of the order
    std::int64_t nAt = 0;         // market second at which the user places it (scenarios)
};

// The fields the user may set, by name, from text: "account", "product", "product2", "side" (buy,
// sell), "side1", "side2", "kind", "tt", "type" (cash, margin, short, daytrade, sell-first or a number),
// "price-type" (limit, limit-up, limit-down, close, market, ioc, range or a number), "cond" (ROD, IOC,
// FOK), "offset" (open, close, auto, daytrade, none), "volume", "slice", "interval", "price", "ticks",
// "quote", "record", "at". False with a one-line reason.
bool SetOrderField(CSimOrder& order, const std::string& strName, const std::string& strValue,
                   std::string* pError);
bool IsOrderField(const std::string& strName);

// The fields of an order as name and text, for a store file; SetOrderField reads them back.
std::map<std::string, std::string> DescribeOrder(const CSimOrder& order);

// The host's checks before it hands an order to the rule: a product of the market data (and a second
// one where the kind needs it), a positive volume and a price for a limit order. The slice size is the
// rule's to check. False with a one-line reason.
bool CheckOrder(const CSimOrder& order, std::string* pError);

// The record the host hands to MakeTask; texts in code page 950.
void FillOrderRecord(const CSimOrder& order, CTerminalOrderRecord* pRecord);

// Whole numbers and prices as the user writes them; false for anything else or out of range.
bool ParseWholeNumber(const std::string& strText, long long nMin, long long nMax, long long* pnOut);
bool ParsePrice(const std::string& strText, double* pfOut);
