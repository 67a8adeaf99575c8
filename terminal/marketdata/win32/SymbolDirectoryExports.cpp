// The symbol directory stand-in as Microsoft's compiler would export it (names in daSymbolCache.def): the
// directory's own definitions (SymbolDirectory.cpp) behind thiscall entry points that take Microsoft's
// std::string and std::shared_ptr.
#include "MarketStore.h"
#include "MsvcShared.h"

#include <cstring>
#include <new>
#include <string>

using symbolcache::CDirectory;
using symbolcache::CSymbol;

static_assert(sizeof(CSymbol) <= kSymbolRoom, "the stand-in's symbol fits the room the plug-in reserves");

namespace
{
std::string ToString(const CMsvcString* pString)
{
    const char* pData = pString != nullptr ? pString->GetData() : nullptr;
    return pData != nullptr ? std::string(pData, pString->m_nSize) : std::string();
}

// Assignment as Microsoft's std::string does it: in place while the text fits, else in a new buffer of
// this library's (the old one freed only if it was this library's too, which a caller's never is here).
void Assign(CMsvcString* pString, const std::string& strValue)
{
    if (strValue.size() > pString->m_nCapacity)
    {
        pString->m_pszData = new char[strValue.size() + 1];
        pString->m_nCapacity = strValue.size();
    }
    char* pData =
        pString->m_nCapacity > CMsvcString::kShortCapacity ? pString->m_pszData : pString->m_szBuffer;
    std::memcpy(pData, strValue.data(), strValue.size());
    pData[strValue.size()] = '\0';
    pString->m_nSize = strValue.size();
}
} // namespace

extern "C"
{
    void* __cdecl MsvcDirectoryInstance()
    {
        return CDirectory::instance();
    }

    int MSVC_THISCALL MsvcFindExchangeCode(CDirectory* pThis, int nExchange, CMsvcString* pCode)
    {
        std::string strCode;
        const int nResult = pThis->FindExchangeCode(nExchange, strCode);
        if (nResult == 0)
            Assign(pCode, strCode);
        return nResult;
    }

    // A symbol found replaces the caller's: the caller's owner is released through its own table.
    int MSVC_THISCALL MsvcFindSymbol(CDirectory* pThis, CMsvcSharedPtr<CSymbol>* pSymbol,
                                     const CMsvcString* pKey)
    {
        std::shared_ptr<CSymbol> pFound;
        const int nResult = pThis->FindSymbol(pFound, ToString(pKey));
        if (nResult == 0)
        {
            MsvcReset(pSymbol);
            *pSymbol = CMsvcOwner<CSymbol>::Share(pFound);
        }
        return nResult;
    }

    void* MSVC_THISCALL MsvcSymbolConstruct(void* pThis)
    {
        return new (pThis) CSymbol();
    }

    int MSVC_THISCALL MsvcSymbolGetSymbType(const CSymbol* pThis)
    {
        return pThis->GetSymbType();
    }

    int MSVC_THISCALL MsvcSymbolGetDP(const CSymbol* pThis)
    {
        return pThis->GetDP();
    }

    int MSVC_THISCALL MsvcSymbolGetSpreadType(const CSymbol* pThis)
    {
        return pThis->GetSpreadType();
    }
}
