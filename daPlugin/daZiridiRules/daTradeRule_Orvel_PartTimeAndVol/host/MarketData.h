// The terminal's four market-data libraries, as the plug-in assumes their declarations: the quote proxy
// (symbol handles and their quote and tick subscriptions), the symbol directory (exchange codes and
// symbols), the spread table (tick tables) and the stock key library (product names). All are called on
// the host's thread while the host is calling the plug-in.
//
// The plug-in binds the three C++ libraries by name at first use (host/MarketLibraries.h); the names it
// looks for are the decorated names of these declarations, as Microsoft's compiler makes them on
// Windows and the host compiler on Linux, and the build checks them against the names computed from
// this file. What is not known of the terminal's own headers is assumed here and only here: const and
// static as written, the classes' kinds (class or struct), the library file names and the room for the
// objects the plug-in makes. When the terminal's headers are at hand, this header, and only it, changes.
#pragma once

#include "fw/CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ---- quote proxy: plain C functions, imported by the plug-in ----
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

// File names of the C++ libraries without prefix and suffix (assumed); the framework adds the
// platform's (daSymbolCache.dll, libdaSymbolCache.so).
inline constexpr const char kSymbolDirectoryLibrary[] = "daSymbolCache";
inline constexpr const char kSpreadTableLibrary[] = "daSpreadTable";
inline constexpr const char kStockKeyLibrary[] = "daStockKey";

// Bytes the plug-in reserves for a library object that it makes itself (assumed to be enough for the
// terminal's classes; guard bytes after the room show a library that writes beyond it).
inline constexpr std::size_t kSymbolRoom = 256;
inline constexpr std::size_t kStaticKeyRoom = 256;

// ---- symbol directory ----
namespace symbolcache
{
class CSymbol
{
public:
    CSymbol();                 // an empty symbol, made by the plug-in in a shared owner; needs no clean-up
    int GetSymbType() const;   // 0: prices of this symbol have no tick table
    int GetDP() const;         // decimal places of the symbol's integer prices
    int GetSpreadType() const; // 0: no spread table, else the key of Spread::GetInfo

    // The stand-ins' description of the symbol. The terminal's class has fields of its own, within
    // kSymbolRoom bytes; the plug-in reads none of them.
    int m_nSymbType;
    int m_nDP;
    int m_nSpreadType;
};

class CDirectory
{
public:
    static CDirectory* instance(); // the one directory
    // 0 when the exchange number is known; strCode receives its code.
    int FindExchangeCode(int nExchange, std::string& strCode);
    // 0 when the key names a symbol; pSymbol then describes it (the library may fill the symbol it is
    // given or give another).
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
    CString m_strProdID; // the stand-in's; the terminal's class has its own within kStaticKeyRoom bytes
};
