#include "SimOrder.h"

#include "MarketStore.h"

#include "fw/CodePage.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct CWord
{
    const char* pszWord;
    int nValue;
};

const CWord kSides[] = {{"buy", 'B'}, {"sell", 'S'}, {"B", 'B'}, {"S", 'S'}};
const CWord kTypes[] = {{"cash", 0}, {"margin", 1}, {"short", 2}, {"daytrade", 9}, {"sell-first", 16}};
const CWord kPriceTypes[] = {{"limit", 0},  {"limit-up", 1}, {"limit-down", 2}, {"close", 3},
                             {"market", 4}, {"ioc", 5},      {"range", 24}};
const CWord kConds[] = {{"ROD", 'R'}, {"IOC", 'I'}, {"FOK", 'F'}};
const CWord kOffsets[] = {{"open", 0}, {"close", 1}, {"auto", 2}, {"daytrade", 3}, {"none", 5}};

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

// A code without a word prints as its number; type 3 gives 3, which ParseCode accepts back.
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

// A word of the table or a whole number in int32.
template <size_t N>
bool ParseCode(const CWord (&words)[N], const std::string& strName, const std::string& strText, int* pnOut,
               std::string* pError)
{
    long long n = 0;
    if (FindWord(words, strText, pnOut))
        return true;
    if (ParseWholeNumber(strText, INT_MIN, INT_MAX, &n))
    {
        *pnOut = static_cast<int>(n);
        return true;
    }
    *pError = strName + " must be one of " + WordList(words) + " or a number, not '" + strText + "'";
    return false;
}

std::string PriceText(double f)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.10g", f);
    return buffer;
}

// Must name the same fields as the branches of SetOrderField: a name missing here is unknown to
// IsOrderField, and one without a branch there is refused as an unknown field.
const char* const kFieldNames[] = {"account",  "product", "product2",   "side",  "side1",  "side2",  "kind",
                                   "tt",       "type",    "price-type", "cond",  "offset", "volume", "slice",
                                   "interval", "price",   "ticks",      "quote", "record", "at"};
} // namespace

// Takes the whole text or nothing, in decimal with an optional sign, and writes *pnOut only on
// success.
bool ParseWholeNumber(const std::string& strText, long long nMin, long long nMax, long long* pnOut)
{
    if (strText.empty() || strText.size() > 30)
        return false;
    char* pEnd = nullptr;
    // strtoll reports overflow through errno and does not clear it, so an old value would refuse a
    // good number.
    errno = 0;
    const long long n = std::strtoll(strText.c_str(), &pEnd, 10);
    if (errno != 0 || pEnd == strText.c_str() || *pEnd != '\0' || strText[0] == ' ' || n < nMin || n > nMax)
        return false;
    *pnOut = n;
    return true;
}

// strtod also reads exponents, so 1e3 is 1000, as well as inf and nan, which isfinite refuses.
// Zero and negative numbers pass; SetOrderField judges the sign.
bool ParsePrice(const std::string& strText, double* pfOut)
{
    if (strText.empty() || strText.size() > 30 || strText[0] == ' ')
        return false;
    char* pEnd = nullptr;
    errno = 0;
    const double f = std::strtod(strText.c_str(), &pEnd);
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

bool SetOrderField(CSimOrder& order, const std::string& strName, const std::string& strValue,
                   std::string* pError)
{
    std::string strError;
    long long n = 0;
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
        order.strProduct = strValue;
    else if (strName == "product2")
        order.strProduct2 = strValue;
    else if (strName == "side" || strName == "side1" || strName == "side2")
    {
        int nSide = 0;
        bOk = FindWord(kSides, strValue, &nSide);
        if (!bOk)
            strError = strName + " must be buy or sell, not '" + strValue + "'";
        else
            (strName == "side" ? order.eBS : strName == "side1" ? order.eBS1 : order.eBS2) = nSide;
    }
    else if (strName == "kind")
        bOk = whole(INT_MIN, INT_MAX, &order.eType);
    else if (strName == "tt")
        bOk = whole(INT_MIN, INT_MAX, &order.eTT);
    else if (strName == "type")
        bOk = ParseCode(kTypes, strName, strValue, &order.eOT, &strError);
    else if (strName == "price-type")
        bOk = ParseCode(kPriceTypes, strName, strValue, &order.ePT, &strError);
    else if (strName == "cond")
        bOk = ParseCode(kConds, strName, strValue, &order.eCond, &strError);
    else if (strName == "offset")
        bOk = ParseCode(kOffsets, strName, strValue, &order.eOffset, &strError);
    else if (strName == "volume")
        bOk = whole(1, INT_MAX, &order.nVolume);
    else if (strName == "slice")
        bOk = whole(0, INT_MAX, &order.nSlice);
    else if (strName == "interval")
        bOk = whole(0, INT_MAX, &order.nInterval);
    else if (strName == "price")
    {
        bOk = price(&order.fPrice);
        order.bTicks = false;
    }
    else if (strName == "ticks")
    {
        bOk = whole(-1000, 1000, &order.nTicks);
        order.bTicks = true;
    }
    else if (strName == "quote")
    {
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
    if (!bOk && pError != nullptr)
        *pError = strError;
    return bOk;
}

std::map<std::string, std::string> DescribeOrder(const CSimOrder& order)
{
    std::map<std::string, std::string> fields;
    fields["account"] = order.strAccount;
    fields["product"] = order.strProduct;
    if (!order.strProduct2.empty())
        fields["product2"] = order.strProduct2;
    fields["side"] = WordOf(kSides, order.eBS);
    fields["side1"] = WordOf(kSides, order.eBS1);
    fields["side2"] = WordOf(kSides, order.eBS2);
    fields["kind"] = std::to_string(order.eType);
    fields["tt"] = std::to_string(order.eTT);
    fields["type"] = WordOf(kTypes, order.eOT);
    fields["price-type"] = WordOf(kPriceTypes, order.ePT);
    fields["cond"] = WordOf(kConds, order.eCond);
    fields["offset"] = WordOf(kOffsets, order.eOffset);
    fields["volume"] = std::to_string(order.nVolume);
    fields["slice"] = std::to_string(order.nSlice);
    fields["interval"] = std::to_string(order.nInterval);
    if (order.bTicks)
        fields["ticks"] = std::to_string(order.nTicks);
    else
        fields["price"] = PriceText(order.fPrice);
    if (order.fQuote)
        fields["quote"] = PriceText(*order.fQuote);
    fields["record"] = order.strRecordText;
    return fields;
}

bool CheckOrder(const CSimOrder& order, std::string* pError)
{
    const CMarketStore& store = CMarketStore::Get();
    auto unknown = [&](const std::string& strProduct)
    {
        std::string strKnown;
        for (const MdSymbol& symbol : store.Symbols())
            strKnown += (strKnown.empty() ? "" : ", ") + symbol.Key();
        *pError = "unknown product '" + strProduct + "' (the market has " + strKnown + ")";
        return false;
    };
    // A kind-6 order watches the trigger symbol that the host's services choose; its first product is
    // still the one its slices trade.
    if (store.FindSymbol(order.strProduct) == nullptr)
        return unknown(order.strProduct);
    if (order.eType == 3 || order.eType == 6)
    {
        if (order.strProduct2.empty())
        {
            *pError =
                "an order of kind " + std::to_string(order.eType) + " needs a second product (product2)";
            return false;
        }
        if (order.eType == 3 && store.FindSymbol(order.strProduct2) == nullptr)
            return unknown(order.strProduct2);
    }
    if (order.nVolume <= 0)
    {
        *pError = "the volume must be at least 1";
        return false;
    }
    if (order.nSlice < 0 || order.nInterval < 0)
    {
        *pError = "the slice and the interval must not be negative";
        return false;
    }
    if (!order.bTicks && order.ePT == 0 && !(order.fPrice > 0.0))
    {
        *pError = "a limit order needs a positive price";
        return false;
    }
    return true;
}

void FillOrderRecord(const CSimOrder& order, CTerminalOrderRecord* pRecord)
{
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
    // May be null, as for an order without a second product; the name then stays empty.
    const MdSymbol* pSymbol2 = CMarketStore::Get().FindSymbol(order.strProduct2);
    // The order holds UTF-8 and the record CP950, so the order's texts pass through this
    // conversion; product names are copied by length as the store holds them.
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
    // m_eWPT, m_fPrice and m_nSpread go together: 3 ticks give 1, 0.0 and 3, a price of 1050 gives
    // 0, 1050 and 0. The unused one is zeroed so that no leftover value reaches the record.
    pRecord->m_eWPT = order.bTicks ? 1 : 0;
    pRecord->m_eOffset = order.eOffset;
    pRecord->m_eCond = order.eCond;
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
