// The price watch: the first quote that reaches a watching task has the order cut into slices, priced
// from the quote's current price.
#include "task/PriceWatch.h"

#include "fw/Guid.h"
#include "host/HostCall.h"
#include "host/MarketLibraries.h"
#include "res/PluginModule.h"
#include "task/TaskCheckPrice.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The price text of a quote whose symbol the directory does not know.
const char kUnknownSymbolPrice[] = "--";

// Byte offsets of the quote record's fields; the record is packed and read byte by byte.
constexpr std::size_t kQuoteExchange = 2;
constexpr std::size_t kQuoteSymbol = 4;
constexpr std::size_t kQuoteSymbolEnd = 49; // the price starts here; the symbol code never runs into it
constexpr std::size_t kQuotePrice = 49;
static_assert(offsetof(QuoteRecord, m_nExchange) == kQuoteExchange);
static_assert(offsetof(QuoteRecord, m_szSymbol) == kQuoteSymbol);
static_assert(offsetof(QuoteRecord, m_nPrice) == kQuotePrice);

const unsigned char* QuoteBytes(const QuoteRecord* pQuote)
{
    return reinterpret_cast<const unsigned char*>(pQuote);
}

std::int16_t ReadQuoteExchange(const QuoteRecord* pQuote)
{
    const unsigned char* p = QuoteBytes(pQuote) + kQuoteExchange;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t ReadQuotePrice(const QuoteRecord* pQuote)
{
    const unsigned char* p = QuoteBytes(pQuote) + kQuotePrice;
    const std::uint32_t nBits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) |
                                (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(nBits);
}

// The symbol code, up to its NUL byte or the end of its field, without the blanks around it (as
// CString::Trim takes them off), where it lies in the quote.
CString::CPiece ReadQuoteSymbol(const QuoteRecord* pQuote)
{
    const char* pFirst = reinterpret_cast<const char*>(QuoteBytes(pQuote) + kQuoteSymbol);
    const std::size_t nField = kQuoteSymbolEnd - kQuoteSymbol;
    const void* pNul = std::memchr(pFirst, '\0', nField);
    int nLength = static_cast<int>(
        pNul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pNul) - pFirst) : nField);
    const auto isBlank = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    while (nLength > 0 && isBlank(pFirst[nLength - 1]))
        --nLength;
    while (nLength > 0 && isBlank(*pFirst))
    {
        ++pFirst;
        --nLength;
    }
    return CString::CPiece(pFirst, nLength);
}

// What the directory says of the symbol of the quote's key; false when it does not know the key.
bool FindQuoteSymbol(const QuoteRecord* pQuote, CMarketSymbol* pSymbol, const CMarketLog& log)
{
    return MarketFindSymbol(MakeSymbolKey(pQuote, log), pSymbol, log);
}

// Sign of a × 10^k − b, exact for every 32-bit a and b and every k ≥ 0: from k = 10 on, a nonzero a
// makes |a × 10^k| ≥ 10^10 > |b|, so the power never needs computing there.
int CompareScaled(std::int64_t a, std::int64_t k, std::int64_t b)
{
    if (k >= 10)
    {
        if (a != 0)
            return a > 0 ? 1 : -1;
        return b < 0 ? 1 : (b > 0 ? -1 : 0);
    }
    std::int64_t nScaled = a;
    for (std::int64_t i = 0; i < k; ++i)
        nScaled *= 10;
    return nScaled < b ? -1 : (nScaled > b ? 1 : 0);
}

// Sign of bound × up − price × down, where up = 10^n for n > 0 and down = 10^−n for n < 0.
int CompareBound(std::int32_t nBound, std::int32_t nPrice, std::int64_t n)
{
    if (n >= 0)
        return CompareScaled(nBound, n, nPrice);
    return -CompareScaled(nPrice, -n, nBound);
}

// The tick of the table for the price, the table scaled by 10^n against the price.
int FindTick(const SpreadInfo& info, std::int32_t nRawPrice, std::int64_t n)
{
    if (info.m_nFixedTick != 0)
        return info.m_nFixedTick;
    for (const SpreadBand& band : info.m_aBands)
    {
        // The last band takes every price that reaches it.
        if (band.m_nUpper == 2147483647)
            return band.m_nTick;
        if (CompareBound(band.m_nLower, nRawPrice, n) <= 0 && CompareBound(band.m_nUpper, nRawPrice, n) > 0)
            return band.m_nTick;
    }
    return 1;
}

int TrailingZeros(int nTick)
{
    int nZeros = 0;
    while (nTick != 0 && nTick % 10 == 0)
    {
        nTick /= 10;
        ++nZeros;
    }
    return nZeros;
}
} // namespace

CString MakeSymbolKey(const QuoteRecord* pQuote, const CMarketLog& log)
{
    if (pQuote == nullptr)
        return CString();
    CString strExchange;
    if (MarketFindExchangeCode(ReadQuoteExchange(pQuote), strExchange, log) != 0)
        return CString();
    const CString::CPiece code = ReadQuoteSymbol(pQuote);
    if (code.nLength == 0 || strExchange.IsEmpty())
        return CString();
    return CString::Join({code, ".", strExchange});
}

void GetPriceDecimals(const QuoteRecord* pQuote, std::int32_t nRawPrice, std::int32_t* pDecimals,
                      const CMarketLog& log)
{
    if (pDecimals == nullptr)
        return;
    // 64 bits: the symbol's decimal places are any 32-bit value, the table's any 16-bit one.
    std::int64_t nDP = 0;
    std::int64_t n = 0;
    int nTick = 1;
    CMarketSymbol symbol;
    if (FindQuoteSymbol(pQuote, &symbol, log) && symbol.m_nSymbType != 0)
    {
        nDP = symbol.m_nDP;
        SpreadInfo info;
        if (symbol.m_nSpreadType != 0 &&
            MarketGetSpreadInfo(static_cast<std::int16_t>(symbol.m_nSpreadType), &info, log))
        {
            n = nDP - info.m_nDecimals;
            nTick = FindTick(info, nRawPrice, n);
        }
    }
    const std::int64_t nDecimals = nDP - n - TrailingZeros(nTick);
    *pDecimals = nDecimals < 0 ? 0 : static_cast<std::int32_t>(nDecimals);
}

CString FormatQuotePrice(const QuoteRecord* pQuote, std::int32_t nRawPrice, const CMarketLog& log)
{
    CMarketSymbol symbol;
    if (!FindQuoteSymbol(pQuote, &symbol, log))
        return CString(kUnknownSymbolPrice);
    // Only the decimal places matter here.
    const int nDP = symbol.m_nDP;
    std::int32_t nDecimals = 0;
    GetPriceDecimals(pQuote, nRawPrice, &nDecimals, log);
    double fValue = nRawPrice;
    if (nDP >= 1 && nDP <= 9)
    {
        double fScale = 1.0;
        for (int i = 0; i < nDP; ++i)
            fScale *= 10.0;
        fValue /= fScale;
    }
    const int nPrecision = nDecimals < 4 ? static_cast<int>(nDecimals) : 4;
    CString strText;
    strText.Format("%.*f", nPrecision, fValue);
    return strText;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckTask(const QuoteRecord* pQuote, int* pbHandled,
                                                           int* pbStarted, CString* pBatchID)
{
    return hostcall::Run(
        this, "CheckTask", 0,
        [&]
        {
            CModuleContext context(GetPluginModuleState());
            // A quote that reaches the task from inside its own CheckTask (from the host's logger or
            // price service) would slice the order a second time: only the first one slices.
            if (pQuote == nullptr || m_pTaskState == nullptr || m_pTradeData == nullptr ||
                m_pTaskState->m_nStatus != TASK_WATCHING || m_bSlicing)
                return 0;
            m_bSlicing = true;
            struct CSlicingEnd
            {
                bool& bSlicing;
                ~CSlicingEnd() { bSlicing = false; }
            } slicingEnd{m_bSlicing};
            WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckTask");

            // Without a GUID from the system the id stays empty; the batch is then reached as "all slices".
            CString strBatchID;
            FwCreateGuidText(strBatchID);
            if (pBatchID != nullptr)
                *pBatchID = strBatchID;
            ITradeServices* const pServices = m_pServices;
            if (pServices == nullptr || pServices->GetSymbolInfo() == nullptr)
                return 0;

            const std::int32_t nRawPrice = ReadQuotePrice(pQuote);
            const auto writeLine = [this](const CString& strText)
            { WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckTask ", strText); };
            const CString strPrice = FormatQuotePrice(pQuote, nRawPrice, CMarketLog(writeLine));
            const double fRefPrice = std::atof(strPrice.GetString());
            WriteTaskLog(CFwFormatted(
                " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckTask - CurrPrice: [%.4d]", nRawPrice));
            if (pbHandled != nullptr)
                *pbHandled = 1;
            // Ticks counted from a price that the directory cannot give would start from 0.0; an order with
            // its own limit price needs no quote price.
            if (m_pTradeData->m_eWPT != 0 && strPrice == kUnknownSymbolPrice)
            {
                SetErrorOrder("quote symbol unknown to the symbol directory");
                return 1;
            }

            const int nOK = static_cast<IdaTradeRuleCheckPrice*>(this)->TradeVolDivide(strBatchID, fRefPrice);
            if (nOK != 0)
            {
                // A stop from inside the slicing (the host's logger, lot size or price service) leaves the
                // task stopped with its slices pending; its start sends them.
                if (pbStarted != nullptr)
                    *pbStarted = 1;
                SetOutcomeStatus(TASK_SENDING);
            }
            else
            {
                static_cast<ITradeTask*>(this)->CancelOrder(CString());
            }
            return 1;
        });
}
