// The plug-in's calls of the terminal's symbol directory, spread table and stock key libraries
// (declared in host/MarketData.h). Nothing is imported: each library is loaded and each entry point found
// by its decorated name at first use, so the plug-in loads in any terminal; a library or entry point
// that is missing makes the call take its "not found" path, with one log line naming both (the first
// time the entry point is needed). Called on the host's thread while the host calls the plug-in.
#pragma once

#include "fw/CString.h"
#include "host/MarketData.h"

#include <cstdint>

// Where the binding writes its line about a missing library or entry point: a caller's writer of log
// lines (any callable taking const CString&, alive for the call), or nowhere.
class CMarketLog
{
public:
    CMarketLog() = default;
    template <class TWriter>
    explicit CMarketLog(const TWriter& writer)
        : m_pWriter(&writer),
          m_pfnWrite([](const void* p, const CString& s) { (*static_cast<const TWriter*>(p))(s); })
    {
    }
    void Write(const CString& strLine) const
    {
        if (m_pfnWrite != nullptr)
            m_pfnWrite(m_pWriter, strLine);
    }

private:
    const void* m_pWriter = nullptr;
    void (*m_pfnWrite)(const void*, const CString&) = nullptr;
};

// What the directory says of a symbol, read in the order GetSymbType, GetDP, GetSpreadType.
struct CMarketSymbol
{
    int m_nSymbType = 0;
    int m_nDP = 0;
    int m_nSpreadType = 0;
};

// CDirectory::FindExchangeCode: 0 when the exchange number is known (strCode then holds its code), else
// nonzero (also when the library cannot be reached).
int MarketFindExchangeCode(int nExchange, CString& strCode, const CMarketLog& log);

// CDirectory::FindSymbol on a new symbol made in a shared owner: true when the key names a symbol; *pSymbol
// then describes it.
bool MarketFindSymbol(const CString& strKey, CMarketSymbol* pSymbol, const CMarketLog& log);

// Spread::GetInfo: true when there is a table of the spread type; *pInfo then holds a copy of it.
bool MarketGetSpreadInfo(std::int16_t nSpreadType, SpreadInfo* pInfo, const CMarketLog& log);

// CStaticKey(strProdID), GetName(strName), ~CStaticKey: strName is left as it is when the library cannot
// be reached.
void MarketGetProductName(const CString& strProdID, CString& strName, const CMarketLog& log);

// ---- the binding, shared by the platforms' call forms ----

// Every entry point the plug-in binds, in the order of the platform's table of names.
enum EMarketEntry
{
    MARKET_DIRECTORY_INSTANCE,
    MARKET_FIND_EXCHANGE_CODE,
    MARKET_FIND_SYMBOL,
    MARKET_SYMBOL_CONSTRUCT,
    MARKET_SYMBOL_GET_SYMB_TYPE,
    MARKET_SYMBOL_GET_DP,
    MARKET_SYMBOL_GET_SPREAD_TYPE,
    MARKET_SPREAD_GET_INFO,
    MARKET_STATIC_KEY_CONSTRUCT,
    MARKET_STATIC_KEY_DESTRUCT,
    MARKET_STATIC_KEY_GET_NAME,
    MARKET_ENTRY_COUNT
};

struct CMarketEntryName
{
    EMarketEntry m_eEntry;
    const char* m_pszLibrary; // base name, see FwLibraryFileName
    const char* m_pszName;    // the decorated name of the declaration in host/MarketData.h
};

// Finds entry points by name, each library loaded and each name looked up once; a failure writes one line.
class CMarketBinder
{
public:
    CMarketBinder(const CMarketEntryName* pNames, int nCount);
    // The address of the entry point, or null when its library or the name is missing.
    void* Find(int nEntry, const CMarketLog& log);

private:
    struct CEntry
    {
        void* m_pAddress = nullptr;
        bool m_bLooked = false;
    };
    struct CLibrary
    {
        const char* m_pszName = nullptr;
        void* m_hLibrary = nullptr;
        bool m_bLoaded = false;
    };
    CLibrary* FindLibrary(const char* pszName);

    const CMarketEntryName* m_pNames;
    int m_nCount;
    CEntry m_aEntries[MARKET_ENTRY_COUNT];
    CLibrary m_aLibraries[MARKET_ENTRY_COUNT];
};

// The plug-in's one binder over the platform's names (host/<platform>/MarketEntryNames.h).
CMarketBinder& GetMarketBinder();

// Room for a library object that the plug-in makes: the assumed size, then guard bytes whose change shows
// that the library wrote beyond the room (into memory that is still the plug-in's own).
template <std::size_t nRoom> class CLibraryObjectRoom
{
public:
    CLibraryObjectRoom()
    {
        for (std::size_t i = 0; i < kGuard; ++i)
            m_aBytes[nRoom + i] = kGuardByte;
    }
    CLibraryObjectRoom(const CLibraryObjectRoom&) = delete;
    CLibraryObjectRoom& operator=(const CLibraryObjectRoom&) = delete;
    void* Get() { return m_aBytes; }
    bool IsGuardIntact() const
    {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (m_aBytes[nRoom + i] != kGuardByte)
                return false;
        return true;
    }

private:
    static constexpr std::size_t kGuard = 16;
    static constexpr unsigned char kGuardByte = 0xA5;
    alignas(16) unsigned char m_aBytes[nRoom + kGuard] = {};
};

// The line written when a library object outgrew its room.
CString MarketRoomLine(const char* pszClass, std::size_t nRoom);
