// The host's quote record as CheckTask reads it: byte-packed, only read. Bytes 0 and 1 and everything
// after the price are the host's and not read.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct QuoteRecord
{
    std::uint8_t m_abHost[2];
    std::int16_t m_nExchange; // looked up with FindExchangeCode
    char m_szSymbol[45];      // NUL-terminated within the field; blanks around it are ignored
    std::int32_t m_nPrice;    // little-endian, the price times 10 to the symbol's decimal places
};
#pragma pack(pop)

static_assert(sizeof(QuoteRecord) == 53, "quote record layout");
