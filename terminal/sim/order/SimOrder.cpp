/*
 * Carries an order from text fields to the record the terminal works with. SetOrderField checks
 * values one at a time, PrepareOrder then fills in a missing price, has CheckOrder test the fields
 * against each other and the market, and adds warnings, and FillOrderRecord copies the result.
 * OrderFields and DescribeOrder go the other way through the same word tables. Products, lots and
 * decimals are looked up in the shared CMarketStore at each use. PrepareOrder has to run before
 * FillOrderRecord, since it sets the price of orders priced by the market.
 */
#include "order/SimOrder.h"

#include "MarketStore.h"
#include "PriceTicks.h"

#include "fw/CodePage.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <algorithm>

namespace
{
// Indexed by a product's number of decimals, so the index must be 0 to 9; CheckProductPrice tests
// nDP before using it.
const double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// One accepted word and its code. Several words may share a code; WordOf then writes the first of
// them.
struct CWord
{
    const char* pszWord;
    int nValue;
};

// The long words stand first so that 'B' is written back as "buy" and not as "B".
const CWord kSides[] = {{"buy", 'B'}, {"sell", 'S'}, {"B", 'B'}, {"S", 'S'}};
// Codes without a word here, such as 3, are still accepted as numbers through kTypeCodes and are
// written back as numbers.
const CWord kTypes[] = {{"cash", 0}, {"margin", 1}, {"short", 2}, {"daytrade", 9}, {"sell-first", 16}};
// No separate code list goes with this table, so ParseCode accepts just the numbers that appear in
// it.
const CWord kPriceTypes[] = {{"limit", 0},  {"limit-up", 1}, {"limit-down", 2}, {"close", 3},
                             {"market", 4}, {"ioc", 5},      {"range", 24}};
// Looked up with FindWord alone, so the codes themselves are not accepted as input.
const CWord kConds[] = {{"ROD", 'R'}, {"IOC", 'I'}, {"FOK", 'F'}};
const CWord kOffsets[] = {{"open", 0}, {"close", 1}, {"auto", 2}, {"daytrade", 3}, {"none", 5}};
// The codes the terminal has words for besides the named ones (margin and short trades of other
// classes), and the order kinds it describes.
const int kTypeCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16};
const int kOffsetCodes[] = {0, 1, 2, 3, 5};
// The upper bound for the "kind" field, also quoted in its error message.
const int kHighestKind = 6;

// Matches the exact spelling: "ROD" is found, "rod" is not. *pnOut stays untouched when nothing
// matches.
template <size_t N> bool FindWord(const CWord (&words)[N], const std::string& strText, int* pnOut)
{
    for (const CWord& word : words)
    {
        if (strText == word.pszWord)
        {
            *pnOut = word.nValue;
            return true;
        }
    }
    return false;
}

// A code without a word comes out as its number, so it stays visible instead of being lost.
template <size_t N> std::string WordOf(const CWord (&words)[N], int nValue)
{
    for (const CWord& word : words)
        if (word.nValue == nValue)
            return word.pszWord;
    return std::to_string(nValue);
}

template <size_t N> std::string WordList(const CWord (&words)[N])
{
    std::string strList;
    for (const CWord& word : words)
        strList += (strList.empty() ? "" : ", ") + std::string(word.pszWord);
    return strList;
}

// A word of the table or the number of one of the codes (the table's own when none are given); false with
// the words and numbers taken.
template <size_t N>
bool ParseCode(const CWord (&words)[N], const std::string& strName, const std::string& strText, int* pnOut,
               std::string* pError, const int* pCodes = nullptr, size_t nCodes = 0)
{
    long long n = 0;
    if (FindWord(words, strText, pnOut))
        return true;
    std::string strNumbers;
    bool bKnown = false;
    auto take = [&](int nCode)
    {
        strNumbers += (strNumbers.empty() ? "" : ", ") + std::to_string(nCode);
        bKnown = bKnown || nCode == n;
    };
    // Has to run before take is called below, because take compares each code with n by reference.
    // The same pass builds the list of numbers for the error message.
    const bool bNumber = ParseWholeNumber(strText, INT_MIN, INT_MAX, &n);
    if (pCodes != nullptr)
        for (size_t i = 0; i < nCodes; ++i)
            take(pCodes[i]);
    else
        for (const CWord& word : words)
            take(word.nValue);
    // Both flags are needed: for a text that is no number n stays 0, and 0 is a code in these
    // tables, so bKnown alone would accept it.
    if (bNumber && bKnown)
    {
        *pnOut = static_cast<int>(n);
        return true;
    }
    *pError = strName + " must be one of " + WordList(words) + " (or " + strNumbers +
              "), what the terminal has words for, not '" + strText + "'";
    return false;
}

// Drops trailing zeros: 1050.0 gives "1050" and 28.55 gives "28.55". It needs no product, unlike
// ProductPriceText.
std::string PriceText(double f)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.10g", f);
    return buffer;
}

// Must name the same fields as the branches of SetOrderField: ReadOrder asks IsOrderField first,
// so a field missing here is refused in a scenario even if SetOrderField handles it.
const char* const kFieldNames[] = {"account",  "product", "product2",   "side",  "side1",  "side2",  "kind",
                                   "tt",       "type",    "price-type", "cond",  "offset", "volume", "slice",
                                   "interval", "price",   "ticks",      "quote", "record", "at"};
} // namespace

bool ParseWholeNumber(const std::string& strText, long long nMin, long long nMax, long long* pnOut)
{
    if (strText.empty() || strText.size() > 30)
        return false;
    char* pEnd = nullptr;
    errno = 0;
    // Base 10 is fixed, so "010" is ten, and "0x10" stops at the x and is refused below.
    const long long n = std::strtoll(strText.c_str(), &pEnd, 10);
    // errno catches a number too large for long long, the end pointer catches "" and "30s", and
    // the blank has its own test because strtoll would skip it. A leading sign is accepted.
    if (errno != 0 || pEnd == strText.c_str() || *pEnd != '\0' || strText[0] == ' ' || n < nMin || n > nMax)
        return false;
    *pnOut = n;
    return true;
}

// Accepts any finite number, zero and negative ones included; a caller that needs a positive price
// tests that itself.
bool ParsePrice(const std::string& strText, double* pfOut)
{
    if (strText.empty() || strText.size() > 30 || strText[0] == ' ')
        return false;
    char* pEnd = nullptr;
    errno = 0;
    const double f = std::strtod(strText.c_str(), &pEnd);
    // strtod also reads "inf" and "nan", which isfinite refuses. Exponents remain valid: "1e3" is
    // 1000.
    if (errno != 0 || pEnd == strText.c_str() || *pEnd != '\0' || !std::isfinite(f))
        return false;
    *pfOut = f;
    return true;
}

bool IsOrderField(const std::string& strName)
{
    for (const char* pszName : kFieldNames)
        if (strName == pszName)
            return true;
    return false;
}

// Checks one value by itself; how fields fit together is tested in PrepareOrder and CheckOrder.
// After false the order is not to be used further, since a price of -5, for example, is stored
// before its sign is tested.
bool SetOrderField(CSimOrder& order, const std::string& strName, const std::string& strValue,
                   std::string* pError)
{
    std::string strError;
    long long n = 0;
    // Reads a whole number into an int field. The cast loses nothing because the ranges passed
    // below lie within int.
    auto whole = [&](long long nMin, long long nMax, int* pnOut)
    {
        if (!ParseWholeNumber(strValue, nMin, nMax, &n))
        {
            strError = strName + " must be a whole number from " + std::to_string(nMin) + " to " +
                       std::to_string(nMax) + ", not '" + strValue + "'";
            return false;
        }
        *pnOut = static_cast<int>(n);
        return true;
    };
    auto price = [&](double* pfOut)
    {
        // ParsePrice lets zero and negative numbers through, so they are refused here.
        if (!ParsePrice(strValue, pfOut) || *pfOut <= 0.0)
        {
            strError = strName + " must be a positive price, not '" + strValue + "'";
            return false;
        }
        return true;
    };
    bool bOk = true;
    if (strName == "account")
        order.strAccount = strValue;
    else if (strName == "product")
    {
        order.strProduct = strValue;
        // Lets PrepareOrder take the current quote as the limit only when the product was named;
        // otherwise the price already in the order stays.
        order.bProductGiven = true;
    }
    else if (strName == "product2")
        order.strProduct2 = strValue;
    else if (strName == "side" || strName == "side1" || strName == "side2")
    {
        // Read into a local first, so that a refused word leaves the side in the order unchanged.
        int nSide = 0;
        bOk = FindWord(kSides, strValue, &nSide);
        if (!bOk)
            strError = strName + " must be buy or sell, not '" + strValue + "'";
        else
            (strName == "side" ? order.eBS : strName == "side1" ? order.eBS1 : order.eBS2) = nSide;
    }
    else if (strName == "kind")
    {
        // A kind has no words, only its number.
        bOk = ParseWholeNumber(strValue, 0, kHighestKind, &n);
        if (bOk)
            order.eType = static_cast<int>(n);
        else
            strError = strName + " must be an order kind the terminal describes, a whole number from 0 to " +
                       std::to_string(kHighestKind) + " (0 stock, 3 and 6 with a second product), not '" +
                       strValue + "'";
    }
    else if (strName == "tt")
        bOk = whole(INT_MIN, INT_MAX, &order.eTT);
    else if (strName == "type")
        bOk = ParseCode(kTypes, strName, strValue, &order.eOT, &strError, kTypeCodes, std::size(kTypeCodes));
    else if (strName == "price-type")
        bOk = ParseCode(kPriceTypes, strName, strValue, &order.ePT, &strError);
    else if (strName == "cond")
    {
        bOk = FindWord(kConds, strValue, &order.eCond);
        if (!bOk)
            strError = strName + " must be one of " + WordList(kConds) + ", not '" + strValue + "'";
    }
    else if (strName == "offset")
        bOk = ParseCode(kOffsets, strName, strValue, &order.eOffset, &strError, kOffsetCodes,
                        std::size(kOffsetCodes));
    else if (strName == "volume")
        bOk = whole(1, INT_MAX, &order.nVolume);
    else if (strName == "slice")
    {
        bOk = whole(1, INT_MAX, &order.nSlice);
        // The range 0 to 0 asks whether the text is exactly zero: "0" gets the extra hint, while
        // "-3" and "abc" get just the range.
        if (!bOk && ParseWholeNumber(strValue, 0, 0, &n))
            strError += " (the rule refuses a slice of 0 units)";
    }
    else if (strName == "interval")
        bOk = whole(0, INT_MAX, &order.nInterval);
    else if (strName == "price")
    {
        // Ticks given as well are refused by PrepareOrder, whichever came first.
        bOk = price(&order.fPrice);
        // PrepareOrder compares this flag with bTicks, as the price value alone cannot tell
        // whether it was given.
        order.bPriceGiven = true;
    }
    else if (strName == "ticks")
    {
        bOk = whole(-1000, 1000, &order.nTicks);
        // Zero ticks is a valid offset, so this flag, not nTicks, says that the order is priced in
        // ticks.
        order.bTicks = true;
    }
    else if (strName == "quote")
    {
        // The quote is optional in the order, while the helper writes to a plain double.
        double f = 0.0;
        bOk = price(&f);
        order.fQuote = f;
    }
    else if (strName == "record")
        order.strRecordText = strValue;
    else if (strName == "at")
    {
        int nAt = 0;
        bOk = whole(0, INT_MAX, &nAt);
        order.nAt = nAt;
    }
    else
    {
        bOk = false;
        strError = "unknown order field '" + strName + "'";
    }
    // The reason is gathered in a local because the caller may pass no pError.
    if (!bOk && pError != nullptr)
        *pError = strError;
    return bOk;
}

const char* SideName(int eBS)
{
    return eBS == 'B' ? "buy" : eBS == 'S' ? "sell" : "unknown";
}

// An unknown code gives "ROD" here, whereas OrderFields writes such a code as a number.
const char* CondName(int eCond)
{
    for (const CWord& word : kConds)
        if (word.nValue == eCond)
            return word.pszWord;
    return "ROD";
}

bool CondOfName(const std::string& strName, int* peCond)
{
    return FindWord(kConds, strName, peCond);
}

// Writes the fields under the names SetOrderField reads. The time is left out, and
// ScenarioEventFields adds it for an order in a timeline.
nlohmann::json OrderFields(const CSimOrder& order)
{
    nlohmann::json fields = nlohmann::json::object();
    fields["account"] = order.strAccount;
    fields["product"] = order.strProduct;
    // An empty second product is left out, so orders on one product do not show the field.
    if (!order.strProduct2.empty())
        fields["product2"] = order.strProduct2;
    fields["side"] = WordOf(kSides, order.eBS);
    fields["side1"] = WordOf(kSides, order.eBS1);
    fields["side2"] = WordOf(kSides, order.eBS2);
    fields["kind"] = order.eType;
    fields["tt"] = order.eTT;
    fields["type"] = WordOf(kTypes, order.eOT);
    fields["price-type"] = WordOf(kPriceTypes, order.ePT);
    fields["cond"] = WordOf(kConds, order.eCond);
    fields["offset"] = WordOf(kOffsets, order.eOffset);
    fields["volume"] = order.nVolume;
    fields["slice"] = order.nSlice;
    fields["interval"] = order.nInterval;
    // Just one of the two is written: reading both back would set both flags, and PrepareOrder
    // refuses such an order.
    if (order.bTicks)
        fields["ticks"] = order.nTicks;
    else
        fields["price"] = order.fPrice;
    if (order.fQuote)
        fields["quote"] = *order.fQuote;
    fields["record"] = order.strRecordText;
    return fields;
}

// The same fields as plain text. PrepareOrder uses it to show the value of the field that
// CheckOrder refused.
std::map<std::string, std::string> DescribeOrder(const CSimOrder& order)
{
    std::map<std::string, std::string> texts;
    const nlohmann::json fields = OrderFields(order);
    // Texts are taken without the quotation marks dump() would add, and prices go through
    // PriceText to keep them short.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        texts[it.key()] = it->is_string()         ? it->get<std::string>()
                          : it->is_number_float() ? PriceText(it->get<double>())
                                                  : it->dump();
    return texts;
}

std::string ProductPriceText(const std::string& strProduct, double fPrice)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
    // Four decimals serve for an unknown product or one whose nDP lies outside 0 to 9.
    const int nDecimals = pSymbol != nullptr && pSymbol->nDP >= 0 && pSymbol->nDP <= 9 ? pSymbol->nDP : 4;
    char buffer[64];
    // Written as a negation so that NaN takes this way too. Below 1e15 the text has at most a
    // sign, 15 digits, a point and 9 decimals, well within the buffer.
    if (!(std::fabs(fPrice) < 1e15))
        return PriceText(fPrice);
    std::snprintf(buffer, sizeof(buffer), "%.*f", nDecimals, fPrice);
    return buffer;
}

// nRaw / 10^nDecimals written exactly, from the integer: the C run-times round "%.*f" of the nearest
// double differently.
std::string ScaledIntegerText(long long nRaw, int nDecimals)
{
    // nRaw must not be negative, as the remainder would then bring its own minus sign into the
    // fraction.
    long long nScale = 1;
    for (int i = 0; i < nDecimals; ++i)
        nScale *= 10;
    std::string strText = std::to_string(nRaw / nScale);
    if (nDecimals > 0)
    {
        std::string strFraction = std::to_string(nRaw % nScale);
        // The padding keeps leading zeros of the fraction: 105005 with 2 decimals has remainder 5,
        // which becomes "05" and gives "1050.05".
        strText += "." + std::string(static_cast<size_t>(nDecimals) - strFraction.size(), '0') + strFraction;
    }
    return strText;
}

// Tests the sign, the upper limit, the decimals and the tick grid in that order. The reason begins
// with a verb, so callers can put the field and its value in front.
bool CheckProductPrice(const std::string& strProduct, double fPrice, std::string* pWhy)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
    CTickGrid grid;
    if (pSymbol == nullptr || pSymbol->nDP < 0 || pSymbol->nDP > 9 ||
        !FindTickGrid(strProduct.c_str(), &grid))
        return true; // an unknown product is refused on its own
    const double fScale = kPowersOfTen[pSymbol->nDP];
    // A quote carries its price as an int scaled by the decimals: with 2 of them the limit is
    // 21474836.47.
    const double fHighest = INT_MAX / fScale;
    // The negated comparison also refuses NaN.
    if (!(fPrice > 0.0))
    {
        *pWhy = "is not a positive price";
        return false;
    }
    if (fPrice > fHighest)
    {
        *pWhy = "is above the highest price of " + strProduct + " that a quote carries, " +
                ScaledIntegerText(INT_MAX, pSymbol->nDP);
        return false;
    }
    // Prices such as 28.55 have no exact double, so equality allows a relative error of 1e-9,
    // about 0.000001 at 1050, and an absolute 1e-9 below 1.
    auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); };
    // A price on the grid comes back to itself after a step away and a step back. Both orders are
    // tried, so that a price from which just one of them returns still counts.
    auto onGrid = [&](double f)
    {
        return same(StepTickPrice(grid, true, StepTickPrice(grid, false, f)), f) ||
               same(StepTickPrice(grid, false, StepTickPrice(grid, true, f)), f);
    };
    // With 2 decimals 28.555 scales to 2855.5, half a unit from a whole number, and so has too
    // many decimals; 28.55 scales to 2855 within the tolerance.
    const double fScaled = fPrice * fScale;
    const bool bPrecise = same(fScaled, std::round(fScaled));
    if (bPrecise && onGrid(fPrice))
        return true;
    // The neighbours on the product's decimals first, then on its tick grid.
    double fBelow = bPrecise ? fPrice : std::floor(fScaled) / fScale;
    // For 28.555 with 2 decimals the candidates start at 28.55 and 28.56. A price that is precise
    // but off the grid starts both candidates at itself.
    double fAbove = bPrecise ? fPrice : std::ceil(fScaled) / fScale;
    // Stepped when the candidate is off the grid or is still the refused price itself; one already
    // on the grid is kept, as a step would pass over it.
    if (!onGrid(fBelow) || same(fBelow, fPrice))
        fBelow = StepTickPrice(grid, false, fBelow);
    if (!onGrid(fAbove) || same(fAbove, fPrice))
        fAbove = StepTickPrice(grid, true, fAbove);
    std::string strNearest;
    // A candidate that did not end up below the price is not offered; the upper one is tested
    // likewise. If neither remains, the advice is left out.
    if (fBelow < fPrice)
        strNearest = ProductPriceText(strProduct, fBelow);
    if (fAbove > fPrice)
        strNearest += (strNearest.empty() ? "" : " and ") + ProductPriceText(strProduct, fAbove);
    const std::string strAdvice =
        strNearest.empty() ? std::string() : "; the nearest valid prices are " + strNearest;
    if (!bPrecise)
        *pWhy =
            "has more decimals than the " + std::to_string(pSymbol->nDP) + " of " + strProduct + strAdvice;
    else
        *pWhy = "is not on the tick grid of " + strProduct + strAdvice;
    return false;
}

// The last resort for a current quote. A product in the table still gets none when the market does
// not hold it, and one outside the table gets none at all.
std::optional<double> OpeningQuote(const std::string& strProduct)
{
    struct CQuote
    {
        const char* pszProduct;
        double fPrice;
    };
    static const CQuote kOpening[] = {{"2330.TW", 1050.0}, {"2317.TW", 150.5}, {"2454.TW", 1205.0},
                                      {"2603.TW", 180.5},  {"2884.TW", 28.55}, {"0050.TW", 185.5},
                                      {"6488.TWO", 420.5}, {"TXF.TF", 20000.0}};
    for (const CQuote& quote : kOpening)
        if (strProduct == quote.pszProduct && CMarketStore::Get().FindSymbol(strProduct) != nullptr)
            return quote.fPrice;
    return std::nullopt;
}

// The units left after whole lots: 2500 units at a lot of 1000 leave 500. An unknown product or a
// lot of 1 or less gives 0.
int UnitsBelowLot(const CSimOrder& order)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
    if (pSymbol == nullptr || pSymbol->nLot <= 1)
        return 0;
    return order.nVolume % pSymbol->nLot;
}

// Stops at the first problem and names the field, so the order of the tests decides what the user
// sees. The product comes first because the later tests read its symbol. bQuoted says whether
// CurrentQuoteOf found a price.
bool CheckOrder(const CSimOrder& order, bool bQuoted, COrderProblem* pProblem)
{
    const CMarketStore& store = CMarketStore::Get();
    auto fail = [&](const char* pszField, const std::string& strWhy)
    {
        pProblem->strField = pszField;
        pProblem->strWhy = strWhy;
        return false;
    };
    auto unknown = [&](const char* pszField, const std::string& strProduct)
    {
        std::string strKnown;
        for (const MdSymbol& symbol : store.Symbols())
            strKnown += (strKnown.empty() ? "" : ", ") + symbol.Key();
        return fail(pszField,
                    "names an unknown product '" + strProduct + "'; give one the market has: " + strKnown);
    };
    // A kind-6 order watches the trigger symbol that the host's services choose; its first product is
    // still the one its slices trade.
    if (store.FindSymbol(order.strProduct) == nullptr)
        return unknown("product", order.strProduct);
    // Both kinds need a second product, but only that of kind 3 must be one of the market's.
    if (order.eType == 3 || order.eType == 6)
    {
        if (order.strProduct2.empty())
        {
            // PrepareOrder turns this into the ending ": give product2"; the other problems leave
            // it unset.
            pProblem->strGive = "product2";
            return fail("kind", "needs a second product");
        }
        if (order.eType == 3 && store.FindSymbol(order.strProduct2) == nullptr)
            return unknown("product2", order.strProduct2);
    }
    // Not null, as an unknown product has returned above.
    const MdSymbol* pSymbol = store.FindSymbol(order.strProduct);
    // max treats a lot of 0 or less as 1, so at least one unit is asked for.
    if (order.nVolume < std::max(1, pSymbol->nLot))
        return fail("volume", "is below one lot of " + order.strProduct + ", which has " +
                                  std::to_string(std::max(1, pSymbol->nLot)) +
                                  " units: no slice could carry it; give at least " +
                                  std::to_string(std::max(1, pSymbol->nLot)));
    if (order.nSlice <= 0)
        return fail("slice", "must be at least 1 unit (the rule refuses a slice of 0 units)");
    if (order.nInterval < 0)
        return fail("interval", "must not be negative");
    // PrepareOrder relies on this test: it later reads the quote of such an order without asking
    // again whether there is one.
    if (order.ePT != 0 && !order.bTicks && !bQuoted)
        return fail("price-type", "prices the order at the current quote of " + order.strProduct +
                                      ", which the simulator's market does not have: give it a quote");
    // The quote first: a limit taken from it is the quote's fault.
    std::string strWhy;
    // The quote of a kind-6 order belongs to its trigger symbol, so the ticks of its first product
    // do not apply to it.
    if (order.fQuote && order.eType != 6 && !CheckProductPrice(order.strProduct, *order.fQuote, &strWhy))
        return fail("quote", strWhy);
    // Only a limit order has its price tested; with ticks or another price type fPrice is not the
    // user's limit.
    if (!order.bTicks && order.ePT == 0 && !CheckProductPrice(order.strProduct, order.fPrice, &strWhy))
        return fail("price", strWhy);
    return true;
}

// Gives the products whose quotes the order waits for. The list is never empty, so PrepareOrder
// can name front() in its message.
std::vector<std::string> WatchedProducts(const CSimOrder& order)
{
    if (order.eType == 6)
        return {order.strProduct2}; // the trigger symbol the host's services give
    if (order.eType == 3)
        return {order.strProduct, order.strProduct2};
    return {order.strProduct};
}

// The market's latest quote wins over the order's own, and the opening quote comes last.
std::optional<double> CurrentQuoteOf(const CSimOrder& order, const COrderMarket& market)
{
    const auto it = market.latest.find(order.strProduct);
    if (it != market.latest.end())
        return it->second;
    // The own quote of kind 6 prices the trigger symbol and says nothing about strProduct, so it
    // is passed over.
    if (order.fQuote && order.eType != 6)
        return order.fQuote;
    return OpeningQuote(order.strProduct);
}

// The steps depend on their order: a missing limit is filled in before CheckOrder, so that it is
// tested like a written one, and the market's price is set only after CheckOrder has made sure of
// a quote. On failure the order may already be changed.
bool PrepareOrder(CSimOrder* pOrder, const std::string& strWhere, const COrderMarket& market,
                  std::vector<std::string>* pWarnings, std::string* pError)
{
    CSimOrder& order = *pOrder;
    // A field as the order's source writes it, and a line about it with its value.
    auto name = [&](const std::string& strField) { return strWhere.empty() ? "--" + strField : strField; };
    // An order from the command line reads "--price 1050.3", one from a file "FILE: order 2: price
    // 1050.3".
    auto field = [&](const std::string& strField, const std::string& strValue)
    { return (strWhere.empty() ? std::string() : strWhere + ": ") + name(strField) + " " + strValue; };
    auto fail = [&](const std::string& strLine)
    {
        *pError = strLine;
        return false;
    };
    if (order.bTicks && order.bPriceGiven)
        return fail(field("ticks", std::to_string(order.nTicks)) + " and " + name("price") + " " +
                    PriceText(order.fPrice) +
                    " exclude each other: an order is priced at a limit or so many ticks from the current "
                    "price; give one of them");
    std::vector<std::string> warnings;
    // An unknown product skips the default price, so that CheckOrder can report the product itself
    // and not a missing quote.
    const bool bKnown = CMarketStore::Get().FindSymbol(order.strProduct) != nullptr;
    const std::optional<double> fQuote = CurrentQuoteOf(order, market);
    if (bKnown && order.ePT == 0 && !order.bTicks && order.bProductGiven && !order.bPriceGiven)
    {
        if (!fQuote)
            return fail(field("product", order.strProduct) +
                        " has no current quote in the simulator's market: give " + name("price") + " or " +
                        name("quote"));
        order.fPrice = *fQuote;
        warnings.push_back(field("product", order.strProduct) + " without " + name("price") +
                           ": the limit is its current quote " + ProductPriceText(order.strProduct, *fQuote));
    }
    COrderProblem problem;
    if (!CheckOrder(order, fQuote.has_value(), &problem))
    {
        // The refused value is looked up by field name, giving for example "--kind 3 needs a
        // second product: give --product2". A field absent from the map shows no value.
        const std::map<std::string, std::string> fields = DescribeOrder(order);
        const auto itValue = fields.find(problem.strField);
        return fail(field(problem.strField, itValue != fields.end() ? itValue->second : std::string()) + " " +
                    problem.strWhy + (problem.strGive.empty() ? "" : ": give " + name(problem.strGive)));
    }
    // Ticks count from a quote that arrives, so an opening quote does not suffice here. For an
    // order watching two products, one that is quoted is enough.
    if (order.bTicks && !order.fQuote)
    {
        const std::vector<std::string> watched = WatchedProducts(order);
        if (std::none_of(watched.begin(), watched.end(),
                         [&](const std::string& strProduct) { return market.quoted.count(strProduct) != 0; }))
            return fail(field("ticks", std::to_string(order.nTicks)) +
                        " prices each slice from the current price of " + watched.front() +
                        ", which no quote gives: give " + name("quote") + " or a quote of " +
                        watched.front() + " in a scenario");
    }
    // *fQuote holds a value here, since CheckOrder refused this combination without one.
    if (order.ePT != 0 && !order.bTicks)
    {
        // Priced by the market: the quote is its price, and the task's first quote on subscribing.
        order.fPrice = *fQuote;
        // For kind 6 the order's quote is that of the trigger symbol and must not be replaced by
        // the price of the first product.
        if (order.eType != 6)
            order.fQuote = *fQuote;
    }
    // A warning only: 2500 units at a lot of 1000 go ahead, and the text says that 500 units are
    // not sent.
    if (const int nBelow = UnitsBelowLot(order))
        warnings.push_back(field("volume", std::to_string(order.nVolume)) + ": " + std::to_string(nBelow) +
                           (nBelow == 1 ? " unit" : " units") + " below one lot of " +
                           std::to_string(CMarketStore::Get().FindSymbol(order.strProduct)->nLot) +
                           " are not sent");
    // Appended at the end, so a refused order adds no warnings to the caller's list.
    pWarnings->insert(pWarnings->end(), warnings.begin(), warnings.end());
    return true;
}

// Copies without checking, so the order should have passed PrepareOrder. A symbol that is not
// found leaves its name empty.
void FillOrderRecord(const CSimOrder& order, CTerminalOrderRecord* pRecord)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
    const MdSymbol* pSymbol2 = CMarketStore::Get().FindSymbol(order.strProduct2);
    // Order texts are UTF-8 here and are converted to code page 950 for the record; the product
    // names below are passed on as the market stores them.
    auto text = [](const std::string& strUtf8) { return CString(FwUtf8ToCp950(strUtf8).c_str()); };
    auto name = [](const MdSymbol* p)
    { return p != nullptr ? CString(p->strName.data(), static_cast<int>(p->strName.size())) : CString(); };
    pRecord->m_eType = order.eType;
    pRecord->m_eTT = order.eTT;
    pRecord->m_eBS = order.eBS;
    pRecord->m_eBS1 = order.eBS1;
    pRecord->m_eBS2 = order.eBS2;
    pRecord->m_eOT = order.eOT;
    pRecord->m_ePT = order.ePT;
    // 1 marks pricing by ticks. It goes with m_fPrice and m_nSpread below, of which the one not in
    // use is set to zero.
    pRecord->m_eWPT = order.bTicks ? 1 : 0;
    pRecord->m_eOffset = order.eOffset;
    pRecord->m_eCond = order.eCond;
    // The one account text fills three fields of the record and, with "KEY-" in front, a fourth.
    pRecord->m_strAccSSID = text(order.strAccount);
    pRecord->m_strTradeID = text(order.strAccount);
    pRecord->m_strAccUI = text(order.strAccount);
    pRecord->m_strTradeKEY = text("KEY-" + order.strAccount);
    pRecord->m_strProdID = text(order.strProduct);
    pRecord->m_strProdName = name(pSymbol);
    pRecord->m_strProdID2 = text(order.strProduct2);
    pRecord->m_strProdName2 = name(pSymbol2);
    pRecord->m_nVol = order.nVolume;
    pRecord->m_nVolDivide = order.nSlice;
    pRecord->m_nInterval = order.nInterval;
    pRecord->m_fPrice = order.bTicks ? 0.0 : order.fPrice;
    pRecord->m_nSpread = order.bTicks ? order.nTicks : 0;
    pRecord->m_strRecordText = text(order.strRecordText);
}
