// The market-data calls as a library built by Microsoft's compiler takes them: member functions by
// thiscall (this in ECX, the callee pops its arguments), a class result through a hidden pointer (first
// on the stack for a free function, which the caller cleans up), and std::string and std::shared_ptr of
// Microsoft's release layout. The plug-in frees nothing the library allocated except through the tables
// of the library's control blocks.
#include "MsvcLibraryTypes.h"
#include "host/MarketLibraries.h"

#include <cstring>
#include <new>

namespace
{
typedef void*(__cdecl* InstanceFn)();
typedef int(MSVC_THISCALL* FindExchangeCodeFn)(void* pDirectory, int nExchange, CMsvcString* pCode);
typedef int(MSVC_THISCALL* FindSymbolFn)(void* pDirectory, CMsvcSharedPtr<void>* pSymbol,
                                         const CMsvcString* pKey);
typedef void*(MSVC_THISCALL* ConstructFn)(void* pThis);
typedef int(MSVC_THISCALL* GetIntFn)(const void* pThis);
typedef CMsvcSharedPtr<const SpreadInfo>*(__cdecl* GetInfoFn)(CMsvcSharedPtr<const SpreadInfo>* pResult,
                                                              std::int16_t nSpreadType);
typedef void*(MSVC_THISCALL* KeyConstructFn)(void* pThis, const CString* pProdID);
typedef void(MSVC_THISCALL* DestructFn)(void* pThis);
typedef int(MSVC_THISCALL* GetNameFn)(const void* pThis, CString* pName);

template <class TFn> TFn EntryAs(EMarketEntry eEntry, const CMarketLog& log)
{
    return reinterpret_cast<TFn>(GetMarketBinder().Find(eEntry, log));
}

void* FindDirectory(const CMarketLog& log)
{
    InstanceFn pfnInstance = EntryAs<InstanceFn>(MARKET_DIRECTORY_INSTANCE, log);
    return pfnInstance != nullptr ? pfnInstance() : nullptr;
}

// A key that the library only reads: the short form when it fits, else characters of the plug-in's own.
class CKeyString
{
public:
    explicit CKeyString(const CString& strKey)
    {
        const std::size_t nLength = static_cast<std::size_t>(strKey.GetLength());
        m_string.m_nSize = nLength;
        char* pData = m_string.m_szBuffer;
        m_string.m_nCapacity = CMsvcString::kShortCapacity;
        if (nLength > CMsvcString::kShortCapacity)
        {
            m_pOwned = new char[nLength + 1];
            m_string.m_pszData = pData = m_pOwned;
            m_string.m_nCapacity = nLength;
        }
        std::memcpy(pData, strKey.GetString(), nLength);
        pData[nLength] = '\0';
    }
    ~CKeyString() { delete[] m_pOwned; }
    CKeyString(const CKeyString&) = delete;
    CKeyString& operator=(const CKeyString&) = delete;
    const CMsvcString* Get() const { return &m_string; }

private:
    CMsvcString m_string = {};
    char* m_pOwned = nullptr;
};

// A shared owner of a symbol made by the plug-in: its control block, then the room for the symbol. The
// library may release it (when it gives another symbol); the last release frees it here.
struct CSymbolOwner
{
    CMsvcRefCount m_block;
    CLibraryObjectRoom<kSymbolRoom> m_room;
};

void MSVC_THISCALL DestroyOwnedSymbol(CMsvcRefCount*)
{
    // The symbol needs no clean-up.
}

void MSVC_THISCALL DeleteSymbolOwner(CMsvcRefCount* pBlock)
{
    delete reinterpret_cast<CSymbolOwner*>(pBlock);
}

constexpr CMsvcRefCountTable kSymbolOwnerTable = {&DestroyOwnedSymbol, &DeleteSymbolOwner};
static_assert(offsetof(CSymbolOwner, m_block) == 0);
} // namespace

int MarketFindExchangeCode(int nExchange, CString& strCode, const CMarketLog& log)
{
    void* pDirectory = FindDirectory(log);
    FindExchangeCodeFn pfnFind = EntryAs<FindExchangeCodeFn>(MARKET_FIND_EXCHANGE_CODE, log);
    if (pDirectory == nullptr || pfnFind == nullptr)
        return 1;
    CMsvcString code = {};
    code.m_nCapacity = CMsvcString::kShortCapacity;
    const int nResult = pfnFind(pDirectory, nExchange, &code);
    // A code longer than the short form is in the library's memory, which only the library may free; it is
    // copied and left there.
    const char* pszCode = code.GetData();
    if (nResult != 0 || pszCode == nullptr)
        return nResult != 0 ? nResult : 1;
    strCode = CString(pszCode, static_cast<int>(code.m_nSize));
    return 0;
}

bool MarketFindSymbol(const CString& strKey, CMarketSymbol* pSymbol, const CMarketLog& log)
{
    void* pDirectory = FindDirectory(log);
    FindSymbolFn pfnFind = EntryAs<FindSymbolFn>(MARKET_FIND_SYMBOL, log);
    ConstructFn pfnConstruct = EntryAs<ConstructFn>(MARKET_SYMBOL_CONSTRUCT, log);
    GetIntFn pfnSymbType = EntryAs<GetIntFn>(MARKET_SYMBOL_GET_SYMB_TYPE, log);
    GetIntFn pfnDP = EntryAs<GetIntFn>(MARKET_SYMBOL_GET_DP, log);
    GetIntFn pfnSpreadType = EntryAs<GetIntFn>(MARKET_SYMBOL_GET_SPREAD_TYPE, log);
    if (pDirectory == nullptr || pfnFind == nullptr || pfnConstruct == nullptr || pfnSymbType == nullptr ||
        pfnDP == nullptr || pfnSpreadType == nullptr || pSymbol == nullptr)
        return false;

    // Two owners: the shared pointer given to the library, and this call's own, so that the room can be
    // checked after the library has had the pointer, whatever it did with it.
    CSymbolOwner* pOwner = new CSymbolOwner;
    pOwner->m_block = {&kSymbolOwnerTable, 2, 1};
    pfnConstruct(pOwner->m_room.Get());
    CMsvcSharedPtr<void> found = {pOwner->m_room.Get(), &pOwner->m_block};
    const CKeyString key(strKey);
    const int nResult = pfnFind(pDirectory, &found, key.Get());
    const bool bRoomKept = pOwner->m_room.IsGuardIntact();
    MsvcRelease(&pOwner->m_block);

    bool bFound = false;
    if (!bRoomKept)
        log.Write(MarketRoomLine("CSymbol", kSymbolRoom));
    else if (nResult == 0 && found.m_pObject != nullptr)
    {
        pSymbol->m_nSymbType = pfnSymbType(found.m_pObject);
        pSymbol->m_nDP = pfnDP(found.m_pObject);
        pSymbol->m_nSpreadType = pfnSpreadType(found.m_pObject);
        bFound = true;
    }
    MsvcReset(&found);
    return bFound;
}

bool MarketGetSpreadInfo(std::int16_t nSpreadType, SpreadInfo* pInfo, const CMarketLog& log)
{
    GetInfoFn pfnGetInfo = EntryAs<GetInfoFn>(MARKET_SPREAD_GET_INFO, log);
    if (pfnGetInfo == nullptr || pInfo == nullptr)
        return false;
    CMsvcSharedPtr<const SpreadInfo> table = {nullptr, nullptr};
    pfnGetInfo(&table, nSpreadType);
    const bool bFound = table.m_pObject != nullptr;
    if (bFound)
        std::memcpy(static_cast<void*>(pInfo), table.m_pObject, sizeof(SpreadInfo));
    MsvcReset(&table);
    return bFound;
}

void MarketGetProductName(const CString& strProdID, CString& strName, const CMarketLog& log)
{
    KeyConstructFn pfnConstruct = EntryAs<KeyConstructFn>(MARKET_STATIC_KEY_CONSTRUCT, log);
    DestructFn pfnDestruct = EntryAs<DestructFn>(MARKET_STATIC_KEY_DESTRUCT, log);
    GetNameFn pfnGetName = EntryAs<GetNameFn>(MARKET_STATIC_KEY_GET_NAME, log);
    if (pfnConstruct == nullptr || pfnDestruct == nullptr || pfnGetName == nullptr)
        return;
    CLibraryObjectRoom<kStaticKeyRoom> room;
    pfnConstruct(room.Get(), &strProdID);
    if (room.IsGuardIntact())
        pfnGetName(room.Get(), &strName);
    pfnDestruct(room.Get());
    if (!room.IsGuardIntact())
        log.Write(MarketRoomLine("CStaticKey", kStaticKeyRoom));
}
