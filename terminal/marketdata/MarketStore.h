// The data behind the terminal's four market-data stand-ins (quote proxy, symbol directory, spread table,
// stock key): exchanges, symbols with their tick tables, lot sizes, unit words and names, the open symbol
// handles with their subscriptions, and a record of every call made to the four libraries, in order.
// Tests and the host simulator fill it through this control API; by default it holds DefaultMarket.txt.
#pragma once

#include "host/MarketData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The product whose stock key writes 4 bytes beyond the room that the plug-in reserves for a key.
inline constexpr const char kOversizeKeyProduct[] = "OVERSIZE.TW";

struct MdSymbol
{
    std::string strCode;     // as in quote records, e.g. "2330"
    std::string strExchange; // exchange code, e.g. "TW"
    int nSymbType = 1;
    int nDP = 2;
    int nSpreadType = 0;
    int nLot = 1;
    std::string strUnit;                                            // code page 950
    std::string strName;                                            // code page 950
    std::string Key() const { return strCode + "." + strExchange; } // the product id, e.g. "2330.TW"
};

struct MdHandle
{
    std::string strSymbol;
    int nQuoteSubscriptions = 0;
    int nTickSubscriptions = 0;
};

class CMarketStore
{
public:
    static CMarketStore& Get();

    // Replaces everything with the default market (the calls recorded are kept).
    void LoadDefault();
    void Clear();
    // Items in the format of DefaultMarket.txt, added to what is there (texts in UTF-8), each checked as a
    // market: every symbol's exchange declared and spread type defined, its lot 1 or more, every tick
    // table able to price every price from its first band up. False, with nothing added and a one-line
    // reason "<source> line <n>: ...", on the first line that does not parse or does not check.
    bool LoadText(const std::string& strText, std::string* pError,
                  const std::string& strSource = "market data");
    bool LoadFile(const std::string& strPath, std::string* pError);

    void AddExchange(int nNumber, const std::string& strCode);
    void AddSpread(int nType, const SpreadInfo& info);
    void AddSymbol(const MdSymbol& symbol); // replaces one with the same key

    const MdSymbol* FindSymbol(const std::string& strKey) const;
    const std::string* FindExchange(int nNumber) const;
    int FindExchangeNumber(const std::string& strCode) const; // -1 when unknown
    const SpreadInfo* FindSpread(int nType) const;
    std::vector<MdSymbol> Symbols() const;

    // Quote proxy handles.
    TqHandle OpenHandle(const std::string& strSymbol); // 0 for an unknown symbol
    bool CloseHandle(TqHandle hSymbol);
    MdHandle* FindHandle(TqHandle hSymbol);
    int OpenHandleCount() const { return static_cast<int>(m_handles.size()); }

    // The record of calls: one line each, e.g. "TqGetSymbol(2330.TW)=1". SetRecording(false) stops
    // writing them down (a fuzzer's terminal); the calls act all the same.
    void Record(const std::string& strCall)
    {
        if (m_bRecording)
            m_calls.push_back(strCall);
    }
    // The same with the line made by makeText, called only when the line is written down: a terminal that
    // does not record makes no text for its calls.
    template <class MakeText> void RecordMade(const MakeText& makeText)
    {
        if (m_bRecording)
            m_calls.push_back(makeText());
    }
    void SetRecording(bool bRecording) { m_bRecording = bRecording; }
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // A call of the quote proxy, its line made by makeText, recorded; then the hooks, if set, before the
    // call acts: a terminal whose quote proxy calls the plug-in back from inside its own calls. The line is
    // made only for the record or a hook that reads it.
    template <class MakeText> void RecordQuoteProxy(const MakeText& makeText)
    {
        if (m_bRecording || m_fnQuoteProxyHook)
            RecordQuoteProxyLine(makeText());
        if (m_fnQuoteProxyNotice)
        {
            // A copy: the hook may set another one while it runs.
            const std::function<void()> fnNotice = m_fnQuoteProxyNotice;
            fnNotice();
        }
    }
    void SetQuoteProxyHook(std::function<void(const std::string&)> fnHook) { m_fnQuoteProxyHook = fnHook; }
    // The same hook without the call's line (no line is made for it).
    void SetQuoteProxyNotice(std::function<void()> fnNotice) { m_fnQuoteProxyNotice = fnNotice; }

private:
    CMarketStore();
    explicit CMarketStore(int); // empty: the default market's own reading
    // Sorted by number, type and handle: lists rather than trees, so that copying the default market back
    // and adding the few items of a fuzz input reuse the room they had (a fuzzer's terminal does it for
    // every input).
    std::vector<std::pair<int, std::string>> m_exchanges;
    std::vector<std::pair<int, SpreadInfo>> m_spreads;
    std::vector<MdSymbol> m_symbols;
    std::vector<std::pair<TqHandle, MdHandle>> m_handles; // handles grow, so the list stays sorted
    TqHandle m_nNextHandle = 1;
    std::vector<std::string> m_calls;
    bool m_bRecording = true;
    bool m_bChanged = true; // the data differ from the default market's (LoadDefault then copies it)
    std::function<void(const std::string&)> m_fnQuoteProxyHook;
    std::function<void()> m_fnQuoteProxyNotice;

    void RecordQuoteProxyLine(const std::string& strCall);
};
