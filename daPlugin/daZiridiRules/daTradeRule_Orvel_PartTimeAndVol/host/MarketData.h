// The terminal's four market-data libraries as the plug-in imports them by name: the quote proxy (symbol
// handles and their quote and tick subscriptions), the symbol directory (exchange codes and symbols), the
// spread table (tick tables) and the stock key library (product names). All are called on the host's
// thread while the host is calling the plug-in.
#pragma once

#include "fw/CString.h"

#include <cstdint>
#include <memory>
#include <string>

// ---- quote proxy ----
typedef std::uint32_t TqHandle; // 0: no symbol
extern "C"
{
    TqHandle TqGetSymbol(const char* pszSymbol); // 0 when the symbol cannot be opened
    void TqReleaseSymbol(TqHandle hSymbol);      // once, after unsubscribing
    int TqSymbolAddQuote(TqHandle hSymbol, int nCode);
    int TqSymbolAddTick(TqHandle hSymbol, int nKind, int nFrom, int nCode);
    int TqSymbolRemoveQuote(TqHandle hSymbol, int nCode);
    int TqSymbolRemoveTick(TqHandle hSymbol, int nKind, int nCode);
}

// ---- symbol directory ----
namespace symbolcache
{
class CSymbol
{
public:
    CSymbol() = default;                                // an empty symbol; needs no clean-up
    int GetSymbType() const { return m_nSymbType; }     // 0: prices of this symbol have no tick table
    int GetDP() const { return m_nDP; }                 // decimal places of the symbol's integer prices
    int GetSpreadType() const { return m_nSpreadType; } // 0: no spread table, else the key of Spread::GetInfo

    // The directory's own description of the symbol.
    std::string m_strKey;
    int m_nSymbType = 0;
    int m_nDP = 0;
    int m_nSpreadType = 0;
};

class CDirectory
{
public:
    static CDirectory* instance(); // the one directory
    // 0 when the exchange number is known; strCode receives its code.
    int FindExchangeCode(int nExchange, std::string& strCode);
    // 0 when the key names a symbol; pSymbol then describes it.
    int FindSymbol(std::shared_ptr<CSymbol>& pSymbol, const std::string& strKey);

private:
    CDirectory() = default;
};
} // namespace symbolcache

// ---- spread table ----
#pragma pack(push, 4)
struct SpreadBand
{
    std::int32_t m_nLower; // inclusive
    std::int32_t m_nUpper; // exclusive; 2147483647 marks the last band
    std::int16_t m_nTick;
    std::int16_t m_nLibraryWord;
};
struct SpreadInfo
{
    std::int16_t m_nLibraryWord0;
    std::int16_t m_nDecimals;  // decimal places of bounds and ticks
    std::int16_t m_nFixedTick; // nonzero: the one tick for every price
    std::int16_t m_nLibraryWord6;
    SpreadBand m_aBands[16];
};
#pragma pack(pop)

namespace Spread
{
// The table of a spread type, or an empty pointer when there is none.
std::shared_ptr<const SpreadInfo> GetInfo(std::int16_t nSpreadType);
} // namespace Spread

// ---- stock key ----
class CStaticKey
{
public:
    explicit CStaticKey(const CString& strProdID);
    virtual ~CStaticKey();
    CStaticKey(const CStaticKey&) = delete;
    CStaticKey& operator=(const CStaticKey&) = delete;
    // Fills strName with the product's name; the result is the library's and not used by the plug-in.
    int GetName(CString& strName) const;

private:
    CString m_strProdID;
};
