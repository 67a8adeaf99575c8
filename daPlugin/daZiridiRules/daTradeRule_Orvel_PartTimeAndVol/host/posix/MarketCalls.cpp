// The market-data calls in the host compiler's own ABI (Linux): the libraries use this compiler's
// std::string, std::shared_ptr and CString, so each bound address is called with the declared types.
#include "host/MarketLibraries.h"

#include <cstring>

namespace
{
using symbolcache::CDirectory;
using symbolcache::CSymbol;

template <class T> T* EntryAs(EMarketEntry eEntry, const CMarketLog& log)
{
    return reinterpret_cast<T*>(GetMarketBinder().Find(eEntry, log));
}

// A member function at a bound address, as the Itanium ABI represents a pointer to a non-virtual member:
// the address and a zero adjustment of this.
template <class TMember> TMember MemberAt(EMarketEntry eEntry, const CMarketLog& log)
{
    struct
    {
        void* pAddress;
        std::ptrdiff_t nAdjust;
    } representation = {GetMarketBinder().Find(eEntry, log), 0};
    static_assert(sizeof(representation) == sizeof(TMember));
    TMember pMember;
    std::memcpy(&pMember, &representation, sizeof(TMember));
    return pMember;
}

// The key as the plug-in sees it: bytes in its room, never an object of a class with a table (whose type
// information would be the library's to give).
struct CKeyRoom
{
};
typedef int (CKeyRoom::*GetNameMember)(CString& strName) const;
static_assert(sizeof(GetNameMember) == sizeof(&CStaticKey::GetName));

CDirectory* FindDirectory(const CMarketLog& log)
{
    auto* pfnInstance = EntryAs<CDirectory*()>(MARKET_DIRECTORY_INSTANCE, log);
    return pfnInstance != nullptr ? pfnInstance() : nullptr;
}
} // namespace

int MarketFindExchangeCode(int nExchange, CString& strCode, const CMarketLog& log)
{
    CDirectory* pDirectory = FindDirectory(log);
    const auto pfnFind = MemberAt<decltype(&CDirectory::FindExchangeCode)>(MARKET_FIND_EXCHANGE_CODE, log);
    if (pDirectory == nullptr || pfnFind == nullptr)
        return 1;
    std::string strLibraryCode;
    const int nResult = (pDirectory->*pfnFind)(nExchange, strLibraryCode);
    if (nResult == 0)
        strCode = CString(strLibraryCode.data(), static_cast<int>(strLibraryCode.size()));
    return nResult;
}

bool MarketFindSymbol(const CString& strKey, CMarketSymbol* pSymbol, const CMarketLog& log)
{
    CDirectory* pDirectory = FindDirectory(log);
    const auto pfnFind = MemberAt<decltype(&CDirectory::FindSymbol)>(MARKET_FIND_SYMBOL, log);
    auto* pfnConstruct = EntryAs<void(CSymbol*)>(MARKET_SYMBOL_CONSTRUCT, log);
    const auto pfnSymbType = MemberAt<decltype(&CSymbol::GetSymbType)>(MARKET_SYMBOL_GET_SYMB_TYPE, log);
    const auto pfnDP = MemberAt<decltype(&CSymbol::GetDP)>(MARKET_SYMBOL_GET_DP, log);
    const auto pfnSpreadType =
        MemberAt<decltype(&CSymbol::GetSpreadType)>(MARKET_SYMBOL_GET_SPREAD_TYPE, log);
    if (pDirectory == nullptr || pfnFind == nullptr || pfnConstruct == nullptr || pfnSymbType == nullptr ||
        pfnDP == nullptr || pfnSpreadType == nullptr || pSymbol == nullptr)
        return false;

    // The shared owner holds the room; the symbol needs no clean-up, so freeing the room ends it.
    auto pRoom = std::make_shared<CLibraryObjectRoom<kSymbolRoom>>();
    pfnConstruct(static_cast<CSymbol*>(pRoom->Get()));
    std::shared_ptr<CSymbol> pFound(pRoom, static_cast<CSymbol*>(pRoom->Get()));
    const int nResult = (pDirectory->*pfnFind)(pFound, std::string(strKey.GetString(), strKey.GetLength()));
    if (!pRoom->IsGuardIntact())
    {
        log.Write(MarketRoomLine("CSymbol", kSymbolRoom));
        return false;
    }
    if (nResult != 0 || pFound == nullptr)
        return false;
    pSymbol->m_nSymbType = (pFound.get()->*pfnSymbType)();
    pSymbol->m_nDP = (pFound.get()->*pfnDP)();
    pSymbol->m_nSpreadType = (pFound.get()->*pfnSpreadType)();
    return true;
}

bool MarketGetSpreadInfo(std::int16_t nSpreadType, SpreadInfo* pInfo, const CMarketLog& log)
{
    auto* pfnGetInfo = EntryAs<decltype(Spread::GetInfo)>(MARKET_SPREAD_GET_INFO, log);
    if (pfnGetInfo == nullptr || pInfo == nullptr)
        return false;
    const std::shared_ptr<const SpreadInfo> pTable = pfnGetInfo(nSpreadType);
    if (pTable == nullptr)
        return false;
    *pInfo = *pTable;
    return true;
}

void MarketGetProductName(const CString& strProdID, CString& strName, const CMarketLog& log)
{
    auto* pfnConstruct = EntryAs<void(CStaticKey*, const CString&)>(MARKET_STATIC_KEY_CONSTRUCT, log);
    auto* pfnDestruct = EntryAs<void(CStaticKey*)>(MARKET_STATIC_KEY_DESTRUCT, log);
    const auto pfnGetName = MemberAt<GetNameMember>(MARKET_STATIC_KEY_GET_NAME, log);
    if (pfnConstruct == nullptr || pfnDestruct == nullptr || pfnGetName == nullptr)
        return;
    CLibraryObjectRoom<kStaticKeyRoom> room;
    CStaticKey* pKey = static_cast<CStaticKey*>(room.Get());
    pfnConstruct(pKey, strProdID);
    if (room.IsGuardIntact())
        (static_cast<const CKeyRoom*>(room.Get())->*pfnGetName)(strName);
    pfnDestruct(pKey);
    if (!room.IsGuardIntact())
        log.Write(MarketRoomLine("CStaticKey", kStaticKeyRoom));
}
