// The names of the market-data entry points on Windows: what a 32-bit release build of the declarations
// in host/MarketData.h by Microsoft's compiler exports (CString being MFC's CStringT). The build checks
// this table against the names it computes from that header (cmake/marketnames).
#pragma once

#include "host/MarketLibraries.h"

inline constexpr CMarketEntryName kMarketEntryNames[] = {
    {MARKET_DIRECTORY_INSTANCE, kSymbolDirectoryLibrary, "?instance@CDirectory@symbolcache@@SAPAV12@XZ"},
    {MARKET_FIND_EXCHANGE_CODE, kSymbolDirectoryLibrary,
     "?FindExchangeCode@CDirectory@symbolcache@@QAEHHAAV?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@"
     "2@@"
     "std@@@Z"},
    {MARKET_FIND_SYMBOL, kSymbolDirectoryLibrary,
     "?FindSymbol@CDirectory@symbolcache@@QAEHAAV?$shared_ptr@VCSymbol@symbolcache@@@std@@ABV?$basic_string@"
     "DU?"
     "$char_traits@D@std@@V?$allocator@D@2@@4@@Z"},
    {MARKET_SYMBOL_CONSTRUCT, kSymbolDirectoryLibrary, "??0CSymbol@symbolcache@@QAE@XZ"},
    {MARKET_SYMBOL_GET_SYMB_TYPE, kSymbolDirectoryLibrary, "?GetSymbType@CSymbol@symbolcache@@QBEHXZ"},
    {MARKET_SYMBOL_GET_DP, kSymbolDirectoryLibrary, "?GetDP@CSymbol@symbolcache@@QBEHXZ"},
    {MARKET_SYMBOL_GET_SPREAD_TYPE, kSymbolDirectoryLibrary, "?GetSpreadType@CSymbol@symbolcache@@QBEHXZ"},
    {MARKET_SPREAD_GET_INFO, kSpreadTableLibrary,
     "?GetInfo@Spread@@YA?AV?$shared_ptr@$$CBUSpreadInfo@@@std@@F@Z"},
    {MARKET_STATIC_KEY_CONSTRUCT, kStockKeyLibrary,
     "??0CStaticKey@@QAE@ABV?$CStringT@DV?$StrTraitMFC_DLL@DV?$ChTraitsCRT@D@ATL@@@@@ATL@@@Z"},
    {MARKET_STATIC_KEY_DESTRUCT, kStockKeyLibrary, "??1CStaticKey@@UAE@XZ"},
    {MARKET_STATIC_KEY_GET_NAME, kStockKeyLibrary,
     "?GetName@CStaticKey@@QBEHAAV?$CStringT@DV?$StrTraitMFC_DLL@DV?$ChTraitsCRT@D@ATL@@@@@ATL@@@Z"},
};
