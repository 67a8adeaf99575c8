// An order takes one path whatever its source: given on the command line, in a scenario's "orders", as a
// scenario's order event, or kept among a store's events to come, it is checked, defaulted and priced by
// the same code, so that each source gives the same timeline, the same warnings and refusals and the same
// exit code.
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace
{
// A product of a market file of the test's, which the simulator's market does not quote.
const char kUnquotedMarket[] = "symbol 9999 TW 1 2 1 1000 張 測試\n";

struct COrderPathCase
{
    const char* pszName;
    std::vector<std::pair<std::string, std::string>> fields; // the order's fields, as the user writes them
    bool bUnquotedMarket;                                    // with --market of kUnquotedMarket
    int nExit;
    // The price of every slice sent (0: none is sent), and the line of the warning or the error as every
    // source says it once the source's own words are taken out (see Plain), empty for none.
    double fSentPrice;
    const char* pszLine;
};

void PrintTo(const COrderPathCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class SimulatorOrderPath : public ::testing::TestWithParam<COrderPathCase>
{
};

const std::vector<std::pair<std::string, std::string>> kSell2884 = {
    {"product", "2884.TW"}, {"side", "sell"}, {"volume", "2000"}, {"slice", "1000"}};

std::vector<std::pair<std::string, std::string>>
Sell2884(std::vector<std::pair<std::string, std::string>> more)
{
    std::vector<std::pair<std::string, std::string>> fields = kSell2884;
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

std::string ReplaceAll(std::string strText, const std::string& strOld, const std::string& strNew)
{
    for (size_t nAt = strText.find(strOld); nAt != std::string::npos; nAt = strText.find(strOld, nAt))
    {
        strText.replace(nAt, strOld.size(), strNew);
        nAt += strNew.size();
    }
    return strText;
}

// A message (one line) without the words of its source: the command line's options ("--price 150.53",
// "--slice: ", " (see --help)", "the order of the command line") and a scenario's place ("FILE: order 1: ",
// "FILE: event 1: ").
std::string Plain(std::string strText, const std::string& strFile)
{
    if (strFile.empty())
    {
        const std::string strHelp = " (see --help)";
        if (strText.size() > strHelp.size() &&
            strText.compare(strText.size() - strHelp.size(), strHelp.size(), strHelp) == 0)
            strText.erase(strText.size() - strHelp.size());
        strText = std::regex_replace(strText, std::regex("(^|: )--[a-z0-9-]+: "), "$1");
        strText = ReplaceAll(strText, "the order of the command line", "ORDER");
        return std::regex_replace(strText, std::regex("--([a-z])"), "$1");
    }
    for (const char* pszPlace : {": order 1", ": event 1"})
    {
        strText = ReplaceAll(strText, strFile + pszPlace + ": ", "");
        strText = ReplaceAll(strText, strFile + pszPlace, "ORDER");
    }
    return strText;
}

// The run as the sources may differ in it: ids and stored strings are new in every run.
std::vector<std::string> Timeline(const CSimRun& run, const std::string& strFile)
{
    const std::regex id("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::vector<std::string> lines;
    for (json event : run.events)
    {
        if (event.contains("message"))
            event["message"] = Plain(event["message"].get<std::string>(), strFile);
        lines.push_back(std::regex_replace(event.dump(), id, "ID"));
    }
    return lines;
}

std::string PlainErr(const std::string& strErr, const std::string& strFile)
{
    std::string strPlain;
    for (size_t nAt = 0; nAt < strErr.size();)
    {
        size_t nEnd = strErr.find('\n', nAt);
        nEnd = nEnd == std::string::npos ? strErr.size() : nEnd;
        strPlain += Plain(strErr.substr(nAt, nEnd - nAt), strFile) + "\n";
        nAt = nEnd + 1;
    }
    return strPlain;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorOrderPath,
    ::testing::Values(
        // Every price type.
        COrderPathCase{"LimitWithoutAPriceTakesTheProductsQuote", kSell2884, false, 0, 28.55,
                       "product 2884.TW without price: the limit is its current quote 28.55"},
        COrderPathCase{"LimitAtItsPrice", Sell2884({{"price", "28.6"}}), false, 0, 28.6, ""},
        COrderPathCase{"LimitWithoutAPriceTakesItsOwnQuote",
                       {{"product", "TXF.TF"}, {"volume", "3"}, {"slice", "1"}, {"quote", "19990"}},
                       false,
                       0,
                       19990,
                       "product TXF.TF without price: the limit is its current quote 19990"},
        COrderPathCase{"Ticks", Sell2884({{"ticks", "2"}, {"quote", "28.6"}}), false, 0, 28.5, ""},
        COrderPathCase{"LimitUp", Sell2884({{"price-type", "limit-up"}}), false, 0, 28.55, ""},
        COrderPathCase{"LimitDown", Sell2884({{"price-type", "limit-down"}}), false, 0, 28.55, ""},
        COrderPathCase{"Close", Sell2884({{"price-type", "close"}}), false, 0, 28.55, ""},
        COrderPathCase{"Market", Sell2884({{"price-type", "market"}}), false, 0, 28.55, ""},
        COrderPathCase{"MarketAtItsOwnQuote", Sell2884({{"price-type", "market"}, {"quote", "28.6"}}), false,
                       0, 28.6, ""},
        COrderPathCase{"Ioc", Sell2884({{"price-type", "ioc"}}), false, 0, 28.55, ""},
        COrderPathCase{"Range", Sell2884({{"price-type", "range"}}), false, 0, 28.55, ""},
        // The kinds with a second product: kind 6's quote is its trigger symbol's, not its product's.
        COrderPathCase{"KindThreeWithoutAPrice", Sell2884({{"kind", "3"}, {"product2", "2317.TW"}}), false, 0,
                       28.55, "product 2884.TW without price: the limit is its current quote 28.55"},
        COrderPathCase{"KindSixWithoutAPriceTakesItsProductsQuote",
                       Sell2884({{"kind", "6"}, {"product2", "2330.TW"}, {"quote", "1050"}}), false, 0, 28.55,
                       "product 2884.TW without price: the limit is its current quote 28.55"},
        // Every refusal: before the run (exit 2), or the rule's own at the order's moment (exit 3).
        COrderPathCase{"NoQuoteForALimitWithoutAPrice",
                       {{"product", "9999.TW"}},
                       true,
                       2,
                       0,
                       "product 9999.TW has no current quote in the simulator's market: give price or quote"},
        COrderPathCase{"NoQuoteForAMarketPrice",
                       {{"product", "9999.TW"}, {"price-type", "market"}},
                       true,
                       2,
                       0,
                       "price-type market prices the order at the current quote of 9999.TW, which the "
                       "simulator's market does not have: give it a quote"},
        COrderPathCase{"NoQuoteForTicks", Sell2884({{"ticks", "2"}}), false, 2, 0,
                       "ticks 2 prices each slice from the current price of 2884.TW, which no quote gives: "
                       "give quote or a quote of 2884.TW in a scenario"},
        COrderPathCase{"PriceAndTicks", Sell2884({{"price", "28.6"}, {"ticks", "2"}, {"quote", "28.6"}}),
                       false, 2, 0,
                       "ticks 2 and price 28.6 exclude each other: an order is priced at a limit or so many "
                       "ticks from the current price; give one of them"},
        COrderPathCase{
            "BelowOneLot",
            {{"volume", "500"}},
            false,
            2,
            0,
            "volume 500 is below one lot of 2330.TW, which has 1000 units: no slice could carry it; "
            "give at least 1000"},
        COrderPathCase{"UnitsBelowOneLotAreWarnedOf",
                       {{"product", "2884.TW"}, {"volume", "2300"}, {"slice", "1000"}, {"price", "28.55"}},
                       false,
                       0,
                       28.55,
                       "volume 2300: 300 units below one lot of 1000 are not sent"},
        COrderPathCase{
            "UnknownProduct",
            {{"product", "9999.TW"}},
            false,
            2,
            0,
            "product 9999.TW names an unknown product '9999.TW'; give one the market has: 2330.TW, "
            "2317.TW, 2454.TW, 2603.TW, 2884.TW, 0050.TW, 6488.TWO, TXF.TF"},
        COrderPathCase{"KindWithoutItsSecondProduct",
                       {{"kind", "3"}},
                       false,
                       2,
                       0,
                       "kind 3 needs a second product: give product2"},
        COrderPathCase{
            "KindTheTerminalDoesNotDescribe",
            {{"kind", "7"}},
            false,
            2,
            0,
            "kind must be an order kind the terminal describes, a whole number from 0 to 6 (0 stock, "
            "3 and 6 with a second product), not '7'"},
        COrderPathCase{"ConditionWithoutAWord",
                       {{"cond", "GTC"}},
                       false,
                       2,
                       0,
                       "cond must be one of ROD, IOC, FOK, not 'GTC'"},
        COrderPathCase{
            "SliceOfNoUnits",
            {{"slice", "0"}},
            false,
            2,
            0,
            "slice must be a whole number from 1 to 2147483647, not '0' (the rule refuses a slice of "
            "0 units)"},
        COrderPathCase{
            "PriceOffTheTick", Sell2884({{"price", "28.53"}}), false, 2, 0,
            "price 28.53 is not on the tick grid of 2884.TW; the nearest valid prices are 28.50 and "
            "28.55"},
        COrderPathCase{
            "QuoteOffTheTickIsTheQuotesFault", Sell2884({{"quote", "28.53"}}), false, 2, 0,
            "quote 28.53 is not on the tick grid of 2884.TW; the nearest valid prices are 28.50 and "
            "28.55"},
        COrderPathCase{
            "TriggerTheTerminalDoesNotFind",
            Sell2884({{"kind", "6"}, {"product2", "0000.XX"}, {"price", "28.6"}}), false, 3, 0,
            "ORDER (order at +0s): order #1: the rule refused it (its message: 觸發商品股票代碼錯誤); "
            "the run stops there, after 0 batches (0 lots) sent in it"}),
    [](const ::testing::TestParamInfo<COrderPathCase>& info) { return std::string(info.param.pszName); });

TEST_P(SimulatorOrderPath, GivesTheSameTimelineAndExitFromEverySource)
{
    const COrderPathCase& c = GetParam();
    std::vector<std::string> cli, extra;
    json order = json::object();
    for (const auto& [strName, strValue] : c.fields)
    {
        cli.insert(cli.end(), {"--" + strName, strValue});
        order[strName] = strValue;
    }
    const std::string strMarket = WriteFile("market.txt", kUnquotedMarket);
    if (c.bUnquotedMarket)
        extra = {"--market", strMarket};
    cli.insert(cli.end(), extra.begin(), extra.end());
    const CSimRun fromOptions = RunSim(cli);
    EXPECT_EQ(c.nExit, fromOptions.process.nExit) << fromOptions.process.strErr;

    // What the run shows of the order: the price of its slices, and its one warning or error.
    std::vector<std::string> lines;
    for (const json& event : fromOptions.events)
        if (event.contains("message"))
            lines.push_back(Plain(event["message"].get<std::string>(), ""));
    if (*c.pszLine != '\0')
        EXPECT_EQ(std::vector<std::string>{c.pszLine}, lines);
    else
        EXPECT_TRUE(lines.empty()) << lines.front();
    const std::vector<json> sends = fromOptions.Of("send");
    EXPECT_EQ(c.fSentPrice == 0, sends.empty());
    for (const json& send : sends)
        EXPECT_DOUBLE_EQ(c.fSentPrice, send["slices"][0]["price"].get<double>());

    // The same order in a scenario's orders and as an order event: the same events, exit and stderr.
    json inOrders = json::object(), asEvent = json::object();
    inOrders["orders"] = json::array({order});
    json event = order;
    event["event"] = "order";
    asEvent["events"] = json::array({event});
    for (const json& scenario : {inOrders, asEvent})
    {
        const std::string strFile = WriteFile("scenario.json", scenario.dump());
        std::vector<std::string> args = {"--scenario", strFile};
        args.insert(args.end(), extra.begin(), extra.end());
        const CSimRun fromFile = RunSim(args);
        EXPECT_EQ(fromOptions.process.nExit, fromFile.process.nExit) << scenario.dump();
        EXPECT_EQ(Timeline(fromOptions, ""), Timeline(fromFile, strFile)) << scenario.dump();
        EXPECT_EQ(PlainErr(fromOptions.process.strErr, ""), PlainErr(fromFile.process.strErr, strFile))
            << scenario.dump();
        std::remove(strFile.c_str());
    }
    std::remove(strMarket.c_str());
}

// An order of a scenario is priced at the quote of its own moment, and kept so among a store's events to
// come: the run that resumes the store places it at that price, and does not warn again.
TEST(SimulatorOrderPaths, AStoredOrderToComeKeepsThePriceOfItsMoment)
{
    const std::string strScenario = WriteFile("later.json", R"({
        "events": [{"at": 5, "event": "quote", "product": "2884.TW", "price": 28.7},
                   {"at": 20, "event": "order", "product": "2884.TW", "side": "sell", "volume": 2000,
                    "slice": 1000}]})");
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "10"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ("dasim: warning: " + strScenario +
                  ": event 2: product 2884.TW without price: the limit is its current quote 28.70\n",
              first.process.strErr);
    EXPECT_TRUE(first.Of("order").empty());

    const CSimRun second = RunSim({"--resume", strStore});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_EQ("", second.process.strErr);
    ASSERT_EQ(1u, second.Of("order").size());
    EXPECT_EQ(20, second.Of("order")[0]["t"]);
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{20, {1}}, {50, {1}}}), second.Batches());
    for (const json& send : second.Of("send"))
        EXPECT_DOUBLE_EQ(28.7, send["slices"][0]["price"].get<double>());
    std::remove(strScenario.c_str());
    RemoveStore(strStore);
}
