// The stock key stand-in as Microsoft's compiler would export it (names in daStockKey.def): the key made in
// the caller's room by thiscall constructor and ended by the plain (not deleting) destructor.
#include "MarketStore.h"
#include "host/win32/MsvcLibraryTypes.h"

#include <new>

static_assert(sizeof(CStaticKey) <= kStaticKeyRoom, "the stand-in's key fits the room the plug-in reserves");

extern "C"
{
    void* MSVC_THISCALL MsvcStaticKeyConstruct(void* pThis, const CString* pProdID)
    {
        return new (pThis) CStaticKey(*pProdID);
    }

    void MSVC_THISCALL MsvcStaticKeyDestruct(CStaticKey* pThis)
    {
        pThis->~CStaticKey();
    }

    int MSVC_THISCALL MsvcStaticKeyGetName(const CStaticKey* pThis, CString* pName)
    {
        return pThis->GetName(*pName);
    }
}
