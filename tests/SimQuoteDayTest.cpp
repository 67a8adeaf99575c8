// A day of quotes read from CSV: every bad row refused with the file, its line and what is wrong; a good file
// becomes exactly its quote events, whatever the time form; written back, it reads as the same events; and
// dasim replays it into a run, where a task slices at the day's first quote.
#include "MarketStore.h"
#include "order/QuoteDay.h"
#include "order/SimCalendar.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using nlohmann::json;

namespace
{
// Everything an event carries for the run, its place included.
using CEventFields =
    std::tuple<int, std::int64_t, std::string, double, long long, long long, int, std::string>;

// Turns events into tuples so that whole lists compare field by field; prices compare exactly,
// without tolerance. With bWithPlace false the place becomes an empty string in every tuple and so
// drops out of the comparison.
std::vector<CEventFields> FieldsOf(const std::vector<CSimEvent>& events, bool bWithPlace = true)
{
    std::vector<CEventFields> fields;
    for (const CSimEvent& event : events)
        fields.emplace_back(static_cast<int>(event.eKind), event.nAt, event.strProduct, event.fPrice,
                            event.nVolume, event.nQuote, event.nTask,
                            bWithPlace ? event.strWhere : std::string());
    return fields;
}

// Builds the event expected from one row. A volume of 0 stands for a row without one, and nQuote
// and nTask keep their defaults, which FieldsOf compares too. The place uses the name day.csv, the
// one the tests pass to ParseQuoteDay.
CSimEvent Quote(std::int64_t nAt, const std::string& strProduct, double fPrice, long long nVolume, int nLine)
{
    CSimEvent event;
    event.eKind = ESimEventKind::Quote;
    event.nAt = nAt;
    event.strProduct = strProduct;
    event.fPrice = fPrice;
    event.nVolume = nVolume;
    event.strWhere = "day.csv line " + std::to_string(nLine);
    return event;
}

FwTime64 Start()
{
    FwTime64 t = 0;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; on failure the test is marked failed and t is returned all the same.
    EXPECT_TRUE(ParseLocalTime(SimRun::kStart, &t));
    return t;
}

// One refused file: its text, the line the message must name and words that must occur somewhere
// in the message. pszName becomes part of the test's name, so it must be unique in the table and
// hold no blanks or punctuation.
struct CBadDay
{
    const char* pszName;
    const char* pszText;
    int nLine; // 0: the file as a whole
    const char* pszWords;
};

void PrintTo(const CBadDay& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// Runs once per row of kBadDays. The default market is loaded before each, since the cases count
// on known products and their tick grids.
class QuoteDayRefusal : public ::testing::TestWithParam<CBadDay>
{
protected:
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
};

class QuoteDayFile : public ::testing::Test
{
protected:
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
};

// The run starts at 2024-03-05 09:00:00.
const CBadDay kBadDays[] = {
    {"Unsorted", "09:00:05,2330.TW,1050\n09:00:04,2317.TW,150.5\n", 2,
     "time '09:00:04' (+4s) comes before the time of line 1 above (+5s): the rows must be in time order"},
    {"UnsortedAcrossForms", "2024-03-05 09:01:00,2330.TW,1050\n59,2330.TW,1050\n", 2,
     "time '59' (+59s) comes before the time of line 1 above (+60s)"},
    {"TimeOfDayBeforeTheStart", "08:59:59,2330.TW,1050\n", 1,
     "time '08:59:59' lies before the run's start, 2024-03-05 09:00:00"},
    {"DateBeforeTheStart", "2024-03-04 10:00:00,2330.TW,1050\n", 1, "lies before the run's start"},
    {"NegativeMarketSecond", "-1,2330.TW,1050\n", 1, "time '-1' lies before the run's start"},
    {"OffTheTickGrid", "09:00:00,2330.TW,1050\n09:00:01,2330.TW,1052\n", 2,
     "price 1052 is not on the tick grid of 2330.TW; the nearest valid prices are 1050.00 and 1055.00"},
    {"TooManyDecimals", "0,2317.TW,150.555\n", 1,
     "price 150.555 has more decimals than the 2 of 2317.TW; the nearest valid prices are 150.50 and 151.00"},
    {"NotAPrice", "0,2330.TW,1o50\n", 1, "price '1o50' is not a positive number"},
    {"ZeroPrice", "0,2330.TW,0\n", 1, "price '0' is not a positive number"},
    {"UnknownProduct", "0,2330.TW,1050\n1,9999.TW,10\n", 2, "unknown product '9999.TW'"},
    {"NoProduct", "0,,1050\n", 1, "no product"},
    {"ZeroVolume", "0,2330.TW,1050,0\n", 1, "volume '0' is not a whole number of lots from 1"},
    {"FractionalVolume", "0,2330.TW,1050,2.5\n", 1, "volume '2.5' is not a whole number of lots from 1"},
    {"NegativeVolume", "0,2330.TW,1050,-3\n", 1, "volume '-3' is not a whole number of lots from 1"},
    {"TwoColumns", "0,2330.TW,1050\n1,2330.TW\n", 2,
     "2 columns; a row is time,product,price or time,product,price,volume"},
    {"FiveColumns", "0,2330.TW,1050,1,1\n", 1, "5 columns"},
    {"OneColumn", "09:00:00\n", 1, "1 column;"},
    {"NoTime", "noon,2330.TW,1050\n", 1,
     "time 'noon' is neither a local time (HH:MM:SS or YYYY-MM-DD HH:MM:SS) nor a market second"},
    {"ShortTimeOfDay", "9:0:00,2330.TW,1050\n", 1, "time '9:0:00' is not a time of day HH:MM:SS"},
    {"HourTwentyFour", "24:00:00,2330.TW,1050\n", 1,
     "is not a time of day HH:MM:SS from 00:00:00 to 23:59:59"},
    {"ImpossibleDate", "2024-02-30 09:00:00,2330.TW,1050\n", 1, "there is no day 30 in month 2 of 2024"},
    {"WrongHeader", "time,symbol,price\n0,2330.TW,1050\n", 1,
     "the header must be time,product,price or time,product,price,volume"},
    {"HeaderBelowARow", "0,2330.TW,1050\ntime,product,price\n", 2, "time 'time' is neither"},
    // Comments, blank lines and CR LF count as lines.
    {"LinesCountedWithComments", "# recorded\r\n\r\ntime,product,price\r\n0,2330.TW,1051\r\n", 4,
     "price 1051 is not on the tick grid"},
    {"ControlBytesShown", "0,23\x01\x02.TW,1050\n", 1, "unknown product '23??.TW'"},
    // A long field is cut short between characters: 15 characters of three bytes each, 13 of them shown.
    {"LongFieldCutBetweenCharacters",
     "0,"
     "\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5"
     "\x8F\xB0\xE5\x8F\xB0"
     "\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0,1050\n",
     1,
     "unknown product "
     "'\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5"
     "\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0\xE5\x8F\xB0...'"},
    {"OnlyAHeader", "time,product,price,volume\n# nothing recorded\n\n", 0,
     "no quotes in the file (a row is time,product,price or time,product,price,volume)"},
    {"Empty", "", 0, "no quotes in the file"},
};

INSTANTIATE_TEST_SUITE_P(BadFiles, QuoteDayRefusal, ::testing::ValuesIn(kBadDays),
                         [](const ::testing::TestParamInfo<CBadDay>& info) { return info.param.pszName; });

TEST_P(QuoteDayRefusal, NamesTheFileTheLineAndWhatIsWrong)
{
    const CBadDay& c = GetParam();
    // One event stands in the list beforehand, so the size check at the end would catch a parser
    // that clears the list as well as one that appends the good rows above the bad one.
    std::vector<CSimEvent> events(1, Quote(0, "2330.TW", 1050.0, 0, 1));
    std::string strError;
    EXPECT_FALSE(ParseQuoteDay(c.pszText, "day.csv", Start(), &events, &strError));
    const std::string strPlace =
        c.nLine != 0 ? "day.csv line " + std::to_string(c.nLine) + ": " : "day.csv: ";
    // Searching backwards from position 0 can match only there, so this is a test for a prefix.
    EXPECT_EQ(strError.rfind(strPlace, 0), 0u) << strError;
    EXPECT_NE(strError.find(c.pszWords), std::string::npos) << strError;
    EXPECT_EQ(strError.find('\n'), std::string::npos) << strError;
    EXPECT_EQ(events.size(), 1u) << "a refused day leaves the caller's events as they were";
}

TEST_F(QuoteDayFile, ThatCannotBeReadSaysWhy)
{
    std::vector<CSimEvent> events;
    std::string strError;
    const std::string strMissing = SimRun::TempPath("missing.csv");
    EXPECT_FALSE(LoadQuoteDay(strMissing, Start(), &events, &strError));
    EXPECT_EQ(strError.rfind("cannot read quotes file " + strMissing + ": ", 0), 0u) << strError;
    EXPECT_GT(strError.size(), ("cannot read quotes file " + strMissing + ": ").size())
        << "the system's reason";
    // A directory fails in another way than a missing file: on POSIX systems it can be opened and
    // only the read fails. The call must refuse it rather than return an empty day.
    EXPECT_FALSE(LoadQuoteDay(::testing::TempDir(), Start(), &events, &strError));
    EXPECT_NE(strError.find("cannot read quotes file"), std::string::npos) << strError;
}

TEST_F(QuoteDayFile, ReadsEveryTimeFormSeveralProductsWithAndWithoutVolumes)
{
    // A spreadsheet's export: a byte order mark, CR LF, blanks around fields, an empty last volume column.
    const std::string strText = "\xEF\xBB\xBF"
                                "Time,Product,Price,Volume\r\n"
                                "# the opening\r\n"
                                "09:00:00,2330.TW,1060,20\r\n"
                                "9:00:00, 2317.TW ,150.5\r\n"
                                "\r\n"
                                "2024-03-05 09:00:05,2330.TW,1065.00,3\r\n"
                                "5,TXF.TF,20001,\r\n"
                                "  # a comment further in\r\n"
                                "2024-03-05 10:00:00,2884.TW,28.55,1\r\n"
                                "3600,2330.TW,995";
    std::vector<CSimEvent> events;
    std::string strError;
    ASSERT_TRUE(ParseQuoteDay(strText, "day.csv", Start(), &events, &strError)) << strError;
    const std::vector<CSimEvent> expected = {
        Quote(0, "2330.TW", 1060.0, 20, 3),  Quote(0, "2317.TW", 150.5, 0, 4),
        Quote(5, "2330.TW", 1065.0, 3, 6),   Quote(5, "TXF.TF", 20001.0, 0, 7),
        Quote(3600, "2884.TW", 28.55, 1, 9), Quote(3600, "2330.TW", 995.0, 0, 10)};
    // Rows with equal times keep the order of the file, as at +0, +5 and +3600; the empty volume
    // of the TXF.TF row reads as 0, like a missing one.
    EXPECT_EQ(FieldsOf(events), FieldsOf(expected));
}

TEST_F(QuoteDayFile, CountsALocalTimeFromTheStartAtAnyStartTime)
{
    // A start off the full hour shows that times are counted from the start itself and not from
    // its hour or day.
    FwTime64 tStart = 0;
    ASSERT_TRUE(ParseLocalTime("2024-03-05 10:30:15", &tStart));
    std::vector<CSimEvent> events;
    std::string strError;
    ASSERT_TRUE(
        ParseQuoteDay("10:30:15,2330.TW,1050\n11:00:00,2330.TW,1055\n2024-03-06 09:00:00,2330.TW,1060\n",
                      "day.csv", tStart, &events, &strError))
        << strError;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].nAt, 0);
    EXPECT_EQ(events[1].nAt, 29 * 60 + 45);
    // The date decides here: 09:00:00 alone would lie before the start, while on the next day it
    // is 22:29:45 later, 80985 seconds.
    EXPECT_EQ(events[2].nAt, 22 * 3600 + 29 * 60 + 45);
}

TEST_F(QuoteDayFile, WrittenOutReadsBackAsTheSameEvents)
{
    // Prices whose nearest doubles print long ("28.55"), a date past the start's day, quotes without volumes.
    const std::vector<CSimEvent> day = {Quote(0, "2884.TW", 28.55, 7, 2), Quote(0, "2330.TW", 1050.0, 0, 3),
                                        Quote(17, "TXF.TF", 19999.0, 2, 4),
                                        Quote(3599, "2317.TW", 150.5, 1, 5),
                                        Quote(90000, "2330.TW", 1055.0, 4, 6)};
    // 90000 seconds are 25 hours, so the last quote falls at 10:00 on the next day and needs its
    // date: without it the row would read as +3600. A volume of 0 leaves out the last field, and
    // prices carry the product's decimals, two for 2330.TW and none for TXF.TF.
    const std::string strText = QuoteDayText(day, Start());
    EXPECT_EQ(strText, "time,product,price,volume\n"
                       "09:00:00,2884.TW,28.55,7\n"
                       "09:00:00,2330.TW,1050.00\n"
                       "09:00:17,TXF.TF,19999,2\n"
                       "09:59:59,2317.TW,150.50,1\n"
                       "2024-03-06 10:00:00,2330.TW,1055.00,4\n");
    std::vector<CSimEvent> events;
    std::string strError;
    ASSERT_TRUE(ParseQuoteDay(strText, "day.csv", Start(), &events, &strError)) << strError;
    EXPECT_EQ(FieldsOf(events), FieldsOf(day));
}

TEST_F(QuoteDayFile, AnyBytesAreReadOrRefusedWithTheirPlaceAndWhatIsReadWritesBackTheSame)
{
    // A good day changed at random, byte by byte (a fixed generator: every run reads the same inputs).
    const std::string strGood =
        "time,product,price,volume\r\n# day\n09:00:00,2330.TW,1060,20\n"
        "2024-03-05 09:00:05,2317.TW,150.5\n7,TXF.TF,20001,3\n\n3600,2884.TW,28.55,1\n";
    const char kBytes[] = {',', ':', '-', '.', '#',  '\n',   '\r',  ' ',
                           '0', '5', '9', 'e', '\0', '\xE5', '\xFF'};
    std::uint64_t nState = 1;
    // A linear congruential step, wrapping modulo 2^64 by unsigned arithmetic. The low bits of
    // such a generator repeat after short periods, so the result is taken from bit 33 upwards.
    // nBelow must not be 0, as it is the divisor.
    auto draw = [&](std::uint64_t nBelow)
    {
        nState = nState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((nState >> 33) % nBelow);
    };
    int nRead = 0;
    for (int i = 0; i < 3000; ++i)
    {
        std::string strText = strGood;
        for (size_t nChanges = 1 + draw(4); nChanges > 0; --nChanges)
        {
            // The position may equal the length, so that an insertion can also append. Erasing and
            // overwriting skip that position, where no character stands, and the change then
            // leaves the text as it is.
            const size_t nAt = draw(strText.size() + 1);
            const char c = kBytes[draw(sizeof(kBytes))];
            switch (draw(3))
            {
            case 0:
                strText.insert(nAt, 1, c);
                break;
            case 1:
                if (nAt < strText.size())
                    strText.erase(nAt, 1);
                break;
            default:
                if (nAt < strText.size())
                    strText[nAt] = c;
                break;
            }
        }
        std::vector<CSimEvent> events;
        std::string strError;
        if (!ParseQuoteDay(strText, "day.csv", Start(), &events, &strError))
        {
            EXPECT_EQ(strError.rfind("day.csv", 0), 0u) << strError;
            EXPECT_EQ(strError.find('\n'), std::string::npos) << strError;
            EXPECT_TRUE(events.empty());
            continue;
        }
        ++nRead;
        std::vector<CSimEvent> again;
        ASSERT_TRUE(ParseQuoteDay(QuoteDayText(events, Start()), "day.csv", Start(), &again, &strError))
            << strError;
        EXPECT_EQ(FieldsOf(again, false), FieldsOf(events, false));
    }
    // Without this the test would pass even if the parser refused all 3000 inputs and the round
    // trip was never tried.
    EXPECT_GT(nRead, 100) << "some changes leave a good day";
}

TEST(SimulatorQuoteDay, ReachesTheTaskWhichSlicesAtTheDaysFirstQuote)
{
    // The day's first quote comes before the order placed at the same second: the order meets 2330.TW at
    // 1060, not at the simulator's opening 1050.
    const std::string strDay = SimRun::WriteFile("day.csv", "time,product,price,volume\n"
                                                            "09:00:00,2330.TW,1060,20\n"
                                                            "09:00:10,2317.TW,151,5\n"
                                                            "09:00:20,2330.TW,1065\n");
    struct CCase
    {
        const char* pszName;
        std::vector<std::string> order;
        double fSentPrice; // of every slice
    };
    const CCase kCases[] = {
        // Without a price the limit is the product's current quote when the order is placed.
        {"LimitAtTheQuote", {"--product", "2330.TW"}, 1060.0},
        // One tick from the quote the task slices at.
        {"OneTickFromTheQuote", {"--ticks", "1"}, 1065.0},
    };
    for (const CCase& c : kCases)
    {
        // A volume of 3000 in slices of 1000 every 20 seconds gives sends at +0, +20 and +40, so
        // the quote of 1065 at +20 arrives while the task is still sending.
        std::vector<std::string> args = {"--quotes", strDay, "--volume",   "3000",
                                         "--slice",  "1000", "--interval", "20"};
        args.insert(args.end(), c.order.begin(), c.order.end());
        const SimRun::CSimRun run = SimRun::RunSim(args);
        ASSERT_EQ(run.process.nExit, 0) << c.pszName << ": " << run.process.strErr;
        const std::vector<std::tuple<long long, std::string, double>> expected = {
            {0, "2330.TW", 1060.0}, {10, "2317.TW", 151.0}, {20, "2330.TW", 1065.0}};
        EXPECT_EQ(run.Quotes(), expected) << c.pszName;
        const std::vector<json> slicings = run.Of("slicing");
        ASSERT_EQ(slicings.size(), 1u) << c.pszName;
        EXPECT_EQ(slicings[0]["t"], 0) << c.pszName;
        EXPECT_EQ(slicings[0]["price"], 1060.0) << c.pszName;
        std::vector<std::pair<long long, double>> sent;
        // Each send event carries a list of slices; they are flattened into pairs of time and
        // price, in sending order.
        for (const json& send : run.Of("send"))
            for (const json& slice : send["slices"])
                sent.emplace_back(send["t"].get<long long>(), slice["price"].get<double>());
        // The price is fixed at slicing. One tick of 5 from 1060 makes it 1065 throughout; a task
        // that followed the quote to 1065 would send at 1070 from +20 on.
        EXPECT_EQ(sent, (std::vector<std::pair<long long, double>>{
                            {0, c.fSentPrice}, {20, c.fSentPrice}, {40, c.fSentPrice}}))
            << c.pszName;
    }
}

TEST(SimulatorQuoteDay, ATaskPlacedBeforeItsProductsFirstQuoteWaitsForIt)
{
    // The day quotes 2330.TW from +10 on. Without a feed the simulator's market stands at a limit order's
    // price, and a product the day does not quote still does.
    const std::string strDay = SimRun::WriteFile("day.csv", "10,2330.TW,1060\n20,2330.TW,1065\n");
    struct CCase
    {
        const char* pszProduct;
        const char* pszPrice;
        long long nSlicedAt;
        double fSlicedAt;
    };
    // The first task has a limit of 1050 but waits until +10 and slices at the quoted 1060. The
    // second has no quotes to wait for and slices at once, at its own limit of 150.
    for (const CCase& c : {CCase{"2330.TW", "1050", 10, 1060.0}, CCase{"2317.TW", "150", 0, 150.0}})
    {
        const SimRun::CSimRun run = SimRun::RunSim({"--quotes", strDay, "--product", c.pszProduct, "--price",
                                                    c.pszPrice, "--volume", "2000", "--slice", "1000"});
        ASSERT_EQ(run.process.nExit, 0) << c.pszProduct << ": " << run.process.strErr;
        const std::vector<json> slicings = run.Of("slicing");
        ASSERT_EQ(slicings.size(), 1u) << c.pszProduct;
        EXPECT_EQ(slicings[0]["t"], c.nSlicedAt) << c.pszProduct;
        EXPECT_EQ(slicings[0]["price"], c.fSlicedAt) << c.pszProduct;
        ASSERT_FALSE(run.Batches().empty()) << c.pszProduct;
        EXPECT_EQ(run.Batches().front().first, c.nSlicedAt) << c.pszProduct << ": nothing sent before";
    }
}

TEST(SimulatorQuoteDay, ABadDayIsRefusedBeforeAnythingIsSent)
{
    // The first two rows are good and only the third breaks the order, so a simulator that
    // replayed rows while reading would already have emitted quotes; the checks below want none.
    const std::string strDay =
        SimRun::WriteFile("day.csv", "0,2330.TW,1050\n7,2330.TW,1050\n3,2330.TW,1055\n");
    const SimRun::CSimRun run = SimRun::RunSim({"--quotes", strDay});
    EXPECT_EQ(run.process.nExit, 2);
    EXPECT_TRUE(run.Of("send").empty());
    EXPECT_TRUE(run.Of("quote").empty());
    const std::vector<json> errors = run.Of("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"],
              "--quotes: " + strDay +
                  " line 3: time '3' (+3s) comes before the time of line 2 above (+7s): the "
                  "rows must be in time order");
}

TEST(SimulatorQuoteDay, AResumeKeepsItsOwnQuotesAndRefusesASecondDay)
{
    const std::string strDay =
        SimRun::WriteFile("day.csv", "0,2330.TW,1050\n45,2330.TW,1055\n100,2330.TW,1060\n");
    const std::string strStore = SimRun::TempPath("store.json");
    SimRun::RemoveStore(strStore);
    const SimRun::CSimRun first = SimRun::RunSim({"--quotes", strDay, "--store", strStore, "--until", "40"});
    ASSERT_EQ(first.process.nExit, 0) << first.process.strErr;
    for (const char* pszOption : {"--quotes", "--quotes-walk"})
    {
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses. The walk gets a number as its value, the day its file.
        const SimRun::CSimRun refused = SimRun::RunSim(
            {"--resume", strStore, pszOption, pszOption == std::string("--quotes") ? strDay : "7"});
        EXPECT_EQ(refused.process.nExit, 2) << pszOption;
        ASSERT_EQ(refused.Of("error").size(), 1u) << pszOption;
        EXPECT_EQ(refused.Of("error")[0]["message"].get<std::string>().rfind(
                      std::string(pszOption) +
                          " does not go with --resume: the store keeps the quotes still to "
                          "come",
                      0),
                  0u)
            << refused.Of("error")[0]["message"];
    }
    // The store's own quotes still to come, once each.
    const SimRun::CSimRun resumed = SimRun::RunSim({"--resume", strStore});
    // This resume comes after two refused ones on the same store, so it also shows that a refusal
    // leaves the store usable.
    ASSERT_EQ(resumed.process.nExit, 0) << resumed.process.strErr;
    const std::vector<std::tuple<long long, std::string, double>> expected = {{45, "2330.TW", 1055.0},
                                                                              {100, "2330.TW", 1060.0}};
    EXPECT_EQ(resumed.Quotes(), expected);
    SimRun::RemoveStore(strStore);
}

TEST(SimulatorQuoteDay, AKilledRunResumesTheDayWithNoQuoteLostAndNoSliceTwice)
{
    // A quote every 5 s; a slice every 20 s, the run killed just after its third batch (+40).
    std::string strText = "time,product,price\n";
    std::vector<std::tuple<long long, std::string, double>> day;
    // Makes 25 quotes, +0 to +120, with 1050 on the tens and 1055 between them; both prices are on
    // the tick grid. The vector day keeps the same rows as the text, for the comparison after the
    // resume.
    for (long long nAt = 0; nAt <= 120; nAt += 5)
    {
        const double fPrice = nAt % 10 == 0 ? 1050.0 : 1055.0;
        strText += std::to_string(nAt) + ",2330.TW," + std::to_string(static_cast<int>(fPrice)) + "\n";
        day.emplace_back(nAt, "2330.TW", fPrice);
    }
    const std::string strDay = SimRun::WriteFile("day.csv", strText);
    const std::string strStore = SimRun::TempPath("store.json");
    SimRun::RemoveStore(strStore);
    {
        // The braces end the setting before the resume, which must not be killed in its turn.
        const SimRun::CScopedEnvironment crash("DASIM_CRASH_AT", "after-batch:3");
        // A volume of 5000 in slices of 1000 gives five batches at +0, +20, +40, +60 and +80, so
        // the kill after the third leaves two for the resumed run.
        const CProcessResult killed =
            RunProcess(DA_SIM_EXECUTABLE, {"--quotes", strDay, "--store", strStore, "--volume", "5000",
                                           "--slice", "1000", "--interval", "20", "--start", SimRun::kStart});
        ASSERT_TRUE(killed.bKilled) << killed.nExit << " " << killed.strErr;
    }
    const SimRun::CSimRun resumed = SimRun::RunSim({"--resume", strStore});
    ASSERT_EQ(resumed.process.nExit, 0) << resumed.process.strErr;
    // The rest of the day, each quote at its own second, from the one after the kill's second (+40) on: none
    // lost, none twice, none out of its time.
    const std::vector<std::tuple<long long, std::string, double>> quotes = resumed.Quotes();
    ASSERT_FALSE(quotes.empty());
    // The next quote after the kill at +40 is due at +45; a first one at +50 would mean that one
    // was lost.
    EXPECT_LE(std::get<0>(quotes.front()), 45);
    // Since the times in day are all different, the first replayed quote has at most one match
    // there. Comparing with everything from it to the end catches a gap, a repeat and a change of
    // order in one check.
    const auto itFrom = std::find(day.begin(), day.end(), quotes.front());
    ASSERT_NE(itFrom, day.end());
    const std::vector<std::tuple<long long, std::string, double>> rest(itFrom, day.end());
    EXPECT_EQ(quotes, rest);
    // Every slice reached the exchange once.
    const SimRun::CJournal journal = SimRun::ReadJournal(strStore);
    // Three slices go out before the kill and two after. The journal counts by ID, so a slice
    // accepted again under its ID shows as a count of 2 and one accepted under a new ID as a sixth
    // entry.
    EXPECT_EQ(journal.accepted.size(), 5u);
    for (const auto& [strID, nTimes] : journal.accepted)
        EXPECT_EQ(nTimes, 1) << strID;
    EXPECT_EQ(journal.nRejected, 0);
    SimRun::RemoveStore(strStore);
}

TEST(SimulatorQuoteDay, OptionsThatDoNotGoTogetherAreRefused)
{
    // The day itself is good, so the second refusal comes from the options and not from the file.
    const std::string strDay = SimRun::WriteFile("day.csv", "0,2330.TW,1050\n");
    // A --quotes-out given alone is refused, and so are two sources of quotes at once.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--quotes-out", SimRun::TempPath("out.csv")},
          std::vector<std::string>{"--quotes", strDay, "--quotes-walk", "7"}})
    {
        const SimRun::CSimRun run = SimRun::RunSim(args);
        EXPECT_EQ(run.process.nExit, 2) << args[0];
        EXPECT_TRUE(run.Of("send").empty()) << args[0];
    }
}
} // namespace
