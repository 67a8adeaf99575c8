// The plug-in's binding of the symbol directory, spread table and stock key libraries: every entry point
// found by its platform name in the stand-ins (on Windows those export Microsoft's names, calls and
// layouts), the answers carried back intact, long texts on both sides of the short-string form, and a
// missing library or entry point taken as "not found" with one log line each.
#include "host/MarketLibraries.h"

#include "MarketStore.h"
#include "fw/Library.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps each log line as a std::string, in order of arrival, so that a test can compare the whole
// log at once: an extra line fails it just as a lost one does.
struct CLines
{
    std::vector<std::string> lines;
    void operator()(const CString& strLine) { lines.push_back(Str(strLine)); }
};

// Each test works on the one shared store, refilled before it runs: two exchanges, one spread
// table and two symbols. Codes used as misses, such as exchange 5, spread type 8 and 9999.TW, must
// stay out of this set.
class MarketLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMarketStore& store = CMarketStore::Get();
        store.Clear();
        store.AddExchange(1, "TW");
        store.AddExchange(2, "AN-EXCHANGE-CODE-OF-40-CHARACTERS-LONG.."); // beyond any short form
        SpreadInfo info;
        // Bands 1 to 14 and the fixed tick are not set below, so they stay zero.
        std::memset(&info, 0, sizeof(info));
        info.m_nLibraryWord0 = 0x1234;
        info.m_nDecimals = 2;
        info.m_aBands[0] = {0, 1000, 1, 0};
        // A copy that stopped early would lose this band; its trailing word 0x5678 is checked as
        // well as its tick.
        info.m_aBands[15] = {9000, 2147483647, 500, 0x5678};
        store.AddSpread(7, info);
        // Code, exchange, symbol type, decimals, spread type, lot, lot word, name; the second key has 21
        // characters.
        store.AddSymbol({"2330", "TW", 3, 2, 7, 1, "", "Name of 2330"});
        store.AddSymbol({"LONGPRODUCTCODE123", "TW", 0, 4, 0, 1, "", "Long one"});
        // Comes last, so that the exact call lists in the tests hold nothing from the filling
        // above.
        store.ClearCalls();
    }
    // The store outlives the fixture, so its default content is put back for whichever test runs
    // next.
    void TearDown() override { CMarketStore::Get().LoadDefault(); }

    CLines m_log;
    CMarketLog Log() { return CMarketLog(m_writer); }
    // A member and not a temporary, so the function exists for as long as any log that Log() makes
    // during the test.
    const std::function<void(const CString&)> m_writer = [this](const CString& s) { m_log(s); };
};

TEST_F(MarketLibraries, EveryEntryPointIsFoundInTheTerminalsLibraries)
{
    // Runs over the whole index range, so an entry added before MARKET_ENTRY_COUNT is covered
    // without a change here.
    for (int nEntry = 0; nEntry < MARKET_ENTRY_COUNT; ++nEntry)
        EXPECT_NE(nullptr, GetMarketBinder().Find(nEntry, Log())) << "entry " << nEntry;
    EXPECT_THAT(m_log.lines, IsEmpty());
}

TEST_F(MarketLibraries, ExchangeCodesOfEveryLength)
{
    // Starts with text in it, so that an answer appended rather than assigned would show as
    // "oldTW".
    CString strCode("old");
    EXPECT_EQ(0, MarketFindExchangeCode(1, strCode, Log()));
    EXPECT_EQ("TW", Str(strCode));
    EXPECT_EQ(0, MarketFindExchangeCode(2, strCode, Log()));
    EXPECT_EQ("AN-EXCHANGE-CODE-OF-40-CHARACTERS-LONG..", Str(strCode));
    strCode = "kept";
    // A failed lookup gives a non-zero result and must leave the caller's text alone; it writes no
    // log line either.
    EXPECT_NE(0, MarketFindExchangeCode(5, strCode, Log()));
    EXPECT_EQ("kept", Str(strCode));
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ElementsAre("FindExchangeCode(1)=TW",
                            "FindExchangeCode(2)=AN-EXCHANGE-CODE-OF-40-CHARACTERS-LONG..",
                            "FindExchangeCode(5)=-"));
    EXPECT_THAT(m_log.lines, IsEmpty());
}

TEST_F(MarketLibraries, SymbolsByShortAndLongKeys)
{
    CMarketSymbol symbol;
    ASSERT_TRUE(MarketFindSymbol("2330.TW", &symbol, Log()));
    EXPECT_EQ(3, symbol.m_nSymbType);
    EXPECT_EQ(2, symbol.m_nDP);
    EXPECT_EQ(7, symbol.m_nSpreadType);
    // The same record is used again: 3, 2 and 7 from the first symbol must become 0, 4 and 0, so a
    // field left unwritten shows.
    ASSERT_TRUE(MarketFindSymbol("LONGPRODUCTCODE123.TW", &symbol, Log()));
    EXPECT_EQ(0, symbol.m_nSymbType);
    EXPECT_EQ(4, symbol.m_nDP);
    EXPECT_EQ(0, symbol.m_nSpreadType);
    EXPECT_FALSE(MarketFindSymbol("9999.TW", &symbol, Log()));
    // A null destination is refused before the library is asked: four lookups are made here, but
    // the call list below holds three.
    EXPECT_FALSE(MarketFindSymbol("2330.TW", nullptr, Log()));
    EXPECT_THAT(
        CMarketStore::Get().Calls(),
        ElementsAre("FindSymbol(2330.TW)=0", "FindSymbol(LONGPRODUCTCODE123.TW)=0", "FindSymbol(9999.TW)=1"));
    EXPECT_THAT(m_log.lines, IsEmpty());
}

TEST_F(MarketLibraries, SpreadTablesCopiedWhole)
{
    SpreadInfo info;
    // Filled with ones, so that the zero expected in m_nFixedTick can only come from the copy.
    std::memset(&info, 0xFF, sizeof(info));
    ASSERT_TRUE(MarketGetSpreadInfo(7, &info, Log()));
    EXPECT_EQ(0x1234, info.m_nLibraryWord0);
    EXPECT_EQ(2, info.m_nDecimals);
    EXPECT_EQ(0, info.m_nFixedTick);
    EXPECT_EQ(1000, info.m_aBands[0].m_nUpper);
    EXPECT_EQ(500, info.m_aBands[15].m_nTick);
    EXPECT_EQ(0x5678, info.m_aBands[15].m_nLibraryWord);
    EXPECT_FALSE(MarketGetSpreadInfo(8, &info, Log()));
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ElementsAre("Spread::GetInfo(7)=table", "Spread::GetInfo(8)=none"));
}

TEST_F(MarketLibraries, ProductNamesThroughAKeyMadeAndEnded)
{
    CString strName;
    MarketGetProductName("2330.TW", strName, Log());
    EXPECT_EQ("Name of 2330", Str(strName));
    strName = "kept";
    MarketGetProductName("9999.TW", strName, Log());
    EXPECT_EQ("kept", Str(strName));
    // The key is ended after the failed name lookup too, and each key is ended before the next is
    // made.
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ElementsAre("CStaticKey(2330.TW)", "GetName(2330.TW)", "~CStaticKey(2330.TW)",
                            "CStaticKey(9999.TW)", "GetName(9999.TW)", "~CStaticKey(9999.TW)"));
    EXPECT_THAT(m_log.lines, IsEmpty());
}

TEST_F(MarketLibraries, AKeyLargerThanItsRoomIsEndedUnused)
{
    CString strName("kept");
    MarketGetProductName(kOversizeKeyProduct, strName, Log());
    EXPECT_EQ("kept", Str(strName));
    // No GetName between the two: the key is not used once found too large, yet its destructor
    // still runs.
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ElementsAre("CStaticKey(OVERSIZE.TW)", "~CStaticKey(OVERSIZE.TW)"));
    EXPECT_THAT(m_log.lines,
                ElementsAre("market data object CStaticKey is larger than the 256 bytes reserved; not used"));
}

TEST(MarketBinder, AMissingLibraryOrEntryPointIsNotFoundWithOneLine)
{
    // Two kinds of failure: a library that is there but lacks the entry point, and a missing
    // library asked for under two entry names, which gives a line for each name.
    const CMarketEntryName names[] = {
        {MARKET_DIRECTORY_INSTANCE, kSymbolDirectoryLibrary, "NoSuchEntryPoint"},
        {MARKET_FIND_EXCHANGE_CODE, "daNoSuchLibrary", "AnyName"},
        {MARKET_FIND_SYMBOL, "daNoSuchLibrary", "OtherName"},
    };
    CMarketBinder binder(names, 3);
    CLines log;
    const std::function<void(const CString&)> writer = [&log](const CString& s) { log(s); };
    // The second round shows that a failure is logged once only: ten calls in all leave three
    // lines, and the indexes 3 and -1 give null without any.
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        EXPECT_EQ(nullptr, binder.Find(MARKET_DIRECTORY_INSTANCE, CMarketLog(writer)));
        EXPECT_EQ(nullptr, binder.Find(MARKET_FIND_EXCHANGE_CODE, CMarketLog(writer)));
        EXPECT_EQ(nullptr, binder.Find(MARKET_FIND_SYMBOL, CMarketLog(writer)));
        EXPECT_EQ(nullptr, binder.Find(3, CMarketLog(writer))); // beyond the table
        EXPECT_EQ(nullptr, binder.Find(-1, CMarketLog(writer)));
    }
    // The log shows the library's file name, so the expected text is built with the same function
    // and holds on each platform.
    const std::string strDirectory = Str(FwLibraryFileName(kSymbolDirectoryLibrary));
    const std::string strMissing = Str(FwLibraryFileName("daNoSuchLibrary"));
    EXPECT_THAT(log.lines,
                ElementsAre("market data library " + strDirectory + " has no entry point NoSuchEntryPoint",
                            "market data library " + strMissing + " not found for AnyName",
                            "market data library " + strMissing + " not found for OtherName"));
}

TEST(MarketBinder, ObjectRoomShowsAWriteBeyondIt)
{
    CLibraryObjectRoom<8> room;
    // Fills the room exactly to its end, which must not disturb the guard.
    std::memset(room.Get(), 0x11, 8);
    EXPECT_TRUE(room.IsGuardIntact());
    // Offset 23 is the sixteenth byte past the 8 bytes of room, so the guard has to reach at least
    // that far to notice the write.
    static_cast<unsigned char*>(room.Get())[8 + 15] = 0;
    EXPECT_FALSE(room.IsGuardIntact());
}
} // namespace
