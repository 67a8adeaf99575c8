// The symbol directory stand-in.
#include "MarketStore.h"

namespace symbolcache
{
// All zero until CDirectory::FindSymbol copies a found symbol's values in.
CSymbol::CSymbol() : m_nSymbType(0), m_nDP(0), m_nSpreadType(0) {}

int CSymbol::GetSymbType() const
{
    return m_nSymbType;
}

int CSymbol::GetDP() const
{
    return m_nDP;
}

int CSymbol::GetSpreadType() const
{
    return m_nSpreadType;
}

CDirectory* CDirectory::instance()
{
    static CDirectory s_directory;
    return &s_directory;
}

// Returns 0 when found and 1 when not, the reverse of the quote calls; strCode is left alone on
// failure.
int CDirectory::FindExchangeCode(int nExchange, std::string& strCode)
{
    CMarketStore& store = CMarketStore::Get();
    const std::string* pCode = store.FindExchange(nExchange);
    store.RecordMade(
        [&] {
            return "FindExchangeCode(" + std::to_string(nExchange) + ")=" + (pCode != nullptr ? *pCode : "-");
        });
    if (pCode == nullptr)
        return 1;
    strCode = *pCode;
    return 0;
}

int CDirectory::FindSymbol(std::shared_ptr<CSymbol>& pSymbol, const std::string& strKey)
{
    CMarketStore& store = CMarketStore::Get();
    const MdSymbol* pFound = store.FindSymbol(strKey);
    store.RecordMade([&] { return "FindSymbol(" + strKey + ")=" + (pFound != nullptr ? "0" : "1"); });
    if (pFound == nullptr)
        return 1;
    // Each successful lookup makes a new object, so what a caller holds keeps its values when the
    // store is reloaded. The lot, unit and name are not carried over.
    auto pNew = std::make_shared<CSymbol>();
    pNew->m_nSymbType = pFound->nSymbType;
    pNew->m_nDP = pFound->nDP;
    pNew->m_nSpreadType = pFound->nSpreadType;
    // Assigned only on success; otherwise the caller's pointer stays as it was.
    pSymbol = pNew;
    return 0;
}
} // namespace symbolcache
