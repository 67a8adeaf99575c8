/*
 * Turns market text into lists of exchanges, tick tables and symbols, and answers lookups on them.
 * Loading runs in two stages: LoadText parses and checks the lines into local lists, then hands
 * them to AddExchange, AddSpread and AddSymbol, so a refusal leaves the store as it was.
 * Exchanges, spreads and handles are vectors sorted by key and searched by halving, while symbols
 * keep their order of arrival and are scanned. Changes to the market lists set m_bChanged, which
 * tells LoadDefault whether the default lists must be copied back; handles are outside that flag
 * and are reset on each LoadDefault.
 */
#include "MarketStore.h"

#include "fw/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern const char g_szDefaultMarket[]; // DefaultMarket.txt, embedded at build time

namespace
{
// Accepts a text only when the number reaches its end and lies within nMin to nMax, so "12x" is
// refused because the parse stops at the x. On failure *pnOut keeps its value.
bool ParseInt(const std::string& strText, long long nMin, long long nMax, int* pnOut)
{
    // strtoll reads an empty text as 0 and stops at its terminator, which would pass the tests
    // below as a valid 0.
    if (strText.empty())
        return false;
    char* pEnd = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old value would make
    // a good number look out of range.
    errno = 0;
    long long n = std::strtoll(strText.c_str(), &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || n < nMin || n > nMax)
        return false;
    *pnOut = static_cast<int>(n);
    return true;
}
} // namespace

CMarketStore& CMarketStore::Get()
{
    static CMarketStore s_store;
    return s_store;
}

// m_bChanged starts out true, so this first LoadDefault does copy the three lists.
CMarketStore::CMarketStore()
{
    LoadDefault();
}

// Must not call LoadDefault: this constructor runs while LoadDefault initialises its static
// s_default, and a second entry there would start the same initialisation again.
CMarketStore::CMarketStore(int) {}

// Runs when recording is on or a hook is set; Record tests the recording flag itself, so with
// recording off the hook still gets its line. The line is recorded before the hook runs, so calls
// the hook makes are recorded after it.
void CMarketStore::RecordQuoteProxyLine(const std::string& strCall)
{
    Record(strCall);
    if (m_fnQuoteProxyHook)
    {
        // A copy: the hook may set another one while it runs.
        const std::function<void(const std::string&)> fnHook = m_fnQuoteProxyHook;
        fnHook(strCall);
    }
}

// Handle numbers start again at 1, so a number kept from before may later name another symbol. The
// recorded calls and the hooks stay.
void CMarketStore::Clear()
{
    m_bChanged = true;
    m_exchanges.clear();
    m_spreads.clear();
    m_symbols.clear();
    m_handles.clear();
    m_nNextHandle = 1;
}

void CMarketStore::LoadDefault()
{
    // Read once; later loads copy what it gave (a fuzzer loads it before every input).
    static const CMarketStore s_default = []
    {
        CMarketStore store(0);
        std::string strError;
        store.LoadText(g_szDefaultMarket, &strError);
        return store;
    }();
    // With the flag false the three lists still equal the defaults and the copy is skipped. Code
    // that changes one of them must set m_bChanged, or its change would survive the next
    // LoadDefault.
    if (m_bChanged)
    {
        m_exchanges = s_default.m_exchanges;
        m_spreads = s_default.m_spreads;
        m_symbols = s_default.m_symbols;
        m_bChanged = false;
    }
    // Opening and closing handles does not set m_bChanged, so they are reset here whether or not
    // the lists were copied.
    m_handles.clear();
    m_nNextHandle = 1;
}

bool CMarketStore::LoadFile(const std::string& strPath, std::string* pError)
{
    std::error_code error;
    // Some platforms let a stream open a folder and fail only on reading, so this is tested first.
    // The error_code form does not throw: a path that does not exist counts as no folder and gets
    // its message from the failed open below.
    if (std::filesystem::is_directory(strPath, error))
    {
        if (pError != nullptr)
            *pError = "cannot read market file " + strPath + ": it is a folder";
        return false;
    }
    // Cleared so that the message below cannot report the reason of an earlier, unrelated failure.
    errno = 0;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        if (pError != nullptr)
            *pError = "cannot read market file " + strPath + ": " +
                      (errno != 0 ? std::strerror(errno) : "it cannot be opened");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadText(text.str(), pError, "market file " + strPath);
}

namespace
{
// An item of a market text with the line it came from, checked with the rest before any joins the store.
template <class T> struct CLineItem
{
    int nLine;
    T item;
};

// Why a tick table cannot price every price from its first band up, or empty when it can: a fixed tick
// above 0 without bands, or bands rising from one to the next without a gap, each with a tick above 0,
// the last ending at max.
std::string TickTableFault(const SpreadInfo& info, int nBands)
{
    if (info.m_nFixedTick < 0)
        return "the fixed tick " + std::to_string(info.m_nFixedTick) +
               " is below 0; give a tick above 0, or 0 for a table of bands";
    if (info.m_nFixedTick > 0)
        return nBands == 0 ? ""
                           : "a spread with a fixed tick takes no bands; give the fixed tick 0 to use them";
    if (nBands == 0)
        return "a spread with the fixed tick 0 needs its bands (lower:upper:tick ...)";
    for (int i = 0; i < nBands; ++i)
    {
        const SpreadBand& band = info.m_aBands[i];
        const std::string strBand = "band " + std::to_string(i + 1) + " (" + std::to_string(band.m_nLower) +
                                    ":" + (band.m_nUpper == INT_MAX ? "max" : std::to_string(band.m_nUpper)) +
                                    ":" + std::to_string(band.m_nTick) + ")";
        if (band.m_nTick <= 0)
            return strBand + " has the tick " + std::to_string(band.m_nTick) +
                   ": a tick must be above 0, or prices in the band cannot move";
        if (band.m_nUpper <= band.m_nLower)
            return strBand + " does not rise: its upper bound must be above its lower";
        // For example, 0:1000:1 followed by 1000:max:5 passes, while 0:1000:1 followed by
        // 1200:max:5 fails at band 2, because prices from 1000 to 1199 would have no tick. A band
        // ending at max can only be the last: its follower would have to start at INT_MAX and
        // could not rise above it.
        if (i > 0 && band.m_nLower != info.m_aBands[i - 1].m_nUpper)
            return strBand + " starts at " + std::to_string(band.m_nLower) + ", not where band " +
                   std::to_string(i) + " ends (" + std::to_string(info.m_aBands[i - 1].m_nUpper) +
                   "): bands must rise one after the other without a gap or an overlap";
        if (i == nBands - 1 && band.m_nUpper != INT_MAX)
            return strBand + " is the last band and ends at " + std::to_string(band.m_nUpper) +
                   ", not at max: prices from there up would have no tick";
    }
    return "";
}
} // namespace

bool CMarketStore::LoadText(const std::string& strText, std::string* pError, const std::string& strSource)
{
    std::istringstream lines(strText);
    std::string strLine;
    int nLine = 0;
    // Takes nLine by reference, so the message names whatever line nLine holds at the moment of
    // failure; the symbol checks after the reading loop rely on this. It returns false so that
    // callers can return its result directly.
    auto fail = [&](const std::string& strWhy)
    {
        if (pError != nullptr)
            *pError = strSource + " line " + std::to_string(nLine) + ": " + strWhy;
        return false;
    };
    // Read whole and checked as a market before anything joins the store: a refused text changes nothing.
    std::vector<CLineItem<std::pair<int, std::string>>> exchanges;
    std::vector<CLineItem<std::pair<int, SpreadInfo>>> spreads;
    std::vector<CLineItem<MdSymbol>> symbols;
    while (std::getline(lines, strLine))
    {
        ++nLine;
        // Files are read in binary mode, so a line ending in CR LF still has its CR here; left in
        // place it would become part of a symbol's name.
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        std::istringstream words(strLine);
        std::string strKind;
        if (!(words >> strKind) || strKind[0] == '#')
            continue;
        if (strKind == "exchange")
        {
            std::string strNumber, strCode;
            int nNumber = 0;
            if (!(words >> strNumber >> strCode) || !ParseInt(strNumber, SHRT_MIN, SHRT_MAX, &nNumber))
                return fail("exchange needs a number and a code");
            exchanges.push_back({nLine, {nNumber, strCode}});
        }
        else if (strKind == "spread")
        {
            std::string strType, strDecimals, strFixed;
            int nType = 0, nDecimals = 0, nFixed = 0;
            // Types start at 1 because a symbol uses spread type 0 to say that it has no tick
            // table.
            if (!(words >> strType >> strDecimals >> strFixed) || !ParseInt(strType, 1, SHRT_MAX, &nType) ||
                !ParseInt(strDecimals, SHRT_MIN, SHRT_MAX, &nDecimals) ||
                !ParseInt(strFixed, SHRT_MIN, SHRT_MAX, &nFixed))
                return fail("spread needs a type, decimals and a fixed tick");
            SpreadInfo info;
            // Bands the line does not give stay all zero, as does the whole band array of a
            // fixed-tick spread.
            std::memset(&info, 0, sizeof(info));
            info.m_nDecimals = static_cast<std::int16_t>(nDecimals);
            info.m_nFixedTick = static_cast<std::int16_t>(nFixed);
            std::string strBand;
            int nBand = 0;
            while (words >> strBand)
            {
                // Tested before the band is stored, so a 17th band is refused rather than written
                // past index 15.
                if (nBand >= 16)
                    return fail("a spread table holds at most 16 bands");
                // For "1000:max:5" p1 is 4 and p2 is 8, giving the lower text "1000", the upper
                // "max" and the tick "5". A band with one colon or none leaves p2 at npos and is
                // refused; a third colon lands in the tick text, which ParseInt refuses.
                size_t p1 = strBand.find(':');
                size_t p2 = p1 == std::string::npos ? p1 : strBand.find(':', p1 + 1);
                int nLower = 0, nUpper = 0, nTick = 0;
                std::string strUpper = p2 == std::string::npos ? "" : strBand.substr(p1 + 1, p2 - p1 - 1);
                // The p2 test comes first and ends the condition, so the substr calls run only
                // when both colons were found. For "max" the comma expression sets nUpper to
                // INT_MAX and yields true.
                if (p2 == std::string::npos || !ParseInt(strBand.substr(0, p1), INT_MIN, INT_MAX, &nLower) ||
                    !(strUpper == "max" ? (nUpper = INT_MAX, true)
                                        : ParseInt(strUpper, INT_MIN, INT_MAX, &nUpper)) ||
                    !ParseInt(strBand.substr(p2 + 1), SHRT_MIN, SHRT_MAX, &nTick))
                    return fail("a band is lower:upper:tick");
                info.m_aBands[nBand].m_nLower = nLower;
                info.m_aBands[nBand].m_nUpper = nUpper;
                info.m_aBands[nBand].m_nTick = static_cast<std::int16_t>(nTick);
                ++nBand;
            }
            const std::string strFault = TickTableFault(info, nBand);
            if (!strFault.empty())
                return fail("spread " + strType + ": " + strFault);
            spreads.push_back({nLine, {nType, info}});
        }
        else if (strKind == "symbol")
        {
            MdSymbol symbol;
            std::string strType, strDP, strSpread, strLot, strUnit;
            if (!(words >> symbol.strCode >> symbol.strExchange >> strType >> strDP >> strSpread >> strLot >>
                  strUnit) ||
                !ParseInt(strType, INT_MIN, INT_MAX, &symbol.nSymbType) ||
                !ParseInt(strDP, INT_MIN, INT_MAX, &symbol.nDP) ||
                !ParseInt(strSpread, SHRT_MIN, SHRT_MAX, &symbol.nSpreadType) ||
                !ParseInt(strLot, INT_MIN, INT_MAX, &symbol.nLot))
                return fail("symbol needs code, exchange, type, decimals, spread type, lot, unit and name");
            if (symbol.nLot <= 0)
                return fail("symbol " + symbol.Key() + " has the lot " + strLot +
                            ": a lot must be 1 unit or more (1 for a contract, 1000 for a Taiwan stock)");
            // The name is the rest of the line after the unit, so it may contain spaces. Leading
            // spaces are dropped, and a missing name gives an empty one without a failure.
            std::string strName;
            std::getline(words, strName);
            size_t nFirst = strName.find_first_not_of(' ');
            strName = nFirst == std::string::npos ? "" : strName.substr(nFirst);
            symbol.strUnit = FwUtf8ToCp950(strUnit);
            symbol.strName = FwUtf8ToCp950(strName);
            symbols.push_back({nLine, symbol});
        }
        else
        {
            return fail("unknown item '" + strKind + "'");
        }
    }

    // A symbol's exchange and tick table may come from this text (before or after it) or from the store.
    for (const auto& lineSymbol : symbols)
    {
        const MdSymbol& symbol = lineSymbol.item;
        // Puts back the line this symbol came from; after the reading loop nLine holds the number
        // of the last line.
        nLine = lineSymbol.nLine;
        const bool bExchange =
            FindExchangeNumber(symbol.strExchange) >= 0 ||
            std::any_of(exchanges.begin(), exchanges.end(),
                        [&](const auto& exchange) { return exchange.item.second == symbol.strExchange; });
        if (!bExchange)
            return fail("symbol " + symbol.Key() + " is on the exchange " + symbol.strExchange +
                        ", which no exchange line declares; add one, e.g. 'exchange <number> " +
                        symbol.strExchange + "'");
        const bool bSpread =
            symbol.nSpreadType == 0 || FindSpread(symbol.nSpreadType) != nullptr ||
            std::any_of(spreads.begin(), spreads.end(),
                        [&](const auto& spread) { return spread.item.first == symbol.nSpreadType; });
        if (!bSpread)
            return fail(
                "symbol " + symbol.Key() + " names the spread type " + std::to_string(symbol.nSpreadType) +
                ", which no spread line defines; define it, or give 0 for a product without a tick table");
    }

    // No check is left to fail from here on. Items go in by text order, so of two with the same
    // key the later one stays.
    for (const auto& exchange : exchanges)
        AddExchange(exchange.item.first, exchange.item.second);
    for (const auto& spread : spreads)
        AddSpread(spread.item.first, spread.item.second);
    for (const auto& symbol : symbols)
        AddSymbol(symbol.item);
    m_bChanged = true;
    return true;
}

namespace
{
// The place of nKey in a list sorted by key: its item, or where it would go.
template <class Items, class Key> auto KeyPlace(Items& items, Key nKey)
{
    // Needs the list in rising key order. With the keys 1, 3 and 7, asking for 3 gives its item, 5
    // gives the item of 7, and 9 gives the end, so callers must compare the key before they use
    // the item.
    return std::lower_bound(items.begin(), items.end(), nKey,
                            [](const auto& item, Key n) { return item.first < n; });
}

// The value filed under nKey, or null.
template <class Items, class Key> auto FindKey(Items& items, Key nKey) -> decltype(&items.begin()->second)
{
    auto it = KeyPlace(items, nKey);
    // The pointer leads into the vector itself, so it holds only until an item is inserted or
    // erased or the list is reloaded.
    return it != items.end() && it->first == nKey ? &it->second : nullptr;
}

template <class T> void SetKey(std::vector<std::pair<int, T>>& items, int nKey, const T& value)
{
    // Inserting at the place found keeps the list sorted, which the searches depend on.
    auto it = KeyPlace(items, nKey);
    if (it != items.end() && it->first == nKey)
        it->second = value;
    else
        items.emplace(it, nKey, value);
}

// Character i of a symbol's key "<code>.<exchange>", read in place.
char KeyChar(const MdSymbol& symbol, size_t i)
{
    // With code "2330" and exchange "TW", i from 0 to 3 reads the code, 4 gives the dot and 5
    // reads the T. i must be below the length of the whole key.
    const size_t nCode = symbol.strCode.size();
    return i < nCode ? symbol.strCode[i] : i == nCode ? '.' : symbol.strExchange[i - nCode - 1];
}

// Whether two symbols have the same key (no key made).
bool SameKey(const MdSymbol& a, const MdSymbol& b)
{
    // Compares the joined keys and not the two parts, so code "A.B" on exchange "C" equals code
    // "A" on exchange "B.C": both are "A.B.C".
    const size_t nLength = a.strCode.size() + 1 + a.strExchange.size();
    if (nLength != b.strCode.size() + 1 + b.strExchange.size())
        return false;
    for (size_t i = 0; i < nLength; ++i)
        if (KeyChar(a, i) != KeyChar(b, i))
            return false;
    return true;
}
} // namespace

void CMarketStore::AddExchange(int nNumber, const std::string& strCode)
{
    m_bChanged = true;
    SetKey(m_exchanges, nNumber, strCode);
}

void CMarketStore::AddSpread(int nType, const SpreadInfo& info)
{
    m_bChanged = true;
    SetKey(m_spreads, nType, info);
}

void CMarketStore::AddSymbol(const MdSymbol& symbol)
{
    m_bChanged = true;
    for (MdSymbol& existing : m_symbols)
    {
        if (SameKey(existing, symbol))
        {
            // Overwritten in its place, so a replaced symbol keeps its position in the list that
            // Symbols returns.
            existing = symbol;
            return;
        }
    }
    m_symbols.push_back(symbol);
}

const MdSymbol* CMarketStore::FindSymbol(const std::string& strKey) const
{
    // The key is "<code>.<exchange>", compared in place (no key made per symbol).
    for (const MdSymbol& symbol : m_symbols)
    {
        const size_t nCode = symbol.strCode.size();
        // The length test goes first: it guarantees that strKey[nCode] and the positions given to
        // compare lie inside the key. "2330.TW" has 7 characters, 4 + 1 + 2. The pointer returned
        // leads into m_symbols, so adding a symbol or reloading may invalidate it.
        if (strKey.size() == nCode + 1 + symbol.strExchange.size() &&
            strKey.compare(0, nCode, symbol.strCode) == 0 && strKey[nCode] == '.' &&
            strKey.compare(nCode + 1, std::string::npos, symbol.strExchange) == 0)
            return &symbol;
    }
    return nullptr;
}

const std::string* CMarketStore::FindExchange(int nNumber) const
{
    return FindKey(m_exchanges, nNumber);
}

// The list is sorted by number, so a code filed under several numbers gives the lowest.
int CMarketStore::FindExchangeNumber(const std::string& strCode) const
{
    for (const auto& [nNumber, strName] : m_exchanges)
        if (strName == strCode)
            return nNumber;
    return -1;
}

const SpreadInfo* CMarketStore::FindSpread(int nType) const
{
    return FindKey(m_spreads, nType);
}

std::vector<MdSymbol> CMarketStore::Symbols() const
{
    return m_symbols;
}

TqHandle CMarketStore::OpenHandle(const std::string& strSymbol)
{
    if (FindSymbol(strSymbol) == nullptr)
        return 0;
    // Each call gives a new handle, even for a symbol that is already open. Numbers start at 1,
    // which leaves 0 free to mean failure, and since they only grow between resets, appending
    // keeps m_handles sorted.
    TqHandle h = m_nNextHandle++;
    m_handles.emplace_back(h, MdHandle());
    m_handles.back().second.strSymbol = strSymbol;
    return h;
}

bool CMarketStore::CloseHandle(TqHandle hSymbol)
{
    auto it = KeyPlace(m_handles, hSymbol);
    // The search gives the next higher handle when hSymbol is not open, so without the comparison
    // another symbol's handle would be closed.
    if (it == m_handles.end() || it->first != hSymbol)
        return false;
    m_handles.erase(it);
    return true;
}

MdHandle* CMarketStore::FindHandle(TqHandle hSymbol)
{
    // Null for a handle that is not open. Opening or closing any handle may move the entries, so
    // look it up again afterwards.
    return FindKey(m_handles, hSymbol);
}
