// The binding by name shared by both platforms: one lookup per library and per entry point.
#include "host/MarketLibraries.h"

#include "MarketEntryNames.h"
#include "fw/Library.h"

#include <cstring>

namespace
{
// Compared by position because Find indexes the table with the enum value: were the entries for 1
// and 2 swapped, a request for 1 would return the address of 2.
constexpr bool IsInEntryOrder(const CMarketEntryName* pNames, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (pNames[i].m_eEntry != i)
            return false;
    return nCount == MARKET_ENTRY_COUNT;
}
static_assert(IsInEntryOrder(kMarketEntryNames, sizeof(kMarketEntryNames) / sizeof(kMarketEntryNames[0])),
              "one name for every entry point, in the order of EMarketEntry");
} // namespace

// Capping the count keeps every index Find accepts inside m_aEntries. The table is not copied and
// must outlive the binder.
CMarketBinder::CMarketBinder(const CMarketEntryName* pNames, int nCount)
    : m_pNames(pNames), m_nCount(nCount < MARKET_ENTRY_COUNT ? nCount : MARKET_ENTRY_COUNT)
{
}

CMarketBinder::CLibrary* CMarketBinder::FindLibrary(const char* pszName)
{
    // Slots fill from the front, so reaching an unnamed one means the name is new and claims it.
    // With one slot per entry point, the slots cannot run out.
    for (CLibrary& library : m_aLibraries)
    {
        if (library.m_pszName == nullptr)
            library.m_pszName = pszName;
        if (std::strcmp(library.m_pszName, pszName) == 0)
            return &library;
    }
    return nullptr;
}

void* CMarketBinder::Find(int nEntry, const CMarketLog& log)
{
    if (nEntry < 0 || nEntry >= m_nCount)
        return nullptr;
    CEntry& entry = m_aEntries[nEntry];
    if (entry.m_bLooked)
        return entry.m_pAddress;
    // Set before the lookup, so a failure is remembered too: later calls return null without
    // another log line.
    entry.m_bLooked = true;
    const CMarketEntryName& name = m_pNames[nEntry];
    CLibrary* pLibrary = FindLibrary(name.m_pszLibrary);
    if (pLibrary != nullptr && !pLibrary->m_bLoaded)
    {
        // Marks the attempt, not success. A missing library is tried once, yet each of its entry
        // points still logs its own line.
        pLibrary->m_bLoaded = true;
        pLibrary->m_hLibrary = FwLoadLibrary(name.m_pszLibrary);
    }
    const CString strFile = FwLibraryFileName(name.m_pszLibrary);
    if (pLibrary == nullptr || pLibrary->m_hLibrary == nullptr)
    {
        log.Write("market data library " + strFile + " not found for " + name.m_pszName);
        return nullptr;
    }
    entry.m_pAddress = FwFindEntryPoint(pLibrary->m_hLibrary, name.m_pszName);
    if (entry.m_pAddress == nullptr)
        log.Write("market data library " + strFile + " has no entry point " + name.m_pszName);
    return entry.m_pAddress;
}

CMarketBinder& GetMarketBinder()
{
    static CMarketBinder s_binder(kMarketEntryNames,
                                  sizeof(kMarketEntryNames) / sizeof(kMarketEntryNames[0]));
    return s_binder;
}

CString MarketRoomLine(const char* pszClass, std::size_t nRoom)
{
    CString strLine;
    // The cast matches %d, since size_t can be wider than int.
    strLine.Format("market data object %s is larger than the %d bytes reserved; not used", pszClass,
                   static_cast<int>(nRoom));
    return strLine;
}
