// The stock key stand-in: product names by product id.
#include "MarketStore.h"

#include <cstring>

CStaticKey::CStaticKey(const CString& strProdID) : m_strProdID(strProdID)
{
    CMarketStore::Get().RecordMade([&] { return std::string("CStaticKey(") + strProdID.GetString() + ")"; });
    // This product's key behaves as a terminal's key larger than the room its caller reserves.
    if (strProdID == kOversizeKeyProduct)
        std::memset(reinterpret_cast<unsigned char*>(this) + kStaticKeyRoom, 0, 4);
}

CStaticKey::~CStaticKey()
{
    CMarketStore::Get().RecordMade([this]
                                   { return std::string("~CStaticKey(") + m_strProdID.GetString() + ")"; });
}

int CStaticKey::GetName(CString& strName) const
{
    CMarketStore& store = CMarketStore::Get();
    const MdSymbol* pSymbol = store.FindSymbol(m_strProdID.GetString());
    store.RecordMade([this] { return std::string("GetName(") + m_strProdID.GetString() + ")"; });
    if (pSymbol == nullptr)
        return 0;
    strName = CString(pSymbol->strName.data(), static_cast<int>(pSymbol->strName.size()));
    return 1;
}
