// The host simulator as a user runs it: the built dasim command with the built plug-in, its timeline read
// back from its JSON lines. The default order, a restart in its middle, a store resumed by a later run,
// stop and start, and bad input.
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

using nlohmann::json;

namespace
{
// Pairs of market second and the lots of each slice in that batch, the shape Batches() gives back,
// so the two compare directly. The default order is 10,000 units in slices of 3,000, one every 30
// s, and a lot is 1,000 units: 3 + 3 + 3 lots and a last slice of the 1 lot left over.
const std::vector<std::pair<long long, std::vector<int>>> kDefaultBatches = {
    {0, {3}}, {30, {3}}, {60, {3}}, {90, {1}}};

// Joins the lots of the batches in the order they went and drops their seconds, for tests where
// the split matters and the timing does not. There is one entry a slice, not one a batch: an order
// sent whole gives {10}, and a slice sent twice shows as an extra entry. A test that cares how
// slices fell into batches must check Batches() as well.
std::vector<int> AllLots(const CSimRun& run)
{
    std::vector<int> lots;
    for (const auto& batch : run.Batches())
        lots.insert(lots.end(), batch.second.begin(), batch.second.end());
    return lots;
}
} // namespace

TEST(Simulator, TheDefaultOrderCompletesInFourBatches)
{
    const CSimRun run = RunSim({});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    // The exit code cannot stand in for this: a run that only warns also ends with 0, so an empty
    // stderr is what shows that the default order raises no warning.
    EXPECT_EQ("", run.process.strErr);
    EXPECT_EQ(kDefaultBatches, run.Batches());
    for (const json& send : run.Of("send"))
    {
        // The comparison with kDefaultBatches above already holds each batch to a single slice, so
        // looking at index 0 covers the whole send.
        const json& slice = send["slices"][0];
        EXPECT_EQ("buy", slice["side"]);
        EXPECT_EQ("2330.TW", slice["product"]);
        EXPECT_EQ(1050.0, slice["price"].get<double>());
        // Lots and units travel side by side in the record and must agree at 1,000 units a lot: 3
        // lots go with 3000 units, the last 1 lot with 1000.
        EXPECT_EQ(slice["lots"].get<int>() * 1000, slice["units"].get<int>());
    }
    // The plan the task made at the first quote: every slice with its number, lots and due time.
    const std::vector<json> slicings = run.Of("slicing");
    // Fatal on purpose, since slicings[0] is read next. One slicing also shows that the later
    // seconds of the run did not cut the order again.
    ASSERT_EQ(1u, slicings.size());
    // The whole array is compared, so a missing slice, another order of slices or an extra field
    // in an entry fails too. The numbers run from 1, and each due second is (number - 1) * 30.
    EXPECT_EQ(json::parse(R"([{"number":1,"due":0,"lots":3,"price":1050.0},
                              {"number":2,"due":30,"lots":3,"price":1050.0},
                              {"number":3,"due":60,"lots":3,"price":1050.0},
                              {"number":4,"due":90,"lots":1,"price":1050.0}])"),
              slicings[0]["plan"]);
    EXPECT_EQ("已完成", run.FinalStatusText());
    const std::vector<json> rows = run.Of("row");
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(std::string::npos, rows.back()["row"].get<std::string>().find("| 已完成 |"));
    EXPECT_NE(std::string::npos, rows.back()["row"].get<std::string>().find("sent 10 lots"));
    // The event that closes the stream carries the run's total, which must equal the sum of the
    // batches: 3 + 3 + 3 + 1.
    EXPECT_EQ(10, run.events.back()["lots"].get<int>());
}

// Within a second the events come first, then the due check: a stop at a slice's due second holds it, a
// start at a second sends what is due then, and a quit still sends its second's slices but ends the events.
TEST(Simulator, TheEventsOfASecondComeBeforeItsDueCheck)
{
    // Four slices of one lot are due at 0, 30, 60 and 90. The stop at 30 holds slice 2, the start
    // at 60 sends it at once and moves slice 3 to 90. The quit at 90 lets slice 3 go, but the stop
    // listed after it is not carried out, and slice 4 stays unsent.
    const std::string strScenario = WriteFile("same-second.json", R"({
        "orders": [{"volume": 4000, "slice": 1000, "interval": 30}],
        "events": [{"at": 30, "event": "stop", "task": 1}, {"at": 60, "event": "start", "task": 1},
                   {"at": 90, "event": "quit"}, {"at": 90, "event": "stop", "task": 1}]})");
    // The scenario file is removed right after the run and before the first ASSERT, because a
    // failed ASSERT returns from the test and would leave the file behind.
    const CSimRun run = RunSim({"--scenario", strScenario});
    std::remove(strScenario.c_str());
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<std::pair<long long, std::vector<int>>> batches = {{0, {1}}, {60, {1}}, {90, {1}}};
    EXPECT_EQ(batches, run.Batches());
    // One stop, although the scenario lists two: the one behind the quit in the same second never
    // became an event. The status below is still the one of a task that is sending, since one of
    // the four lots is left.
    EXPECT_EQ(1u, run.Of("stop").size());
    EXPECT_EQ("送單中", run.FinalStatusText());
}

TEST(Simulator, ThePlugInRunsOnTheSimulatedClock)
{
    // The creation time and the slices' send times are the plug-in's own readings of the clock.
    const CSimRun run = RunSim({});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> tasks = run.Of("task");
    ASSERT_EQ(1u, tasks.size());
    // The field holds the simulated start. If the plug-in read the machine's own clock, the day
    // and time of the test run would stand here instead.
    EXPECT_NE(std::string::npos,
              tasks[0]["param"].get<std::string>().find("_#F01=2024-03-05 09:00:00_#F02="));
    // The plug-in notes these times itself, in seconds from the start of the run. They must match
    // the seconds at which the simulator handed the slices over, or the two would be running on
    // different clocks.
    std::vector<long long> sendTimes;
    for (const json& send : run.Of("send"))
        sendTimes.push_back(send["slices"][0]["sendTime"].get<long long>());
    EXPECT_EQ((std::vector<long long>{0, 30, 60, 90}), sendTimes);
}

TEST(Simulator, TheTimelineReadsAsAPersonSeesIt)
{
    // With false as its second argument RunSim leaves out the JSON stream, so the test reads the
    // plain text of stdout and not run.events.
    const CSimRun run = RunSim({}, false);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string& strOut = run.process.strOut;
    // Each text is looked for on its own, so their order in the output is not checked. The line
    // feed after "1 lot" makes sure that the line ends there and has no plural. The progress line
    // at +60 s adds up as 3 + 3 + 3 = 9 lots sent, with the fourth slice pending for +90 s.
    for (const char* pszLine :
         {"[+0s 09:00:00] slicing    #1 at 1050.00: 4 slices, 10 張 (10000 units)",
          "slice 4: 1 張 (1000 units) at 1050.00, due [+90s 09:01:30]",
          "[+0s 09:00:00] status     #1 洗價中 -> 送單中",
          "[+30s 09:00:30] send       #1 batch 2 to the exchange: 1 slice, 3 lots",
          "買 2330.TW 3 張 (3000 units) at 1050.00, slicing 1 (id ",
          "[+60s 09:01:00] progress   #1 9 of 10 lots sent in 3 batches; 1 pending, next due [+90s 09:01:30]",
          "[+90s 09:01:30] send       #1 batch 4 to the exchange: 1 slice, 1 lot\n",
          "[+90s 09:01:30] status     #1 送單中 -> 已完成",
          "| 已完成 | 台積電(2330) | 類別：現買ROD / 價格：限價 1050.00 / 委託：10 張 | -- | 間隔 30 秒送出 "
          "3 張 | sent 10 lots",
          "dasim: run ends at +90s: 1 task, 4 batches, 10 lots sent in this run; #1 已完成 10 of 10 lots"})
        EXPECT_NE(std::string::npos, strOut.find(pszLine)) << pszLine << "\n" << strOut;
}

// Counts in their singular where they are one, a slice priced by the exchange said so, and every event's
// text in one column, the longest kind's ("reschedule") too.
TEST(Simulator, TheTimelineSaysOneOfAThingAndHowASliceIsPriced)
{
    // In args, "@" stands for the path of a file that holds strScenario; the lines are texts that
    // must appear somewhere in the timeline. The first case buys one unit one tick above the quote
    // of 1050, so its slice goes at 1051. The market case names no such price of its own: the
    // quote of 1045 is only what the record carries.
    const struct
    {
        std::vector<std::string> args;
        std::string strScenario;
        std::vector<const char*> lines;
    } kCases[] = {
        {{"--product", "TXF.TF", "--volume", "1", "--slice", "1", "--ticks", "1", "--quote", "1050",
          "--until", "1"},
         "",
         {"臺股期貨 1 unit (1 口), slice 1 unit every 30 s, chase 1 tick from the current price",
          "slicing    #1 at 1050: 1 slice, 1 口 (1 unit), slicing 1", "slice 1: 1 口 (1 unit) at 1051, due"}},
        {{"--price-type", "market", "--quote", "1045", "--until", "1"},
         "",
         {"price type market at the current quote 1045.00",
          "slice 1: 3 張 (3000 units) priced by the exchange as market (the record carries 1045.00), due",
          "買 2330.TW 3 張 (3000 units) priced by the exchange as market (the record carries 1045.00), "
          "slicing 1"}},
        {{"--scenario", "@", "--until", "12"},
         R"({"orders": [{"price": 1050}], "events": [{"at": 10, "event": "reschedule", "task": 1, "slicing": 1}]})",
         {"[+10s 09:00:10] reschedule #1 slicing 1 (id ", "[+0s 09:00:00] order      #1 SIM-0001"}},
    };
    for (const auto& c : kCases)
    {
        std::vector<std::string> args = c.args;
        std::string strFile;
        // strFile receives the path together with the argument, so it stays empty for the cases
        // without a scenario and nothing is removed for them.
        for (std::string& strArg : args)
            if (strArg == "@")
                strArg = strFile = WriteFile("timeline.json", c.strScenario);
        const CSimRun run = RunSim(args, false);
        if (!strFile.empty())
            std::remove(strFile.c_str());
        ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
        for (const char* pszLine : c.lines)
            EXPECT_NE(std::string::npos, run.process.strOut.find(pszLine)) << pszLine << "\n"
                                                                           << run.process.strOut;
        // Each event's text starts one blank after the event column.
        std::istringstream lines(run.process.strOut);
        // Counting from the "]" that closes the stamp, at n: a blank, the event's name in ten
        // columns from n + 2 to n + 11, a blank at n + 12 and the text from n + 13. "reschedule"
        // fills the ten columns exactly; "slicing" has seven letters and is padded with three
        // blanks.
        for (std::string strLine; std::getline(lines, strLine);)
        {
            // Lines without a stamp, such as the slices listed under an event, have no event
            // column and are passed over. The length test keeps the index n + 13 inside the line.
            const size_t nStamp = strLine.find("] ");
            if (strLine.rfind("[+", 0) != 0 || nStamp == std::string::npos || strLine.size() < nStamp + 14)
                continue;
            EXPECT_EQ(' ', strLine[nStamp + 12]) << strLine;
            EXPECT_NE(' ', strLine[nStamp + 13]) << strLine;
        }
        // The blank in front of the 1 keeps counts such as "11 units" from matching; only a count
        // of exactly one with a plural behind it fails.
        EXPECT_EQ(std::string::npos, run.process.strOut.find(" 1 units")) << run.process.strOut;
        EXPECT_EQ(std::string::npos, run.process.strOut.find(" 1 ticks")) << run.process.strOut;
    }
}

// The parameter is the market second at which the run is restarted.
class SimulatorRestart : public ::testing::TestWithParam<int>
{
};

// The seconds lie around the batches at 0, 30, 60 and 90: just after the first one, on the second
// of a batch (30, 60, 90), halfway between two (45) and one second before the last (89). On a
// batch's own second the restart and the due check meet, which is where a slice could most easily
// go twice or be dropped.
INSTANTIATE_TEST_SUITE_P(Moments, SimulatorRestart, ::testing::Values(1, 30, 45, 60, 89, 90));

TEST_P(SimulatorRestart, FinishesTheOrderWithTheSameBatches)
{
    const CSimRun run = RunSim({"--restart-after", std::to_string(GetParam())});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(1u, run.Of("restart").size());
    const std::vector<json> restores = run.Of("restore");
    ASSERT_EQ(1u, restores.size());
    EXPECT_EQ(GetParam(), restores[0]["t"].get<int>());
    // No slice sent twice or lost: the four batches of the order, the first two before the restart.
    EXPECT_EQ((std::vector<int>{3, 3, 3, 1}), AllLots(run));
    // AllLots drops the borders between batches, so the count is needed too: two slices sent
    // together after the restore would give the same list of lots but only three batches.
    EXPECT_EQ(4u, run.Batches().size());
    EXPECT_EQ("已完成", run.FinalStatusText());
    // The row counts the lots sent before the restart as well. After a restart at 45 s the
    // restored task itself sends 3 + 1 lots, and the 6 before them must come from the stored
    // string.
    EXPECT_NE(std::string::npos, run.Of("row").back()["row"].get<std::string>().find("sent 10 lots"));
}

TEST(Simulator, ARestartAfterTheWholeOrderWentAsOneSliceSendsNothingMore)
{
    // A slice size below one lot sends the order as one slice; the restored task must not slice it again.
    const CSimRun run = RunSim({"--slice", "500", "--restart-after", "10"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    // One entry of 10 lots: the whole order went at +0 s, and a second slicing after the restart
    // at +10 s would have added entries.
    EXPECT_EQ((std::vector<int>{10}), AllLots(run));
    EXPECT_EQ("已完成", run.FinalStatusText());
}

TEST(Simulator, AStoredTaskResumesInALaterRun)
{
    const std::string strStore = TempPath("store.json");
    // A test that fails on an ASSERT skips the clean-up at its end. A store left that way would
    // get this run refused, so the place is cleared first.
    RemoveStore(strStore);
    const CSimRun first = RunSim({"--until", "45", "--store", strStore});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ((std::vector<int>{3, 3}), AllLots(first));
    // This is the tail of the stored string after two of four slices: the price of the 3-lot
    // slice, then 1 lot with its price, a comma and the closing quote. What is still to send is
    // kept as pairs of lots and price, with four decimals.
    EXPECT_NE(std::string::npos, ReadFile(strStore).find(",1050.0000,1,1050.0000,\""));

    // Another clock: the market seconds, the batch numbers and the send counter go on.
    const CSimRun second =
        RunSim({"--resume", strStore, "--store", strStore, "--start", "2024-03-05 13:00:00"});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_EQ(0u, second.Of("order").size()); // no default order besides the stored task
    // The market seconds go on from 45, where the first run ended. Slice 3 was due at 09:01:00,
    // which the new clock of 13:00:00 has long passed, so it goes at once at 45, and slice 4
    // follows one interval later at 75.
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{45, {3}}, {75, {1}}}), second.Batches());
    EXPECT_EQ("2024-03-05 13:00:00", second.Of("send").at(0)["clock"]);
    // Two batches went in the first run, so the resumed run begins with batch 3 and slice 3, and
    // its last send is number 4. Counters that began again at 1 would give two different sends the
    // same number.
    EXPECT_EQ(3, second.Of("send").at(0)["batch"]);
    EXPECT_EQ(4, second.Of("send").back()["send"]);
    EXPECT_EQ(3, second.Of("send").at(0)["slices"][0]["number"]);
    EXPECT_EQ("已完成", second.FinalStatusText());

    // A third run finds the order complete and sends nothing.
    const CSimRun third = RunSim({"--resume", strStore});
    ASSERT_EQ(0, third.process.nExit) << third.process.strErr;
    // No batch at all, while the row still shows the order as done: the completed state comes from
    // the store and not from sends of this run.
    EXPECT_TRUE(third.Batches().empty());
    EXPECT_NE(std::string::npos, third.Of("row").back()["row"].get<std::string>().find("| 已完成 |"));
    RemoveStore(strStore);
}

TEST(Simulator, AStopHoldsTheSlicesAndAStartRetimesThem)
{
    // Slices would be due at 0, 30, 60 and 90. The stop at 40 holds slice 3 past its second; the
    // start at 70 sends it at once and counts the interval anew from there, so slice 4 moves from
    // 90 to 100.
    const std::string strScenario = WriteFile("scenario.json", R"({
        "orders": [{"product": "2330.TW", "side": "buy", "volume": 10000, "slice": 3000, "interval": 30,
                    "price": 1050}],
        "events": [{"at": 20, "event": "start", "task": 1},
                   {"at": 40, "event": "stop", "task": 1},
                   {"at": 70, "event": "start", "task": 1}]})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(
        (std::vector<std::pair<long long, std::vector<int>>>{{0, {3}}, {30, {3}}, {70, {3}}, {100, {1}}}),
        run.Batches());
    const std::vector<json> starts = run.Of("start");
    // Both entries are read by index below, so a different count has to end the test here.
    ASSERT_EQ(2u, starts.size());
    // value() falls back to false when the event has no "ignored" field, so both checks also hold
    // for a stream that writes the field only when it is true.
    EXPECT_TRUE(starts[0].value("ignored", false)); // a task that is not stopped is not started
    EXPECT_FALSE(starts[1].value("ignored", false));
    EXPECT_EQ("已完成", run.FinalStatusText());
    std::remove(strScenario.c_str());
}

namespace
{
// One refused input. An argument that begins with DASIM_CRASH_AT= is not passed on but set in the
// environment of the run, and pszMessage is a part of the expected message, not the whole of it.
struct BadInputCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // case to case; GoogleTest refuses other names.
    const char* pszName;
    std::vector<std::string> args; // "@" stands for the path of a file holding strFile
    std::string strFile;
    const char* pszMessage;
};

class SimulatorBadInput : public ::testing::TestWithParam<BadInputCase>
{
};

// A piece of JSON without its outer braces, which Store() places inside a task. Each stored-string
// case uses the same order, so the cases differ only in their "param".
const char kStoredOrder[] =
    R"("order": {"product": "2330.TW", "volume": "10000", "slice": "3000", "interval": "30",
                                         "price": "1050"})";
// Builds a store of version 1 with a single task around strParam. The text is pasted between the
// quotes as it is, without JSON escaping, so it must not hold a quote or a backslash; otherwise
// the file would fail as bad JSON before its stored string was looked at.
std::string Store(const std::string& strParam)
{
    return std::string(R"({"dasim-store": 1, "tasks": [{"task": 1, )") + kStoredOrder + R"(, "param": ")" +
           strParam + R"("}]})";
}
// A start a week before the last date this system's C run-time converts (Windows': the year 3000).
#ifdef _WIN32
const char kLateStart[] = "3000-12-28 00:00:00";
#else
// The run may last 604800 s, which is seven days: from midnight on 28 December it could reach 4
// January of the year 10000, beyond the last date with a four-digit year.
const char kLateStart[] = "9999-12-28 00:00:00";
#endif
// Fields F00 to F02 as a well-formed stored string has them. A case that appends its own F03 to
// this head therefore fails because of F03 and not because of what stands before it.
const char kGoodHead[] = "_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
} // namespace

// Each case breaks one thing. StoredProgressCutShort lacks just the comma that ends a complete
// stored string, and StoredProgressUnpaired has lots without a price. 150.53 lies between the
// valid prices 150.50 and 151.00, and 1052 between 1050 and 1055. The highest price a quote
// carries, 21474836.47, is 2147483647 counted in hundredths. Where a message names a line or
// column, the case's file text must keep its layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorBadInput,
    ::testing::Values(
        BadInputCase{"UnknownProduct", {"--product", "9999.TW"}, "", "unknown product '9999.TW'"},
        BadInputCase{
            "SliceZero",
            {"--slice", "0"},
            "",
            "--slice: slice must be a whole number from 1 to 2147483647, not '0' (the rule refuses a "
            "slice of 0 units)"},
        BadInputCase{"VolumeNotANumber", {"--volume", "10k"}, "", "volume must be a whole number"},
        BadInputCase{"UnknownOption", {"--colour", "red"}, "", "unknown option --colour"},
        BadInputCase{"TicksWithoutAQuote", {"--ticks", "2"}, "", "give --quote"},
        BadInputCase{"MissingScenarioFile",
                     {"--scenario", "/nonexistent/dasim.json"},
                     "",
                     "cannot read scenario file"},
        BadInputCase{"MalformedScenario", {"--scenario", "@"}, R"({"orders": [{"product": )", "parse error"},
        BadInputCase{"UnknownEvent",
                     {"--scenario", "@"},
                     R"({"events": [{"at": 1, "event": "jump"}]})",
                     "unknown event 'jump'"},
        BadInputCase{
            "QuoteVolumeOfNoLots",
            {"--scenario", "@"},
            R"({"events": [{"at": 1, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 0}]})",
            "a quote's \"volume\" must be a whole number of lots from 1"},
        BadInputCase{"EventOfATaskNotPlaced",
                     {"--scenario", "@"},
                     R"({"events": [{"at": 5, "event": "stop", "task": 2}]})",
                     "names task #2"},
        BadInputCase{"ScenarioOrderWithSliceZero",
                     {"--scenario", "@"},
                     R"({"orders": [{"product": "2330.TW", "volume": 5000, "slice": 0, "price": 500}]})",
                     "order 1: slice must be a whole number from 1 to 2147483647, not '0'"},
        BadInputCase{
            "StoreNotJson",
            {"--resume", "@"},
            "tasks: 1",
            "input.json: not JSON from line 1, column 2 on: a file of another program, or a store cut "
            "short or damaged (a store file of this program holds \"dasim-store\": 3 and \"tasks\")"},
        BadInputCase{"StoreEmpty",
                     {"--resume", "@"},
                     "\n",
                     "input.json: empty, no store (a store file of this program holds \"dasim-store\": 3 and "
                     "\"tasks\")"},
        BadInputCase{"KindWithoutItsSecondProductNamesTheOption",
                     {"--kind", "3"},
                     "",
                     "--kind 3 needs a second product: give --product2"},
        BadInputCase{"DpiInTheWordsOfEveryRange",
                     {"--show-panel", "--dpi", "5"},
                     "",
                     "--dpi: dpi must be a whole number from 24 to 960, not '5'"},
        BadInputCase{"StoredProgressCutShort",
                     {"--resume", "@"},
                     Store(std::string(kGoodHead) + "_#F03=2,2024/03/05_09:01:00,3,1050.0000,1,1050.0000"),
                     "cut short"},
        BadInputCase{"StoredProgressUnpaired",
                     {"--resume", "@"},
                     Store(std::string(kGoodHead) + "_#F03=2,2024/03/05_09:01:00,3,"),
                     "pairs"},
        BadInputCase{"StoredCreationTimeNoCalendarTime",
                     {"--resume", "@"},
                     Store("_#F00=1.00_#F01=2024-13-05 09:00:00_#F02=abc"),
                     "creation time"},
        BadInputCase{"StoredStringWithoutIdentity",
                     {"--resume", "@"},
                     Store("_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=_#F03=0,x,"),
                     "identity is empty"},
        BadInputCase{
            "StoredStringOfAnotherProgram", {"--resume", "@"}, R"({"tasks": []})", "not a store file"},
        BadInputCase{"ImpossibleDate",
                     {"--start", "2024-02-31 09:00:00"},
                     "",
                     "--start '2024-02-31 09:00:00': there is no day 31 in month 2 of 2024"},
        BadInputCase{
            "PriceBeyondTheProductsDecimals",
            {"--product", "TXF.TF", "--price", "20000.5"},
            "",
            "--price 20000.5 has more decimals than the 0 of TXF.TF; the nearest valid prices are 20000 "
            "and 20001"},
        BadInputCase{
            "PriceOffTheTick",
            {"--product", "2317.TW", "--price", "150.53"},
            "",
            "--price 150.53 is not on the tick grid of 2317.TW; the nearest valid prices are 150.50 and "
            "151.00"},
        BadInputCase{
            "PriceTooHighForAQuote",
            {"--price", "1e308"},
            "",
            "--price 1e+308 is above the highest price of 2330.TW that a quote carries, 21474836.47"},
        BadInputCase{
            "QuoteOffTheTick",
            {"--scenario", "@"},
            R"({"events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1052}]})",
            "event 1: price 1052 is not on the tick grid of 2330.TW; the nearest valid prices are 1050.00 "
            "and 1055.00"},
        BadInputCase{"OptionWithItsValueAfterAnEqualsSign",
                     {"--volume=10k"},
                     "",
                     "--volume: volume must be a whole number"},
        BadInputCase{
            "ScenarioIsAFolder", {"--scenario", "."}, "", "cannot read scenario file .: it is a folder"},
        BadInputCase{
            "ResumeIsAFolder", {"--resume", "."}, "", "--resume: cannot read store file .: it is a folder"},
        BadInputCase{"MissingStoreSaysWhy",
                     {"--resume", "/nonexistent/dasim-store.json"},
                     "",
                     "cannot read store file /nonexistent/dasim-store.json: No such file or directory"},
        BadInputCase{"StoreInAFolderThatIsNotThere",
                     {"--store", "/nonexistent/dasim-store.json"},
                     "",
                     "--store: cannot write store file /nonexistent/dasim-store.json: the folder "
                     "/nonexistent does not "
                     "exist; give a file in a folder that exists"},
        BadInputCase{"ScenarioNamesABatchForASlicing",
                     {"--scenario", "@"},
                     R"({"orders": [{"price": 1050}], "events": [{"at": 1, "event": "cancel", "batch": 1}]})",
                     "event 1: \"batch\" names what one send hands over; a cancel or reschedule names a "
                     "\"slicing\""},
        BadInputCase{"ChartOfAnUnknownKind", {"--chart", "plan.png"}, "", "must end in .html or .svg"},
        BadInputCase{
            "VolumeBelowOneLot",
            {"--volume", "500"},
            "",
            "--volume 500 is below one lot of 2330.TW, which has 1000 units: no slice could carry it; "
            "give at least 1000"},
        BadInputCase{"SliceBelowZeroInTheWordsOfEveryRange",
                     {"--slice", "-1000"},
                     "",
                     "--slice: slice must be a whole number from 1 to 2147483647, not '-1000'"},
        BadInputCase{"UntilInTheWordsOfEveryRange",
                     {"--until", "-3"},
                     "",
                     "--until: until must be a whole number from 0 to 2147483647, not '-3'"},
        BadInputCase{"KindTheTerminalDoesNotDescribe",
                     {"--kind", "7"},
                     "",
                     "kind must be an order kind the terminal describes, a whole number from 0 to 6"},
        BadInputCase{
            "TypeTheTerminalHasNoWordFor",
            {"--type", "12"},
            "",
            "type must be one of cash, margin, short, daytrade, sell-first (or 0, 1, 2, 3, 4, 5, 6, 7, "
            "8, 9, 16), what the terminal has words for, not '12'"},
        BadInputCase{
            "PriceTypeTheTerminalHasNoWordFor",
            {"--scenario", "@"},
            R"({"orders": [{"product": "2330.TW", "price-type": 6}]})",
            "order 1: price-type must be one of limit, limit-up, limit-down, close, market, ioc, range "
            "(or 0, 1, 2, 3, 4, 5, 24)"},
        BadInputCase{
            "ConditionByNumber", {"--cond", "82"}, "", "cond must be one of ROD, IOC, FOK, not '82'"},
        BadInputCase{"StartWhoseRunPassesTheLastDate",
                     {"--start", kLateStart},
                     "",
                     "may run 604800 s (--max-time), past "},
        BadInputCase{"MarketPricedOrderWithoutAQuote",
                     {"--market", "@", "--product", "9999.TW", "--price-type", "market"},
                     "symbol 9999 TW 1 2 1 1000 張 測試\n",
                     "--price-type market prices the order at the current quote of 9999.TW, which the "
                     "simulator's market does not have: give it a quote"},
        BadInputCase{"MarketFileSymbolOnAnUndeclaredExchange",
                     {"--market", "@", "--product", "9999.XX", "--price", "10"},
                     "# a product of its own\nsymbol 9999 XX 1 2 1 1000 張 測試\n",
                     "input.json line 2: symbol 9999.XX is on the exchange XX, which no exchange line "
                     "declares; add one, e.g. 'exchange <number> XX'"},
        BadInputCase{"CrashPointOfAnotherName",
                     {"--volume", "3000", "DASIM_CRASH_AT=mid-flight:1"},
                     "",
                     "DASIM_CRASH_AT='mid-flight:1' must be <point>:<n>, a point of before-write, mid-write, "
                     "after-write, after-slice, after-batch and n from 1"},
        BadInputCase{"AssumeNotSentWithoutAResume",
                     {"--assume-not-sent"},
                     "",
                     "--assume-not-sent goes with --resume"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.pszName); });

// The refusal is checked from several sides: the exit code, the form and the text of the single
// line on stderr, the absence of sends, and the last event of the JSON stream. A run without the
// stream must then be refused as well, with nothing on stdout.
TEST_P(SimulatorBadInput, GivesAOneLineMessageAndFails)
{
    const BadInputCase& c = GetParam();
    std::vector<std::string> args;
    std::string strFile, strEnvironment;
    for (const std::string& strArg : c.args)
    {
        // Sorts the case's arguments: "@" is replaced by the path of a fresh file, the crash point
        // is kept aside for the environment, and the rest goes to the command unchanged. Some
        // expected messages contain the name input.json, so the file cannot be renamed without
        // changing them.
        if (strArg == "@")
            args.push_back(strFile = WriteFile("input.json", c.strFile));
        else if (strArg.rfind("DASIM_CRASH_AT=", 0) == 0)
            strEnvironment = strArg.substr(strArg.find('=') + 1);
        else
            args.push_back(strArg);
    }
    // Held by a pointer outside the if, so that the variable stays set until the test ends and
    // covers both runs below. An object declared inside the if would be gone before the first run
    // began.
    std::unique_ptr<CScopedEnvironment> pEnvironment;
    if (!strEnvironment.empty())
        pEnvironment = std::make_unique<CScopedEnvironment>("DASIM_CRASH_AT", strEnvironment);
    const CSimRun run = RunSim(args);
    if (!strFile.empty())
        std::remove(strFile.c_str());
    // Exit code 2 stands for input refused before the run. An event that fails while the run is
    // under way ends with 3, as the SimulatorEventFailure cases show.
    EXPECT_EQ(2, run.process.nExit);
    // rfind with position 0 looks at the start of the text only, so this asks whether stderr
    // begins with "dasim: ". The count of line feeds then holds the message to exactly one line.
    EXPECT_EQ(0, run.process.strErr.rfind("dasim: ", 0)) << run.process.strErr;
    EXPECT_EQ(1, std::count(run.process.strErr.begin(), run.process.strErr.end(), '\n'))
        << run.process.strErr;
    EXPECT_NE(std::string::npos, run.process.strErr.find(c.pszMessage)) << run.process.strErr;
    EXPECT_TRUE(run.Of("send").empty());
    // The same problem ends the event stream.
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ("error", run.events.back()["event"]);
    EXPECT_EQ(2, run.events.back()["exit"]);
    EXPECT_NE(std::string::npos, run.events.back()["message"].get<std::string>().find(c.pszMessage));
    // Refused before the run: the timeline shows no line of it.
    const CSimRun timeline = RunSim(args, false);
    EXPECT_EQ(2, timeline.process.nExit);
    EXPECT_EQ("", timeline.process.strOut);
}

TEST(Simulator, AWarningGoesToStderrAndIntoTheStreamAndTheRunGoesOn)
{
    // 5300 units are 5 whole lots and 300 units over. The 300 cannot be sent and are named in a
    // warning, and the 5 lots go as five slices of one lot. The missing --price gives the second
    // warning.
    const std::vector<std::string> args = {"--product", "2317.TW", "--volume", "5300", "--slice", "1000"};
    const CSimRun run = RunSim(args);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    // The whole of stderr is compared, so the order of the two warnings and the absence of further
    // lines are part of the check.
    EXPECT_EQ("dasim: warning: --product 2317.TW without --price: the limit is its current quote 150.50\n"
              "dasim: warning: --volume 5300: 300 units below one lot of 1000 are not sent\n",
              run.process.strErr);
    // Two warnings also mean that the stream has at least two events, so reading events[1] below
    // stays within it.
    ASSERT_EQ(2u, run.Of("warning").size());
    EXPECT_EQ("warning", run.events[1]["event"]); // before the run's first event
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), AllLots(run));
    for (const json& send : run.Of("send"))
        EXPECT_EQ(150.5, send["slices"][0]["price"].get<double>());
    // A person's timeline leaves warnings to stderr.
    const CSimRun timeline = RunSim(args, false);
    EXPECT_EQ(run.process.strErr, timeline.process.strErr);
    EXPECT_EQ(std::string::npos, timeline.process.strOut.find("warning"));
}

TEST(Simulator, TellsItsVersionAndItsOptionsByGroup)
{
    // Its own version and the plug-in's, both the project's (on Windows read from the DLL's version record).
    const CProcessResult version = RunProcess(DA_SIM_EXECUTABLE, {"--version"});
    EXPECT_EQ(0, version.nExit);
    const std::string strFirst = std::string("dasim ") + DA_PROJECT_VERSION + "\nplug-in ";
    // Only the beginning is compared, up to and including "plug-in "; what follows is the
    // plug-in's own line, whose text depends on where it was found.
    EXPECT_EQ(strFirst, version.strOut.substr(0, strFirst.size())) << version.strOut;
    // The search begins behind the first part, so that dasim's own version in the first line
    // cannot satisfy it: the number found here has to be the plug-in's.
    EXPECT_NE(std::string::npos,
              version.strOut.find(std::string(" ") + DA_PROJECT_VERSION + " (", strFirst.size()))
        << version.strOut;
    // A plug-in that is not there is reported in the version text on stdout, so --version still
    // says what it can when the plug-in is the problem.
    const CProcessResult otherPlugin =
        RunProcess(DA_SIM_EXECUTABLE, {"--version", "--plugin", "no-such-plugin"});
    EXPECT_NE(std::string::npos, otherPlugin.strOut.find("plug-in no-such-plugin not found"))
        << otherPlugin.strOut;
    const CProcessResult help = RunProcess(DA_SIM_EXECUTABLE, {"--help"});
    EXPECT_EQ(0, help.nExit);
    // The file formats and the examples are where a user of the package finds them.
    for (const char* pszPart :
         {"Order:", "Run:", "Output:", "Market:", "Installation:", "--slice UNITS", "--quotes FILE",
          "--quotes-walk SEED[:COUNT]", "--quotes-out FILE",
          "Examples:", "Exit codes:", "a slicing is one cut of an order into slices", "130 SIGINT or SIGTERM",
          "docs/SCENARIO.md", "docs/MARKET.md", "docs/SIMULATOR.md", "examples/", "--check-install FOLDER"})
        EXPECT_NE(std::string::npos, help.strOut.find(pszPart)) << pszPart;
    // These names must not appear in the help, which points its readers to the docs and the
    // examples folder instead.
    for (const char* pszGone : {"Scenario.h", "stop.json"})
        EXPECT_EQ(std::string::npos, help.strOut.find(pszGone)) << pszGone;
}

TEST(Simulator, EveryEventCarriesTheStreamVersionAndNumbersAsNumbers)
{
    const CSimRun run = RunSim({});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    // value() gives 0 for an event without a version, so a missing field fails just as a wrong
    // number does. A change of the stream's version has to be made here as well.
    for (const json& event : run.events)
        EXPECT_EQ(5, event.value("version", 0)) << event.dump();
    const json order = run.Of("order").at(0);
    // In a comparison of JSON values the string "10000" is not equal to the number 10000, so these
    // lines check the type along with the value.
    EXPECT_EQ(10000, order["volume"]);
    EXPECT_EQ(1050.0, order["price"]);
    EXPECT_EQ("limit", order["priceType"]);
    EXPECT_EQ("buy", order["side"]);
    EXPECT_EQ(1, run.Of("slicing").at(0)["slicing"]);
    EXPECT_EQ(4, run.Of("send").back()["send"]);
    EXPECT_EQ(4, run.Of("send").back()["batch"]);
}

TEST(Simulator, ACancelNamesTheSlicingByItsNumber)
{
    // Slices go at 0, 30 and 60, which makes 9 lots. The cancel at 70 finds only the last slice, 1
    // lot due at 90, and takes it away; with nothing pending the task counts as done at 9 of 10
    // lots.
    const std::string strScenario = WriteFile("cancel.json", R"({
        "orders": [{"product": "2330.TW", "volume": 10000, "slice": 3000, "interval": 30, "price": 1050}],
        "events": [{"at": 70, "event": "cancel", "task": 1, "slicing": 1}]})");
    const CSimRun run = RunSim({"--scenario", strScenario}, false);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string& strOut = run.process.strOut;
    // The slicing's id differs from run to run, so the text is checked in two pieces, one up to
    // "(id " and one from the closing bracket on.
    EXPECT_NE(std::string::npos, strOut.find("[+70s 09:01:10] cancel     #1 slicing 1 (id ")) << strOut;
    EXPECT_NE(std::string::npos, strOut.find("): 1 slice cancelled, 0 pending\n")) << strOut;
    EXPECT_NE(std::string::npos, strOut.find("#1 已完成 9 of 10 lots")) << strOut;
    std::remove(strScenario.c_str());
}

namespace
{
// Ten slices of one lot are due every 10 s from 0. A stop comes before the due check of its
// second, so the slice of second 20 is held: two lots go, at 0 and 10, and eight are left.
const char kStopAt20[] = R"({"orders": [{"product": "2330.TW", "volume": 10000, "slice": 1000, "interval": 10,
                                         "price": 1050}],
                             "events": [{"at": 20, "event": "stop", "task": 1}]})";
} // namespace

TEST(SimulatorStops, AStoppedTaskStaysStoppedInALaterRunAndItsClockGoesOn)
{
    const std::string strScenario = WriteFile("stop.json", kStopAt20);
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "40"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ((std::vector<int>{1, 1}), AllLots(first));
    const json store = json::parse(ReadFile(strStore));
    // The store records the simulated time at which the run ended, 09:00:00 + 40 s. The next run
    // takes its clock from here when it is given no --start.
    EXPECT_EQ("2024-03-05 09:00:40", store["time"]);
    EXPECT_EQ(true, store["tasks"][0]["stopped"]);
    EXPECT_EQ(10000, store["tasks"][0]["order"]["volume"]);

    // Resumed without --start: the clock goes on from the store's time, and the task stays stopped.
    const CSimRun second = RunSim({"--resume", strStore, "--until", "100"});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_TRUE(second.Batches().empty());
    const json restore = second.Of("restore").at(0);
    EXPECT_EQ("2024-03-05 09:00:40", restore["clock"]);
    EXPECT_EQ(true, restore["stopped"]);
    EXPECT_EQ("未啟動", restore["statusText"]);
    EXPECT_EQ(2, restore["lotsSent"]);

    // The user's start sends the rest, from then on, each slice once.
    // The events of a resumed run are at market seconds of the first run's clock.
    const std::string strStart =
        WriteFile("start.json", R"({"events": [{"at": 105, "event": "start", "task": 1}]})");
    // The start at 105 lies after second 100, where the second run left the store; 09:00:00 + 105
    // s is the 09:01:45 expected below. The two lots of the first run and the eight sent here make
    // up the order of ten.
    const CSimRun third = RunSim({"--resume", strStore, "--scenario", strStart});
    ASSERT_EQ(0, third.process.nExit) << third.process.strErr;
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}), AllLots(third));
    EXPECT_EQ("2024-03-05 09:01:45", third.Of("send").at(0)["clock"]);
    EXPECT_EQ(105, third.Of("send").at(0)["t"]);
    EXPECT_EQ("已完成", third.FinalStatusText());
    for (const std::string& strPath : {strScenario, strStart})
        std::remove(strPath.c_str());
    RemoveStore(strStore);
}

TEST(SimulatorStops, ARestartKeepsTheStopUntilTheUserStarts)
{
    // Slices go at 0 and 10, the stop holds the one of 20, and the restart at 30 must bring the
    // task back still stopped. From the start at 50 the remaining eight go every 10 s, the last at
    // 120. A restore that forgot the stop would already send between 30 and 50.
    const std::string strScenario =
        WriteFile("stop.json", R"({"orders": [{"product": "2330.TW", "volume": 10000,
                                        "slice": 1000, "interval": 10, "price": 1050}],
        "events": [{"at": 20, "event": "stop", "task": 1}, {"at": 30, "event": "restart"},
                   {"at": 50, "event": "start", "task": 1}]})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const json restore = run.Of("restore").at(0);
    EXPECT_EQ(30, restore["t"]);
    EXPECT_EQ(true, restore["stopped"]);
    std::vector<long long> times;
    for (const auto& batch : run.Batches())
        times.push_back(batch.first);
    EXPECT_EQ((std::vector<long long>{0, 10, 50, 60, 70, 80, 90, 100, 110, 120}), times);
    EXPECT_EQ(10u, AllLots(run).size());
    EXPECT_EQ("已完成", run.FinalStatusText());
    std::remove(strScenario.c_str());
}

class SimulatorPriceType : public ::testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Types, SimulatorPriceType,
                         ::testing::Values("limit-up", "limit-down", "close", "market", "ioc", "range"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so the hyphens are taken out: "limit-up" becomes limitup. The
                             // names must still differ from each other after that.
                             std::string strName = info.param;
                             strName.erase(std::remove(strName.begin(), strName.end(), '-'), strName.end());
                             return strName;
                         });

TEST_P(SimulatorPriceType, IsPricedAtTheProductsCurrentQuoteWhenPlaced)
{
    // Without --quote the market's opening quote of 2317.TW; the task slices at it and sends every lot.
    const CSimRun run =
        RunSim({"--product", "2317.TW", "--volume", "5000", "--slice", "2000", "--price-type", GetParam()});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(GetParam(), run.Of("order").at(0)["priceType"]);
    EXPECT_EQ(150.5, run.Of("order").at(0)["price"].get<double>());
    // 5000 units in slices of 2000 are 2 + 2 lots and a last slice of 1.
    EXPECT_EQ((std::vector<int>{2, 2, 1}), AllLots(run));
    for (const json& send : run.Of("send"))
        EXPECT_EQ(150.5, send["slices"][0]["price"].get<double>());
    EXPECT_EQ("已完成", run.FinalStatusText());
    // A second run for the wording only. It leaves the volume and the slice at their defaults,
    // since the line about the price does not depend on them.
    const CSimRun timeline = RunSim({"--product", "2317.TW", "--price-type", GetParam()}, false);
    EXPECT_NE(std::string::npos, timeline.process.strOut.find(std::string("price type ") + GetParam() +
                                                              " at the current quote 150.50"))
        << timeline.process.strOut;
}

TEST(Simulator, AMarketPricedOrderTakesTheQuoteOfTheScenarioBeforeIt)
{
    // The quote of 152 comes at 5 s and the order at 10 s. A price taken when the run begins would
    // be the market's opening quote of 150.50, so 152 shows that the order is priced at the moment
    // it is placed.
    const std::string strScenario = WriteFile("quoted.json", R"({
        "orders": [{"product": "2317.TW", "volume": 2000, "slice": 1000, "price-type": "market", "at": 10}],
        "events": [{"at": 5, "event": "quote", "product": "2317.TW", "price": 152}]})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    for (const json& send : run.Of("send"))
        EXPECT_EQ(152.0, send["slices"][0]["price"].get<double>());
    // The loop above passes without checking a thing if nothing was sent, so the count is needed:
    // 2000 units in slices of 1000 are two sends.
    EXPECT_EQ(2u, run.Of("send").size());
    std::remove(strScenario.c_str());
}

namespace
{
// pszEvents is a JSON array that the test pastes into its scenario. pszMessage begins with a colon
// because it continues the path of the scenario file, which is known only when the test runs.
struct EventFailureCase
{
    const char* pszName;
    const char* pszEvents;
    const char* pszMessage;
};

class SimulatorEventFailure : public ::testing::TestWithParam<EventFailureCase>
{
};
} // namespace

// The messages count what went before the event. With slices of 3 lots at 0 and 30, an event at 20
// s comes after 1 batch of 3 lots, and one at 40 s after 2 batches of 6 lots.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorEventFailure,
    ::testing::Values(
        EventFailureCase{
            "ASlicingNumberNeverMade", R"([{"at": 20, "event": "cancel", "task": 1, "slicing": 5}])",
            ": event 1 (cancel at +20s): it names slicing 5 of task #1, which has had 1 slicing by "
            "then; the run stops there, after 1 batch (3 lots) sent in it"},
        EventFailureCase{
            "ASlicingIdNeverMade",
            R"([{"at": 40, "event": "reschedule", "task": 1, "slicing": "0f3c2a9e-5d41"}])",
            ": event 1 (reschedule at +40s): it names the slicing id 0f3c2a9e-5d41, which no slicing "
            "of task #1 had (it has had 1 slicing); the run stops there, after 2 batches (6 lots)"}),
    [](const ::testing::TestParamInfo<EventFailureCase>& info) { return std::string(info.param.pszName); });

TEST_P(SimulatorEventFailure, EndsTheRunWithAnExitCodeOfItsOwnSayingWhereAndWhatWentBefore)
{
    const std::string strScenario =
        WriteFile("events.json", std::string(R"({"orders": [{"product": "2330.TW", "volume": 10000,
                  "slice": 3000, "interval": 30, "price": 1050}], "events": )") +
                                     GetParam().pszEvents + "}");
    const CSimRun run = RunSim({"--scenario", strScenario});
    // Exit code 3 tells a caller that the run had begun and may have sent slices, unlike 2, where
    // nothing was sent.
    EXPECT_EQ(3, run.process.nExit);
    // Compared from the first character of stderr on, so nothing may stand before the message,
    // while text after it is allowed.
    EXPECT_EQ(0, run.process.strErr.rfind("dasim: " + strScenario + GetParam().pszMessage, 0))
        << run.process.strErr;
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ("error", run.events.back()["event"]);
    EXPECT_EQ(3, run.events.back()["exit"]);
    std::remove(strScenario.c_str());
}

TEST(Simulator, ACancelBySlicingSaysThatRestoredSlicesCarryNone)
{
    const std::string strScenario = WriteFile("restored.json", R"({
        "orders": [{"product": "2330.TW", "volume": 10000, "slice": 3000, "interval": 30, "price": 1050}],
        "events": [{"at": 10, "event": "restart"}, {"at": 20, "event": "cancel", "task": 1, "slicing": 1}]})");
    const CSimRun run = RunSim({"--scenario", strScenario}, false);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_NE(std::string::npos,
              run.process.strOut.find(
                  "): 0 slices cancelled, 2 pending; the 2 pending slices were restored from the "
                  "stored string, and restored slices carry no slicing id (name no slicing to "
                  "cancel every slice)"))
        << run.process.strOut;
    // The cancel by slicing took no slice away: after it the order still runs to its end with all
    // ten lots sent.
    EXPECT_NE(std::string::npos, run.process.strOut.find("#1 已完成 10 of 10 lots")) << run.process.strOut;
    std::remove(strScenario.c_str());
}

namespace
{
// One way of making a task's plan again in the middle of its order; the numbers in the new plan
// must still be those the slices are sent with.
struct CNumberCase
{
    const char* pszName;
    const char* pszScenario;
    bool bResume; // cut by --until 45 and resumed from its store
};

// One order of 10 slices of 2 lots every 20 s, and the act that makes its plan again.
const CNumberCase kNumberCases[] = {
    {"AStart", R"({"orders": [{"volume": 20000, "slice": 2000, "interval": 20, "price": 1050}],
        "events": [{"at": 30, "event": "stop", "task": 1}, {"at": 50, "event": "start", "task": 1}]})",
     false},
    {"AReTiming", R"({"orders": [{"volume": 20000, "slice": 2000, "interval": 20, "price": 1050}],
        "events": [{"at": 45, "event": "reschedule", "task": 1}]})",
     false},
    {"ACancelThatLeavesSlicesPending", R"({"orders": [{"volume": 20000, "slice": 2000, "interval": 20,
        "price": 1050}], "events": [{"at": 30, "event": "restart"},
        {"at": 45, "event": "cancel", "task": 1, "slicing": 1}]})",
     false},
    {"ARestart", R"({"orders": [{"volume": 20000, "slice": 2000, "interval": 20, "price": 1050}],
        "events": [{"at": 45, "event": "restart"}]})",
     false},
    {"AResume", R"({"orders": [{"volume": 20000, "slice": 2000, "interval": 20, "price": 1050}]})", true},
};

class SimulatorSliceNumbers : public ::testing::TestWithParam<CNumberCase>
{
protected:
    // The case's run (the resumed one when it resumes), with --json and the chart, or as a timeline.
    CSimRun Run(bool bJson, const std::string& strChart = std::string())
    {
        // The test calls this twice, once for the JSON stream and once for the timeline, so it
        // writes its own scenario each time and begins any store from nothing. Otherwise the
        // second call would find the store as the first one left it.
        const std::string strScenario = WriteFile("numbers.json", GetParam().pszScenario);
        std::vector<std::string> args = {"--scenario", strScenario};
        if (GetParam().bResume)
        {
            const std::string strStore = TempPath("store.json");
            RemoveStore(strStore);
            // The first run sends the slices of 0, 20 and 40 s and stops at 45 s, between two due
            // seconds. The arguments are then replaced as a whole: the resumed run takes its order
            // from the store and is given no scenario.
            const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "45"});
            EXPECT_EQ(0, first.process.nExit) << first.process.strErr;
            args = {"--resume", strStore, "--store", strStore};
            // Kept for TearDown, which also runs when an ASSERT ends the test early; the store
            // cannot be removed here because the caller may still be looking at what the run left.
            m_stores.push_back(strStore);
        }
        if (!strChart.empty())
            args.insert(args.end(), {"--chart", strChart});
        CSimRun run = RunSim(args, bJson);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The caller goes on even if the run failed.
        EXPECT_EQ(0, run.process.nExit) << run.process.strErr;
        std::remove(strScenario.c_str());
        return run;
    }
    void TearDown() override
    {
        for (const std::string& strStore : m_stores)
            RemoveStore(strStore);
    }
    std::vector<std::string> m_stores;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// CNumberCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CNumberCase& numberCase, std::ostream* pOut)
{
    *pOut << numberCase.pszName;
}

std::string NumberCaseName(const ::testing::TestParamInfo<CNumberCase>& info)
{
    return info.param.pszName;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Acts, SimulatorSliceNumbers, ::testing::ValuesIn(kNumberCases), NumberCaseName);

// Every plan lists each slice with the number it carries when it is sent: each sent slice is listed, after
// the last act before it, with that number, its lots and the moment it goes, in the JSON stream, in the
// timeline, and in the chart's tooltips.
TEST_P(SimulatorSliceNumbers, APlanNumbersEachSliceAsItIsSent)
{
    const std::string strChart = TempPath("numbers.svg");
    const CSimRun run = Run(true, strChart);
    size_t nSent = 0;
    // Points into run.events, which stays unchanged as long as the pointer is used.
    const json* pPlan = nullptr;
    for (const json& event : run.events)
    {
        // A newer plan replaces the one before it, so a slice is looked up only in the latest plan
        // before its send; standing in an earlier plan is not enough.
        if (event.contains("plan"))
            pPlan = &event;
        if (event.value("event", "") != "send")
            continue;
        for (const json& slice : event["slices"])
        {
            ++nSent;
            ASSERT_NE(nullptr, pPlan) << event.dump();
            const auto it =
                std::find_if((*pPlan)["plan"].begin(), (*pPlan)["plan"].end(),
                             [&](const json& planned) { return planned["number"] == slice["number"]; });
            // Ends the test before the iterator is read: a slice whose number is in no entry of
            // the plan would leave it at the end of the array.
            ASSERT_NE((*pPlan)["plan"].end(), it) << "slice " << slice["number"] << " in " << pPlan->dump();
            EXPECT_EQ(event["t"], (*it)["due"]) << "slice " << slice["number"] << " in " << pPlan->dump();
            EXPECT_EQ(slice["lots"], (*it)["lots"]) << "slice " << slice["number"];
        }
    }
    // Guards against a run that sent little or nothing, for which the loop above would pass
    // without having compared much.
    EXPECT_GE(nSent, 3u);

    // The timeline: "slice N: ... due [+Ts ...]" under an act, "slice N, id ..." under a send at +T.
    const CSimRun timeline = Run(false);
    // The patterns tell the lines apart by small signs: a planned slice has a colon after its
    // number, a sent one a comma and its id. An act's name must follow the stamp directly, so
    // "restart" is not taken for "start"; the restore that comes with it is the act that counts.
    const std::regex act(R"(^\[\+(\d+)s [^\]]*\] (slicing|start|reschedule|cancel|restore) )"),
        send(R"(^\[\+(\d+)s [^\]]*\] send )"), planned(R"(^ +slice (\d+): .*, due \[\+(\d+)s )"),
        sent(R"(^ +slice (\d+), id )");
    std::map<std::string, std::string> dues; // number: due, as the plans since the last act list them
    std::string strSendAt;
    size_t nTimelineSent = 0;
    std::istringstream lines(timeline.process.strOut);
    for (std::string strLine; std::getline(lines, strLine);)
    {
        std::smatch match;
        // An act makes the earlier list worthless, so it is emptied before the slices under that
        // act are read. A slice that the new plan leaves out but that is sent all the same then
        // fails below.
        if (std::regex_search(strLine, match, act))
            dues.clear();
        else if (std::regex_search(strLine, match, send))
            strSendAt = match[1];
        else if (std::regex_search(strLine, match, planned))
            dues[match[1]] = match[2];
        else if (std::regex_search(strLine, match, sent))
        {
            ++nTimelineSent;
            // count() is asked first because operator[] would add an empty entry for a number that
            // is not there, and the test would report a wrong time instead of a missing slice.
            ASSERT_EQ(1u, dues.count(match[1]))
                << "slice " << match[1] << " is in no plan since the last act\n"
                << timeline.process.strOut;
            EXPECT_EQ(strSendAt, dues[match[1]]) << "slice " << match[1] << "\n" << timeline.process.strOut;
        }
    }
    // The timeline comes from a run of its own, so equal counts show that both runs sent as many
    // slices and that the patterns missed no sent line.
    EXPECT_EQ(nSent, nTimelineSent);

    // The chart: each act's tooltip names the first slice of its plan and when it is due; the point of
    // the batch that sent it says that number and that moment.
    const std::string strSvg = ReadFile(strChart);
    const std::regex tip(R"(the plan: slices? (\d+)[^,]*, due [^(]*\(\+(\d+) s\))"),
        point(R"(<title>batch \d+, slice (\d+): [^<]*\(\+(\d+) s\)</title>)");
    std::map<std::string, std::string> points;
    for (std::sregex_iterator it(strSvg.begin(), strSvg.end(), point), end; it != end; ++it)
        points[(*it)[1]] = (*it)[2];
    // The map holds one entry a slice number, so two points with the same number would make it
    // smaller than the count of sent slices.
    EXPECT_EQ(nSent, points.size());
    size_t nTips = 0;
    for (std::sregex_iterator it(strSvg.begin(), strSvg.end(), tip), end; it != end; ++it, ++nTips)
        EXPECT_EQ((*it)[2].str(), points[(*it)[1]]) << (*it)[0];
    // Without this the loop would also pass on a chart in which no tooltip matched the pattern.
    EXPECT_GE(nTips, 1u);
    std::remove(strChart.c_str());
}
