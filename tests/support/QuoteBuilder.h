// Quote records as the host hands them to CheckTask, built byte by byte for tests.
#pragma once

#include "host/QuoteRecord.h"

#include <cstdint>
#include <cstring>

// A record with the given exchange number, symbol code (cut to its 45-byte field, NUL-terminated when
// shorter) and raw price, every other byte 0xEE so that a read past a field shows.
inline QuoteRecord MakeQuote(std::int16_t nExchange, const char* pszSymbol, std::int32_t nPrice)
{
    QuoteRecord quote;
    std::memset(&quote, 0xEE, sizeof(quote));
    unsigned char* pBytes = reinterpret_cast<unsigned char*>(&quote);
    const std::uint16_t nExchangeBits = static_cast<std::uint16_t>(nExchange);
    pBytes[2] = static_cast<unsigned char>(nExchangeBits & 0xFF);
    pBytes[3] = static_cast<unsigned char>(nExchangeBits >> 8);
    const std::size_t nLength = std::strlen(pszSymbol);
    const std::size_t nField = sizeof(quote.m_szSymbol);
    std::memcpy(pBytes + 4, pszSymbol, nLength < nField ? nLength : nField);
    if (nLength < nField)
        pBytes[4 + nLength] = 0;
    const std::uint32_t nPriceBits = static_cast<std::uint32_t>(nPrice);
    for (int i = 0; i < 4; ++i)
        pBytes[49 + i] = static_cast<unsigned char>((nPriceBits >> (8 * i)) & 0xFF);
    return quote;
}
