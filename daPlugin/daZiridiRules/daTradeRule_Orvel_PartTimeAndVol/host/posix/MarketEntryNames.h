// The names of the market-data entry points on Linux: the host compiler's (Itanium) decorations of the
// declarations in host/MarketData.h. The build checks this table against the names it computes from that
// header (cmake/marketnames).
#pragma once

#include "host/MarketLibraries.h"

inline constexpr CMarketEntryName kMarketEntryNames[] = {
    {MARKET_DIRECTORY_INSTANCE, kSymbolDirectoryLibrary, "_ZN11symbolcache10CDirectory8instanceEv"},
    {MARKET_FIND_EXCHANGE_CODE, kSymbolDirectoryLibrary,
     "_ZN11symbolcache10CDirectory16FindExchangeCodeEiRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
    {MARKET_FIND_SYMBOL, kSymbolDirectoryLibrary,
     "_ZN11symbolcache10CDirectory10FindSymbolERSt10shared_ptrINS_7CSymbolEERKNSt7__cxx1112basic_stringIcSt11"
     "char_traitsIcESaIcEEE"},
    {MARKET_SYMBOL_CONSTRUCT, kSymbolDirectoryLibrary, "_ZN11symbolcache7CSymbolC1Ev"},
    {MARKET_SYMBOL_GET_SYMB_TYPE, kSymbolDirectoryLibrary, "_ZNK11symbolcache7CSymbol11GetSymbTypeEv"},
    {MARKET_SYMBOL_GET_DP, kSymbolDirectoryLibrary, "_ZNK11symbolcache7CSymbol5GetDPEv"},
    {MARKET_SYMBOL_GET_SPREAD_TYPE, kSymbolDirectoryLibrary, "_ZNK11symbolcache7CSymbol13GetSpreadTypeEv"},
    {MARKET_SPREAD_GET_INFO, kSpreadTableLibrary, "_ZN6Spread7GetInfoEs"},
    {MARKET_STATIC_KEY_CONSTRUCT, kStockKeyLibrary, "_ZN10CStaticKeyC1ERK7CString"},
    {MARKET_STATIC_KEY_DESTRUCT, kStockKeyLibrary, "_ZN10CStaticKeyD1Ev"},
    {MARKET_STATIC_KEY_GET_NAME, kStockKeyLibrary, "_ZNK10CStaticKey7GetNameER7CString"},
};
