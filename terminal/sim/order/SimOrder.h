// The order part (order/): orders and scenarios read, checked and described, and the market's calendar;
// it never places an order, never writes a file and knows nothing of the run.
//
// An order as the simulator's user prepares it (on the command line, in a scenario file, or kept in a
// store file), its checks against the market data, its price, and the host order record made from it.
// Every order from any of these sources reaches the rule through PrepareOrder.
#pragma once

#include "HostOrderRecord.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    bool bProductGiven = false;   // the user named the product (SetOrderField "product")
    bool bPriceGiven = false;     // the user gave a limit price (SetOrderField "price")
    std::optional<double> fQuote; // the product's first quote when nothing else gives one
    std::string strRecordText;    // the host's reference of the order
    std::int64_t nAt = 0;         // market second at which the user places it (scenarios)
};

// The fields the user may set, by name, from text: "account", "product", "product2", "side" (buy,
// sell), "side1", "side2", "kind" (0 to 6), "tt", "type" (cash, margin, short, daytrade, sell-first or the
// terminal's number of one: 0 to 9, 16), "price-type" (limit, limit-up, limit-down, close, market, ioc,
// range or 0 to 5, 24), "cond" (ROD, IOC, FOK), "offset" (open, close, auto, daytrade, none or 0 to 3, 5),
// "volume" (from 1), "slice" (from 1), "interval" (from 0), "price", "ticks", "quote", "record", "at". Only
// what the terminal has words for is taken. False with a one-line reason.
bool SetOrderField(CSimOrder& order, const std::string& strName, const std::string& strValue,
                   std::string* pError);
bool IsOrderField(const std::string& strName);

// A side ('B', 'S') as the store, the journal and the event stream write it: buy, sell, else unknown.
const char* SideName(int eBS);
// A condition ('R', 'I', 'F') as the store and the event stream write it: ROD, IOC, FOK; and back (false
// for any other text).
const char* CondName(int eCond);
bool CondOfName(const std::string& strName, int* peCond);

// The fields of an order as name and text; SetOrderField reads them back.
std::map<std::string, std::string> DescribeOrder(const CSimOrder& order);
// The same with numbers as numbers and words as words, for a store file (SetOrderField reads each back
// from its text) and the event stream.
nlohmann::json OrderFields(const CSimOrder& order);

// What the host finds wrong with an order: the field (a name SetOrderField knows) and why, without the
// field's name or value, so that the caller says where the order came from ("--price 150.53 ...").
struct COrderProblem
{
    std::string strField;
    std::string strWhy;
    std::string strGive; // a field to give for the fix, named as the order's source writes it; may be empty
};

// The host's checks before the run: a product of the market data (and a second one where the kind
// needs it), a volume of at least one lot, the price given as the product's quote and a limit order's
// price both prices of the product (CheckProductPrice), and for an order priced by the market a quote to
// price it at (bQuoted: the product has a current quote when the order is placed, CurrentQuoteOf).
// False with the problem.
bool CheckOrder(const CSimOrder& order, bool bQuoted, COrderProblem* pProblem);

// The quotes of the simulated market that the orders of a run meet: each product's latest quote at the
// moment the order is placed, and every product quoted at some moment of the run (from a resumed store
// or a quote event), for which a task priced in ticks may wait.
struct COrderMarket
{
    std::map<std::string, double> latest;
    std::set<std::string> quoted;
};

// The products a task of the order watches for quotes: the trigger symbol (product2) of kind 6, both
// products of kind 3, the product otherwise.
std::vector<std::string> WatchedProducts(const CSimOrder& order);

// The order's product's current quote when it is placed: the market's latest, else the order's own quote
// (for kind 6 that is the trigger symbol's, not the product's), else the market's opening price.
std::optional<double> CurrentQuoteOf(const CSimOrder& order, const COrderMarket& market);

// The one path of an order from any source (the command line, a scenario's orders and order events, a
// store's events to come) to the order the host places: checked as CheckOrder checks it, with price and
// ticks excluding each other and an order priced in ticks needing a quote to wait for; then priced: a
// limit order given a product but neither a price nor ticks takes the product's current quote as its
// limit, with a warning, and an order priced by the market takes that quote as its price (and, but for
// kind 6, as its quote). strWhere is where the order was given, as CSimEvent says it: empty for the
// command line, whose fields are written "--price 150.53", else "FILE: order 2", whose are written
// "FILE: order 2: price 150.53". False with the one-line problem; pWarnings gets the lines that do not
// stop the run (the limit taken from the quote, units below one lot), only for an order that passes.
bool PrepareOrder(CSimOrder* pOrder, const std::string& strWhere, const COrderMarket& market,
                  std::vector<std::string>* pWarnings, std::string* pError);

// Whether fPrice is one the product trades at: no more decimals than the product's, on its tick grid,
// and within what a quote record carries. False with a reason that names the nearest valid prices.
bool CheckProductPrice(const std::string& strProduct, double fPrice, std::string* pWhy);
// The product's price written with its decimals ("150.50").
std::string ProductPriceText(const std::string& strProduct, double fPrice);
// nRaw / 10^nDecimals (0 to 9) written exactly from the integer ("105005", 2: "1050.05").
std::string ScaledIntegerText(long long nRaw, int nDecimals);

// The price the market feed of the simulator opens each product of the default market at; none for a
// product it does not quote.
std::optional<double> OpeningQuote(const std::string& strProduct);

// The units of the order's volume below one lot, which no slice can carry; 0 for an unknown product.
int UnitsBelowLot(const CSimOrder& order);

// The record the host hands to MakeTask; texts in code page 950.
void FillOrderRecord(const CSimOrder& order, CTerminalOrderRecord* pRecord);

// Whole numbers and prices as the user writes them; false for anything else or out of range.
bool ParseWholeNumber(const std::string& strText, long long nMin, long long nMax, long long* pnOut);
bool ParsePrice(const std::string& strText, double* pfOut);
