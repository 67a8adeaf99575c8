// Market files read as a market: each fault of a broken file refused with the file, its line and what is
// wrong, nothing of a refused file kept; the built-in market passes the same checks.
#include "MarketStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

// The declaration stands outside the unnamed namespace below; inside it, the name would refer to a
// different array, local to this file. The definition needs extern too, because a const array at
// namespace scope otherwise has internal linkage and the link would fail.
extern const char g_szDefaultMarket[];

namespace
{
// One refused text with the message it must give. The struct holds only pointers to string
// literals, so the cases can be copied freely and outlive every test.
struct BrokenMarketCase
{
    // Serves both as the test's name suffix and as part of the file name, so it must be unique and
    // made of letters and digits.
    const char* pszName;
    // The whole file text. A spread line gives its fixed tick before its bands, and a band reads
    // start:end:tick, so 900:max:5 starts at 900 with tick 5.
    const char* pszText;
    int nLine;
    const char* pszWhy;
};

// The store is one object shared by all tests, so the fixture loads the default market on both
// sides of each case.
class BrokenMarketFile : public ::testing::TestWithParam<BrokenMarketCase>
{
protected:
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
    void TearDown() override
    {
        // Runs even when an expectation failed, so a broken file that was wrongly accepted does
        // not leak its items into the next test.
        CMarketStore::Get().LoadDefault();
        if (!m_strPath.empty())
            std::remove(m_strPath.c_str());
    }

    std::string WriteMarket(const std::string& strText)
    {
        // The path is kept in the member so that TearDown can remove the file; the case name keeps
        // the cases' files apart.
        m_strPath = ::testing::TempDir() + "market-" + GetParam().pszName + ".txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadFile opens it. Binary mode writes the line ends exactly as given.
        std::ofstream(m_strPath, std::ios::binary) << strText;
        return m_strPath;
    }

    std::string m_strPath;
};
} // namespace

// Each case breaks one rule on the line named; the good items around it come before and after the fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMarketFile,
    ::testing::Values(
        BrokenMarketCase{"SymbolOnAnUndeclaredExchange",
                         "exchange 9 XX\nsymbol 1111 XX 1 2 1 1000 張 A\n"
                         "symbol 2222 YY 1 2 1 1000 張 B\n",
                         3, "symbol 2222.YY is on the exchange YY, which no exchange line declares"},
        BrokenMarketCase{"SpreadTypeNotDefined",
                         "spread 9 2 0 0:max:1\nsymbol 1111 TW 1 2 9 1000 張 A\n"
                         "symbol 2222 TW 1 2 7 1000 張 B\n",
                         3, "symbol 2222.TW names the spread type 7, which no spread line defines"},
        BrokenMarketCase{"OverlappingBands", "# stocks\nspread 9 2 0 0:1000:1 900:max:5\n", 2,
                         "spread 9: band 2 (900:max:5) starts at 900, not where band 1 ends (1000)"},
        BrokenMarketCase{"BandsWithAGap", "spread 9 2 0 0:1000:1 1200:max:5\n", 1,
                         "spread 9: band 2 (1200:max:5) starts at 1200, not where band 1 ends (1000)"},
        BrokenMarketCase{"BandThatDoesNotRise", "spread 9 2 0 0:1000:1 1000:1000:5 1000:max:10\n", 1,
                         "spread 9: band 2 (1000:1000:5) does not rise"},
        BrokenMarketCase{"LastBandNotEndingAtMax", "\nspread 9 2 0 0:1000:1 1000:5000:5\n", 2,
                         "spread 9: band 2 (1000:5000:5) is the last band and ends at 5000, not at max"},
        BrokenMarketCase{"TickOfZero", "spread 9 2 0 0:1000:0 1000:max:5\n", 1,
                         "spread 9: band 1 (0:1000:0) has the tick 0: a tick must be above 0"},
        BrokenMarketCase{"NegativeTick", "spread 9 2 0 0:max:-5\n", 1,
                         "spread 9: band 1 (0:max:-5) has the tick -5: a tick must be above 0"},
        BrokenMarketCase{"NegativeFixedTick", "spread 9 0 -1\n", 1, "spread 9: the fixed tick -1 is below 0"},
        BrokenMarketCase{"NoTickAtAll", "spread 9 0 0\n", 1,
                         "spread 9: a spread with the fixed tick 0 needs its bands"},
        BrokenMarketCase{"FixedTickWithBands", "spread 9 0 5 0:max:1\n", 1,
                         "spread 9: a spread with a fixed tick takes no bands"},
        BrokenMarketCase{"LotOfZero", "symbol 1111 TW 1 2 1 0 張 A\n", 1,
                         "symbol 1111.TW has the lot 0: a lot must be 1 unit or more"},
        BrokenMarketCase{"NegativeLot", "symbol 1111 TW 1 2 1 -1000 張 A\n", 1,
                         "symbol 1111.TW has the lot -1000: a lot must be 1 unit or more"},
        BrokenMarketCase{"LineThatDoesNotRead", "exchange 9 XX\nsymbol 1111 XX 1 2\n", 2,
                         "symbol needs code, exchange, type, decimals, spread type, lot, unit and name"}),
    [](const ::testing::TestParamInfo<BrokenMarketCase>& info) { return std::string(info.param.pszName); });

TEST_P(BrokenMarketFile, IsRefusedWithItsLineAndNothingOfItIsKept)
{
    const BrokenMarketCase& c = GetParam();
    const std::string strPath = WriteMarket(c.pszText);
    std::string strError;
    EXPECT_FALSE(CMarketStore::Get().LoadFile(strPath, &strError));
    const std::string strPlace = "market file " + strPath + " line " + std::to_string(c.nLine) + ": ";
    // rfind with position 0 can match only at the start, so this is a prefix test: the message
    // must open with the file and line.
    EXPECT_EQ(0u, strError.rfind(strPlace, 0)) << strError;
    EXPECT_NE(std::string::npos, strError.find(c.pszWhy)) << strError;
    // The items before the fault and after it are not added either.
    CMarketStore& store = CMarketStore::Get();
    // Between them, these four lookups cover the names the cases introduce. In the first case,
    // exchange XX and symbol 1111 are valid and precede the fault, so a loader adding items as it
    // reads would leave them here.
    EXPECT_EQ(nullptr, store.FindSymbol("1111.XX"));
    EXPECT_EQ(nullptr, store.FindSymbol("1111.TW"));
    EXPECT_EQ(nullptr, store.FindSpread(9));
    EXPECT_EQ(-1, store.FindExchangeNumber("XX"));
}

TEST(MarketFile, TheBuiltInMarketPassesTheChecks)
{
    CMarketStore& store = CMarketStore::Get();
    // Cleared first, so that TXF.TF below has to come from this load and not from a market loaded
    // earlier.
    store.Clear();
    std::string strError;
    EXPECT_TRUE(store.LoadText(g_szDefaultMarket, &strError)) << strError;
    EXPECT_NE(nullptr, store.FindSymbol("TXF.TF"));
    store.LoadDefault();
}

TEST(MarketFile, TakesItsExchangeAndSpreadFromTheFileInAnyOrderOrFromTheMarket)
{
    CMarketStore& store = CMarketStore::Get();
    store.LoadDefault();
    std::string strError;
    // Symbol 1111 names exchange XX and spread 9 before their lines appear, so references can be
    // settled only once the whole text is read. TW and the spread types 1 and 0 are not declared
    // here and must come from the market already loaded.
    EXPECT_TRUE(store.LoadText("symbol 1111 XX 1 2 9 1 口 A\nspread 9 0 0 -100:0:5 0:max:1\nexchange 9 XX\n"
                               "symbol 2222 TW 1 2 1 1000 張 B\nsymbol 3333 TW 0 2 0 1 股 C\n",
                               &strError))
        << strError;
    ASSERT_NE(nullptr, store.FindSymbol("1111.XX"));
    EXPECT_NE(nullptr, store.FindSymbol("2222.TW"));
    EXPECT_NE(nullptr, store.FindSymbol("3333.TW"));
    EXPECT_EQ(9, store.FindExchangeNumber("XX"));
    // ASSERT stops the test here on null, since the next line dereferences the result.
    ASSERT_NE(nullptr, store.FindSpread(9));
    // A band may start below zero, and the first band in the text stays at index 0.
    EXPECT_EQ(-100, store.FindSpread(9)->m_aBands[0].m_nLower);
    store.LoadDefault();
}

TEST(MarketFile, AFileThatCannotBeReadSaysWhy)
{
    std::string strError;
    EXPECT_FALSE(CMarketStore::Get().LoadFile("/nonexistent/market.txt", &strError));
    EXPECT_EQ("cannot read market file /nonexistent/market.txt: No such file or directory", strError);
    // A folder needs its own check: on Linux, fopen can open one for reading and only the read
    // fails. The exact comparison also shows that the earlier message in strError is replaced, not
    // extended.
    EXPECT_FALSE(CMarketStore::Get().LoadFile(::testing::TempDir(), &strError));
    EXPECT_EQ("cannot read market file " + ::testing::TempDir() + ": it is a folder", strError);
}
