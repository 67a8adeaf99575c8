// Fuzzer: a quote record, with a symbol directory entry and a spread table made from the input (over the
// default market data), into CheckTask of a watching task (an order of two slices); the slices it makes are
// compared with the reference model, as the input chooses handed out to the end (CheckSendOrder) and
// listed in the stored string, and the task released. Where the input's numbers are in the range the price
// arithmetic is defined for, the reference price must be the one the tick table gives; everywhere the
// slices must be finite and the task must follow the reference model of the order.
//
// Input, front to back (missing bytes read as 0):
//   1 byte   flags: 1 the quote names the symbol made below; 2 slices priced from the quote (else the
//            order's own price); 4 the spread table is filed under the symbol's spread type; 8 the slices
//            are handed out and the task's row (its stored string) read before the task is released
//            (else the slices are only compared with the model's)
//   2 bytes  exchange number (little-endian), 8 bytes exchange code (up to a zero byte)
//   16 bytes symbol code (up to a zero byte)
//   4 + 4 + 4 bytes symbol type, decimal places, spread type
//   2 bytes  key of the spread table (unless flag 4), 200 bytes the table as the library lays it out
//   53 bytes the quote record
//   1 byte   ticks from the quote's price (signed, slices priced from the quote)
#include "FuzzSupport.h"
#include "MarketStore.h"
#include "host/MarketData.h"
#include "support/TaskHarness.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
bool IsWhite(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

std::string Trimmed(const std::string& s)
{
    size_t nBegin = 0, nEnd = s.size();
    while (nBegin < nEnd && IsWhite(s[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsWhite(s[nEnd - 1]))
        --nEnd;
    return s.substr(nBegin, nEnd - nBegin);
}

long long PowerOfTen(int n)
{
    long long v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// The reference price the quote gives, worked out on the store's data; false when the numbers are outside
// the range where the tick arithmetic is defined (scales more than 9 places apart). *pbSymbolKnown: whether
// the directory knows the quote's symbol.
bool ExpectedReferencePrice(const QuoteRecord& quote, double* pfPrice, bool* pbSymbolKnown)
{
    CMarketStore& store = CMarketStore::Get();
    *pfPrice = 0.0;
    *pbSymbolKnown = false;
    const std::string* pExchange = store.FindExchange(quote.m_nExchange);
    size_t nLength = 0;
    while (nLength < sizeof(quote.m_szSymbol) && quote.m_szSymbol[nLength] != '\0')
        ++nLength;
    const std::string strCode = Trimmed(std::string(quote.m_szSymbol, nLength));
    if (pExchange == nullptr || pExchange->empty() || strCode.empty())
        return true; // no key: "--", read as 0
    const MdSymbol* pSymbol = store.FindSymbol(strCode + "." + *pExchange);
    if (pSymbol == nullptr)
        return true;
    *pbSymbolKnown = true;
    const int nDP = pSymbol->nDP;
    const long long nRaw = quote.m_nPrice;
    int nDecimals = 0;
    long long nTick = 1;
    int nShift = 0;
    if (pSymbol->nSymbType != 0)
    {
        const SpreadInfo* pInfo = pSymbol->nSpreadType != 0
                                      ? store.FindSpread(static_cast<std::int16_t>(pSymbol->nSpreadType))
                                      : nullptr;
        if (pInfo != nullptr)
        {
            const long long nN = static_cast<long long>(nDP) - pInfo->m_nDecimals;
            if (nN > 9 || nN < -9)
                return false;
            nShift = static_cast<int>(nN);
            const long long nUp = nShift > 0 ? PowerOfTen(nShift) : 1;
            const long long nDown = nShift < 0 ? PowerOfTen(-nShift) : 1;
            if (pInfo->m_nFixedTick != 0)
                nTick = pInfo->m_nFixedTick;
            else
            {
                nTick = 1;
                for (int k = 0; k < 16; ++k)
                {
                    const SpreadBand& band = pInfo->m_aBands[k];
                    if (band.m_nUpper == 2147483647)
                    {
                        nTick = band.m_nTick;
                        break;
                    }
                    if (band.m_nLower * nUp <= nRaw * nDown && nRaw * nDown < band.m_nUpper * nUp)
                    {
                        nTick = band.m_nTick;
                        break;
                    }
                }
            }
        }
        int nZeros = 0;
        for (long long t = nTick < 0 ? -nTick : nTick; t != 0 && t % 10 == 0; t /= 10)
            ++nZeros;
        const long long nPlaces = static_cast<long long>(nDP) - nShift - nZeros;
        if (nPlaces > 1000 || nPlaces < -1000)
            return false;
        nDecimals = nPlaces < 0 ? 0 : static_cast<int>(nPlaces);
    }
    double fValue = static_cast<double>(nRaw);
    if (nDP >= 1 && nDP <= 9)
        fValue = static_cast<double>(nRaw) / static_cast<double>(PowerOfTen(nDP));
    char szText[64];
    std::snprintf(szText, sizeof(szText), "%.*f", nDecimals < 4 ? nDecimals : 4, fValue);
    *pfPrice = std::strtod(szText, nullptr);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFuzzWorld::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    CFuzzWorld& world = CFuzzWorld::Get();
    CFuzzInput input(pData, nSize);
    const std::uint8_t nFlags = input.Byte();
    const std::int16_t nExchange = input.Int16();
    const std::string strExchange = input.Text(8);
    MdSymbol symbol;
    symbol.strCode = input.Text(16);
    symbol.strExchange = strExchange;
    symbol.nSymbType = input.Int32();
    symbol.nDP = input.Int32();
    symbol.nSpreadType = input.Int32();
    std::int16_t nTableKey = input.Int16();
    if (nFlags & 4)
        nTableKey = static_cast<std::int16_t>(symbol.nSpreadType);
    SpreadInfo table;
    input.Bytes(&table, sizeof(table));
    // The quote record on its own in the heap, so that a read past its end is caught.
    std::unique_ptr<QuoteRecord> pQuote(new QuoteRecord);
    input.Bytes(pQuote.get(), sizeof(QuoteRecord));
    const int nTicks = static_cast<std::int8_t>(input.Byte());

    CMarketStore& store = CMarketStore::Get();
    store.AddExchange(nExchange, strExchange);
    store.AddSymbol(symbol);
    store.AddSpread(nTableKey, table);
    if (nFlags & 1)
    {
        pQuote->m_nExchange = nExchange;
        std::memset(pQuote->m_szSymbol, 0, sizeof(pQuote->m_szSymbol));
        std::memcpy(pQuote->m_szSymbol, symbol.strCode.data(), symbol.strCode.size());
    }

    HarnessOrder order;
    order.strProdID = "2317.TW"; // a symbol of the default market: the task always gets its handle
    order.nDivide = 5000;        // two slices, each priced from the quote on its own
    if (nFlags & 2)
    {
        order.eWPT = 1;
        order.nSpread = nTicks;
    }
    {
        CTaskHarness harness(world.Clock(), world.Host(), world.Rule(), world.Records(),
                             &world.HarnessRoom());
        auto check = [&](bool bOk)
        {
            if (!bOk)
                FuzzFail(harness.Failure() + "\ncalls:\n" + harness.Journal());
        };
        check(harness.Make(order));
        double fRef = 0.0;
        bool bSymbolKnown = false;
        const bool bKnown = ExpectedReferencePrice(*pQuote, &fRef, &bSymbolKnown);
        check(harness.Quote(*pQuote, bKnown ? &fRef : nullptr, bSymbolKnown));
        if (nFlags & 8)
        {
            check(harness.SendAll(8));
            check(harness.Display());
        }
        check(harness.Finish());
    }
    world.Finish();
    return 0;
}
