// The quote proxy stand-in: symbol handles and their quote and tick subscriptions.
#include "MarketStore.h"

#include <string>

namespace
{
// Joins the values with commas: 7 and 2 become "7,2". The empty string marks the first value,
// which gets no comma.
std::string Args(std::initializer_list<long long> values)
{
    std::string s;
    for (long long v : values)
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}
} // namespace

extern "C" TqHandle TqGetSymbol(const char* pszSymbol)
{
    CMarketStore& store = CMarketStore::Get();
    std::string strSymbol = pszSymbol != nullptr ? pszSymbol : "";
    // Opened before the call is recorded, because the line includes the new handle. The hooks
    // therefore run with the handle already open.
    TqHandle h = store.OpenHandle(strSymbol);
    store.RecordQuoteProxy([&] { return "TqGetSymbol(" + strSymbol + ")=" + std::to_string(h); });
    return h;
}

extern "C" void TqReleaseSymbol(TqHandle hSymbol)
{
    CMarketStore& store = CMarketStore::Get();
    // Recorded first, so the hooks still find the handle open. If a hook releases it itself, the
    // CloseHandle below finds nothing and changes nothing.
    store.RecordQuoteProxy([&] { return "TqReleaseSymbol(" + Args({hSymbol}) + ")"; });
    store.CloseHandle(hSymbol);
}

extern "C" int TqSymbolAddQuote(TqHandle hSymbol, int nCode)
{
    CMarketStore& store = CMarketStore::Get();
    store.RecordQuoteProxy([&] { return "TqSymbolAddQuote(" + Args({hSymbol, nCode}) + ")"; });
    // Looked up only after the hooks have run: they may open or close handles, which can move the
    // list's entries and leave an earlier pointer dangling.
    MdHandle* pHandle = store.FindHandle(hSymbol);
    if (pHandle == nullptr)
        return 0;
    // Counted per handle whatever nCode is; the code goes only into the call's line.
    ++pHandle->nQuoteSubscriptions;
    return 1;
}

extern "C" int TqSymbolAddTick(TqHandle hSymbol, int nKind, int nFrom, int nCode)
{
    CMarketStore& store = CMarketStore::Get();
    store.RecordQuoteProxy([&] { return "TqSymbolAddTick(" + Args({hSymbol, nKind, nFrom, nCode}) + ")"; });
    MdHandle* pHandle = store.FindHandle(hSymbol);
    if (pHandle == nullptr)
        return 0;
    // As with quotes, nKind, nFrom and nCode are recorded but do not affect the count.
    ++pHandle->nTickSubscriptions;
    return 1;
}

extern "C" int TqSymbolRemoveQuote(TqHandle hSymbol, int nCode)
{
    CMarketStore& store = CMarketStore::Get();
    store.RecordQuoteProxy([&] { return "TqSymbolRemoveQuote(" + Args({hSymbol, nCode}) + ")"; });
    MdHandle* pHandle = store.FindHandle(hSymbol);
    // An unknown handle and one without quote subscriptions both give 0, which keeps the count
    // from going negative.
    if (pHandle == nullptr || pHandle->nQuoteSubscriptions == 0)
        return 0;
    --pHandle->nQuoteSubscriptions;
    return 1;
}

extern "C" int TqSymbolRemoveTick(TqHandle hSymbol, int nKind, int nCode)
{
    CMarketStore& store = CMarketStore::Get();
    store.RecordQuoteProxy([&] { return "TqSymbolRemoveTick(" + Args({hSymbol, nKind, nCode}) + ")"; });
    MdHandle* pHandle = store.FindHandle(hSymbol);
    // Tick subscriptions have their own count, so removing a tick never uses up a quote
    // subscription.
    if (pHandle == nullptr || pHandle->nTickSubscriptions == 0)
        return 0;
    --pHandle->nTickSubscriptions;
    return 1;
}
