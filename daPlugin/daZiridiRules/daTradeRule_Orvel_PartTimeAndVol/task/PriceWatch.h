// The three routines of the price watch that turn a quote's integer price into the price text and the
// reference price that slicing starts from, with the symbol directory and the spread table. Called by
// CheckTask on the host's thread while it delivers a quote.
#pragma once

#include "fw/CString.h"
#include "host/MarketLibraries.h"
#include "host/QuoteRecord.h"

#include <cstdint>

// The directory's key of the quote's symbol: trimmed symbol code, ".", exchange code ("2330.TW"); the
// empty text without a record, an exchange code or a symbol code.
CString MakeSymbolKey(const QuoteRecord* pQuote, const CMarketLog& log);

// The decimal places to show for nRawPrice: those of the tick that applies to it, from the symbol's
// spread table when it has one, else the symbol's own decimal places; never below 0. Nothing is written
// when pDecimals is null.
void GetPriceDecimals(const QuoteRecord* pQuote, std::int32_t nRawPrice, std::int32_t* pDecimals,
                      const CMarketLog& log);

// The price text of nRawPrice with at most 4 decimal places, or "--" when the symbol is not known.
CString FormatQuotePrice(const QuoteRecord* pQuote, std::int32_t nRawPrice, const CMarketLog& log);
