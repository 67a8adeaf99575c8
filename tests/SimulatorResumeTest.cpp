// A resume as the user meets it: the store exists from the start (with the orders still to place), the
// batch in flight when the last run ended is reconciled against the exchange's journal, a store and a
// journal that disagree are refused before anything is sent, and the run goes on with the market clock,
// the batch numbers and the send counter of the run it resumes.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

using nlohmann::json;

namespace
{
// The default order ended at once after its third batch was written ahead: batches 1 and 2 are at the
// exchange, batch 3 (slice 3) is in flight and not there yet.
class SimulatorResume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strStore = TempPath("store.json");
        RemoveStore(m_strStore);
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-write:3");
        const CProcessResult run = RunProcess(DA_SIM_EXECUTABLE, {"--store", m_strStore, "--start", kStart});
        ASSERT_TRUE(run.bKilled) << run.strErr;
        m_journal = ReadJsonLines(m_strStore + ".exchange");
        ASSERT_EQ(2u, m_journal.size());
    }
    void TearDown() override { RemoveStore(m_strStore); }

    void WriteJournal(const std::vector<json>& lines)
    {
        std::ofstream out(m_strStore + ".exchange", std::ios::binary | std::ios::trunc);
        for (const json& line : lines)
            out << line.dump() << "\n";
    }
    std::string TaskIdentity() const
    {
        const std::string strID = m_journal[0]["id"].get<std::string>();
        return strID.substr(0, strID.rfind(':'));
    }

    std::string m_strStore;
    std::vector<json> m_journal;
};
} // namespace

TEST_F(SimulatorResume, HandsTheBatchInFlightOnOnceAndGoesOn)
{
    const CSimRun run = RunSim({"--resume", m_strStore, "--store", m_strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const json reconcile = run.Of("reconcile").at(0);
    EXPECT_EQ(60, reconcile["t"]);
    EXPECT_EQ(3, reconcile["batch"]);
    EXPECT_EQ(json::array({TaskIdentity() + ":3"}), reconcile["handedOn"]);
    EXPECT_EQ(json::array(), reconcile["accepted"]);
    // The rule has counted slice 3: the resumed task sends only slice 4, as batch 4, send 4.
    const std::vector<json> sends = run.Of("send");
    ASSERT_EQ(1u, sends.size());
    EXPECT_EQ(4, sends[0]["batch"]);
    EXPECT_EQ(4, sends[0]["send"]);
    EXPECT_EQ(4, sends[0]["slices"][0]["number"]);
    EXPECT_EQ(TaskIdentity() + ":4", sends[0]["slices"][0]["id"]);
    EXPECT_EQ(60, sends[0]["t"]); // the first restored slice is due at once
    const CJournal journal = ReadJournal(m_strStore);
    EXPECT_EQ(4u, journal.accepted.size());
    EXPECT_EQ(0, journal.nRejected);
    EXPECT_EQ("已完成", run.FinalStatusText());
}

TEST_F(SimulatorResume, AJournalThatLostTheBatchInFlightIsRefusedUnlessTheUserTakesTheRisk)
{
    std::remove((m_strStore + ".exchange").c_str());
    const std::string strStoreBefore = ReadFile(m_strStore);
    const CSimRun refused = RunSim({"--resume", m_strStore, "--store", m_strStore});
    EXPECT_EQ(2, refused.process.nExit);
    EXPECT_NE(std::string::npos,
              refused.process.strErr.find("has a batch in flight (task #1, 1 slice) but its "
                                          "exchange journal"))
        << refused.process.strErr;
    EXPECT_NE(std::string::npos, refused.process.strErr.find("give --assume-not-sent"));
    EXPECT_TRUE(refused.Of("send").empty());
    EXPECT_EQ(strStoreBefore, ReadFile(m_strStore));

    const CSimRun assumed = RunSim({"--resume", m_strStore, "--store", m_strStore, "--assume-not-sent"});
    ASSERT_EQ(0, assumed.process.nExit) << assumed.process.strErr;
    EXPECT_NE(std::string::npos, assumed.process.strErr.find("warning: --assume-not-sent"));
    EXPECT_EQ(json::array({TaskIdentity() + ":3"}), assumed.Of("reconcile").at(0)["handedOn"]);
    EXPECT_EQ(2u, ReadJournal(m_strStore).accepted.size()); // slices 3 and 4 in a new journal
}

TEST_F(SimulatorResume, AJournalThatDisagreesWithItsStoreIsRefusedBeforeAnythingIsSent)
{
    json unknown = m_journal[0];
    unknown["id"] = "9f0e7c1a-0000-4f6e-b8a4-2c71d90e3f58:1";
    json beyond = m_journal[0];
    beyond["id"] = TaskIdentity() + ":9";
    beyond["number"] = 9;
    const struct
    {
        const char* pszName;
        std::vector<json> lines;
        std::string strWhy;
    } kCases[] = {
        {"cut at a line",
         {m_journal[0]},
         "it lacks slice 2 of task #1 (" + TaskIdentity() +
             ":2) of the slices numbered 1 to 2, which the "
             "exchange acknowledged before"},
        {"a line lost in the middle",
         {m_journal[1]},
         "it lacks slice 1 of task #1 (" + TaskIdentity() + ":1) of the slices numbered 1 to 2"},
        {"a slice never handed out",
         {m_journal[0], m_journal[1], beyond},
         "it holds slice " + TaskIdentity() + ":9, which the store never handed out (task #1 has sent 3)"},
        {"another store's task",
         {m_journal[0], m_journal[1], unknown},
         "it holds slices of 9f0e7c1a-0000-4f6e-b8a4-2c71d90e3f58, a task the store does not hold"},
        {"not a journal", {json::array({1, 2})}, "line 1 is not a slice line of the exchange"},
    };
    for (const auto& c : kCases)
    {
        WriteJournal(c.lines);
        const CSimRun run = RunSim({"--resume", m_strStore, "--store", m_strStore});
        EXPECT_EQ(2, run.process.nExit) << c.pszName;
        EXPECT_EQ(1, std::count(run.process.strErr.begin(), run.process.strErr.end(), '\n'))
            << run.process.strErr;
        EXPECT_NE(std::string::npos, run.process.strErr.find(m_strStore + ".exchange")) << run.process.strErr;
        EXPECT_NE(std::string::npos, run.process.strErr.find(c.strWhy))
            << c.pszName << ": " << run.process.strErr;
        EXPECT_TRUE(run.Of("send").empty()) << c.pszName;
        EXPECT_TRUE(run.Of("reconcile").empty()) << c.pszName;
    }
}

// A batch of 50 slices in flight, 25 of them at the exchange when the run ended: whatever the journal
// lost of them resumes to each slice once (the exchange acknowledges a batch only once its lines are
// synced, so a part of an unacknowledged batch may be lost); a journal that lost a slice of an acknowledged
// batch, or a line from the middle of a task's run, is refused with the first missing number, before
// anything is sent and with the files as they were.
TEST(SimulatorJournal, ALossInTheBatchInFlightResumesOnceAndAnyOtherIsRefusedWithTheFirstMissingNumber)
{
    const std::string strStore = TempPath("store.json");
    const std::string strScenario = WriteFile("fifty.json", R"({"orders": [
        {"product": "2330.TW", "volume": 3000, "slice": 1000, "interval": 30, "price": 1050},
        {"product": "2317.TW", "side": "sell", "volume": 50000, "slice": 1000, "interval": 0, "price": 150.5,
         "at": 10}]})");
    RemoveStore(strStore);
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-slice:26");
        ASSERT_TRUE(
            RunProcess(DA_SIM_EXECUTABLE, {"--scenario", strScenario, "--store", strStore, "--start", kStart})
                .bKilled);
    }
    const std::string strJournal = ReadFile(strStore + ".exchange");
    const std::string strStoreText = ReadFile(strStore), strRecords = ReadFile(strStore + ".batches");
    std::vector<size_t> ends; // the end of each line
    for (size_t n = strJournal.find('\n'); n != std::string::npos; n = strJournal.find('\n', n + 1))
        ends.push_back(n + 1);
    ASSERT_EQ(26u, ends.size()); // task #1's first slice, then 25 of task #2's batch
    const std::vector<json> lines = ReadJsonLines(strStore + ".exchange");
    const std::string strSecond = lines[1]["id"].get<std::string>();
    const std::string strIdentity = strSecond.substr(0, strSecond.rfind(':'));
    const std::string strFirst = lines[0]["id"].get<std::string>();
    const struct
    {
        const char* pszName;
        std::string strJournal;
        std::string strRefusal; // empty: it resumes
    } kCases[] = {
        {"cut after the acknowledged batch", strJournal.substr(0, ends[0]), ""},
        {"cut after 5 slices of the batch in flight", strJournal.substr(0, ends[5]), ""},
        {"cut after 12 slices, in the middle of a line", strJournal.substr(0, ends[12] + 40), ""},
        {"cut after 24 slices", strJournal.substr(0, ends[24]), ""},
        {"whole", strJournal, ""},
        {"cut in the acknowledged batch", strJournal.substr(0, ends[0] - 10),
         "it lacks slice 1 of task #1 (" + strFirst + ") of the slices numbered 1 to 1"},
        {"emptied", "", "it lacks slice 1 of task #1 (" + strFirst + ")"},
        {"a middle line deleted", strJournal.substr(0, ends[9]) + strJournal.substr(ends[10]),
         "its lines for task #2 skip slice 10 (" + strIdentity + ":10) but hold slice 25"},
        {"the batch's first line deleted", strJournal.substr(0, ends[0]) + strJournal.substr(ends[1]),
         "its lines for task #2 skip slice 1 (" + strIdentity + ":1) but hold slice 25"},
    };
    auto put = [](const std::string& strPath, const std::string& strText)
    { std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strText; };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszName);
        put(strStore, strStoreText);
        put(strStore + ".batches", strRecords);
        put(strStore + ".exchange", c.strJournal);
        const CSimRun run = RunSim({"--resume", strStore, "--store", strStore});
        if (!c.strRefusal.empty())
        {
            EXPECT_EQ(2, run.process.nExit);
            EXPECT_NE(std::string::npos, run.process.strErr.find(c.strRefusal)) << run.process.strErr;
            EXPECT_TRUE(run.Of("send").empty());
            EXPECT_EQ(c.strJournal, ReadFile(strStore + ".exchange"));
            EXPECT_EQ(strStoreText, ReadFile(strStore));
            EXPECT_EQ(strRecords, ReadFile(strStore + ".batches"));
            continue;
        }
        ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
        const CJournal journal = ReadJournal(strStore);
        EXPECT_EQ(0, journal.nRejected);
        EXPECT_EQ(53u, journal.accepted.size());
        for (const auto& [strID, nTimes] : journal.accepted)
            EXPECT_EQ(1, nTimes) << strID;
    }
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

TEST_F(SimulatorResume, AStoreKeptElsewhereTakesTheJournalAlong)
{
    const std::string strOther = TempPath("other.json");
    RemoveStore(strOther);
    const CSimRun run = RunSim({"--resume", m_strStore, "--store", strOther});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(4u, ReadJournal(strOther).accepted.size());
    EXPECT_EQ(2u, ReadJournal(m_strStore).accepted.size()); // the store resumed is left as it was
    // The other store resumes on its own and finds the order done.
    const CSimRun again = RunSim({"--resume", strOther});
    ASSERT_EQ(0, again.process.nExit) << again.process.strErr;
    EXPECT_TRUE(again.Of("send").empty());
    RemoveStore(strOther);
}

TEST(SimulatorStore, HoldsTheOrdersStillToPlaceFromTheStart)
{
    // Ended at once before its first batch was written, the run leaves the task it placed; the second
    // order, due at +100, is in the store as an order to place, and a resume places it.
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const std::string strScenario = WriteFile("orders.json", R"({"orders": [
        {"product": "2330.TW", "volume": 2000, "slice": 1000, "interval": 10, "price": 1050},
        {"product": "2317.TW", "volume": 2000, "slice": 1000, "interval": 10, "price": 150.5, "at": 100}]})");
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "before-write:1");
        const CProcessResult run = RunProcess(
            DA_SIM_EXECUTABLE, {"--scenario", strScenario, "--store", strStore, "--start", kStart});
        ASSERT_TRUE(run.bKilled) << run.strErr;
    }
    const json store = json::parse(ReadFile(strStore));
    ASSERT_EQ(1u, store["tasks"].size());
    EXPECT_NE(std::string::npos, store["tasks"][0]["param"].get<std::string>().find("_#F03=0,"));
    ASSERT_EQ(1u, store["events"].size());
    EXPECT_EQ("order", store["events"][0]["event"]);
    EXPECT_EQ(100, store["events"][0]["at"]);
    EXPECT_EQ("2317.TW", store["events"][0]["product"]);

    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    const std::vector<json> orders = resumed.Of("order");
    ASSERT_EQ(1u, orders.size());
    EXPECT_EQ(100, orders[0]["t"]);
    EXPECT_EQ(2, orders[0]["task"]);
    EXPECT_EQ(4u, ReadJournal(strStore).accepted.size());
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

TEST(SimulatorStore, AResumeGoesOnStoringToTheStoreItResumes)
{
    // --resume FILE alone keeps FILE and its journal: a second resume finds the slices of the first sent.
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    ASSERT_EQ(0, RunSim({"--store", strStore, "--until", "30"}).process.nExit);
    const CSimRun run = RunSim({"--resume", strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(2u, run.Of("send").size());
    EXPECT_EQ(4u, ReadJournal(strStore).accepted.size());
    const CSimRun again = RunSim({"--resume", strStore});
    ASSERT_EQ(0, again.process.nExit) << again.process.strErr;
    EXPECT_TRUE(again.Of("send").empty());
    const CJournal journal = ReadJournal(strStore);
    EXPECT_EQ(4u, journal.accepted.size());
    EXPECT_EQ(0, journal.nRejected);
    RemoveStore(strStore);
}

TEST(SimulatorStore, UntilIsAMomentOfTheFirstRunsClockAndTakesWhatIsDueThen)
{
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    // The slice due at +30 goes with --until 30.
    const CSimRun first = RunSim({"--store", strStore, "--until", "30"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{0, {3}}, {30, {3}}}), first.Batches());
    EXPECT_EQ(30, first.Of("quit").at(0)["t"]);
    // A resume ends at +60 of the same clock, not 60 seconds after it resumed (its first slice is due
    // at once, the next one an interval later); an --until before its clock is refused.
    const CSimRun second = RunSim({"--resume", strStore, "--store", strStore, "--until", "60"});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{30, {3}}, {60, {1}}}), second.Batches());
    EXPECT_EQ(60, second.Of("quit").at(0)["t"]);
    const CSimRun early = RunSim({"--resume", strStore, "--until", "10"});
    EXPECT_EQ(2, early.process.nExit);
    EXPECT_NE(std::string::npos, early.process.strErr.find("--until 10 lies before market second +60"))
        << early.process.strErr;
    RemoveStore(strStore);
}

TEST(SimulatorStore, AScenarioSCloseCutByUntilClosesTheResumedRun)
{
    // 10 lots in slices of 1 every 30 s; the terminal closes at +100.
    const std::string strScenario = WriteFile("closes.json", R"({"orders": [
        {"product": "2330.TW", "side": "buy", "volume": 10000, "slice": 1000, "interval": 30, "price": 1050}],
        "events": [{"at": 100, "event": "quit"}]})");
    const std::string strStore = TempPath("closes-store.json");
    RemoveStore(strStore);
    const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "40"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ(40, first.Of("quit").at(0)["t"]);
    // The resume sends its restored slices from +40 (the first at once) and closes at +100 as the
    // scenario says, with what is left unsent, instead of sending on to the last lot.
    const CSimRun second = RunSim({"--resume", strStore});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{40, {1}}, {70, {1}}, {100, {1}}}),
              second.Batches());
    ASSERT_EQ(1u, second.Of("quit").size());
    EXPECT_EQ(100, second.Of("quit")[0]["t"]);
    RemoveStore(strStore);
}

TEST(SimulatorStore, EachRowIsShownOnceWhenNothingChanged)
{
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const std::string strScenario =
        WriteFile("stop.json", R"({"orders": [{"product": "2330.TW", "volume": 10000, "slice": 1000,
                                              "interval": 5, "price": 1050}],
                                  "events": [{"at": 10, "event": "stop", "task": 1},
                                             {"at": 20, "event": "stop", "task": 1}]})");
    const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "40"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    // A second stop says it changed nothing.
    const std::vector<json> stops = first.Of("stop");
    ASSERT_EQ(2u, stops.size());
    EXPECT_FALSE(stops[0]["ignored"].get<bool>());
    EXPECT_TRUE(stops[1]["ignored"].get<bool>());
    const CSimRun resumed = RunSim({"--resume", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    EXPECT_EQ(1u, resumed.Of("row").size());
    const CSimRun timeline = RunSim({"--scenario", strScenario, "--until", "40"}, false);
    EXPECT_NE(std::string::npos, timeline.process.strOut.find(
                                     "[+20s 09:00:20] stop       #1 is stopped already; nothing to stop"))
        << timeline.process.strOut;
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

namespace
{
// Two orders: the first done at +30, the second placed at +100 and re-timed at +125, so that a run cut
// in between goes on as the whole run does.
const char kOneClock[] = R"({"orders": [
    {"product": "2330.TW", "volume": 6000, "slice": 3000, "interval": 30, "price": 1050},
    {"product": "2317.TW", "side": "sell", "volume": 3000, "slice": 1000, "interval": 20, "price": 150.5,
     "at": 100}],
    "events": [{"at": 125, "event": "reschedule", "task": 2}]})";

// The events of the run's clock from after nFrom, one line each, without the lines of the run itself
// (its cut and its rows then, its end and the rows it shows closing), the restore and the reconcile, and
// without a task's row that repeats the one shown before it; every task and slicing id (random in each run)
// named by its place of first appearance.
std::vector<std::string> ClockEvents(const std::vector<const CSimRun*>& runs, long long nFrom, long long nCut)
{
    std::vector<std::string> lines;
    std::map<std::string, std::string> names;
    std::map<int, std::string> rows;
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    for (const CSimRun* pRun : runs)
    {
        // The rows the terminal shows as it closes; the end's summary and costs are each run's own.
        const std::vector<json> ends = pRun->Of("end");
        const long long nEnd = ends.empty() ? -1 : ends.back().value("t", -1LL);
        for (const json& event : pRun->events)
        {
            const std::string strEvent = event.value("event", "");
            bool bRepeat = false;
            if (strEvent == "row")
            {
                std::string& strLast = rows[event["task"].get<int>()];
                bRepeat = strLast == event["row"].get<std::string>();
                strLast = event["row"].get<std::string>();
            }
            if (bRepeat || !event.contains("t") || event["t"].get<long long>() <= nFrom ||
                strEvent == "restore" || strEvent == "reconcile" || strEvent == "end" || strEvent == "cost" ||
                ((strEvent == "quit" || strEvent == "row") && event["t"].get<long long>() == nCut) ||
                (strEvent == "row" && event["t"].get<long long>() == nEnd))
                continue;

            std::string strLine = event.dump(), strNamed;
            auto from = strLine.cbegin();
            for (std::sregex_iterator it(strLine.begin(), strLine.end(), guid), end; it != end; ++it)
            {
                std::string& strName = names[it->str()];
                if (strName.empty())
                    strName = "<id " + std::to_string(names.size()) + ">";
                strNamed.append(from, (*it)[0].first).append(strName);
                from = (*it)[0].second;
            }
            lines.push_back(strNamed.append(from, strLine.cend()));
        }
    }
    return lines;
}

// The panels of an SVG chart, one per task.
std::vector<std::string> ChartPanels(const std::string& strChart)
{
    std::vector<std::string> panels;
    const std::string strText = ReadFile(strChart);
    for (size_t nAt = strText.find("<g class=\"task\">"); nAt != std::string::npos;
         nAt = strText.find("<g class=\"task\">", nAt + 1))
        panels.push_back(strText.substr(nAt, strText.find("\n</g>\n", nAt) - nAt));
    return panels;
}
} // namespace

// Every market second counts from the first run's start: the run whole, and the same run cut by --until
// or ended at once after a batch and resumed, give the same events of the clock and the same chart of an
// order placed after the cut (its plan, its sends and their tooltips, its time axis and its clock).
TEST(SimulatorClock, ACutAndResumedRunCountsItsSecondsAsTheWholeRunDoes)
{
    const std::string strScenario = WriteFile("orders.json", kOneClock);
    const std::string strStore = TempPath("store.json"), strWhole = TempPath("whole.svg"),
                      strResumed = TempPath("resumed.svg");
    const CSimRun whole = RunSim({"--scenario", strScenario, "--chart", strWhole});
    ASSERT_EQ(0, whole.process.nExit) << whole.process.strErr;
    const std::vector<std::string> wholePanels = ChartPanels(strWhole);
    ASSERT_EQ(2u, wholePanels.size());
    for (const bool bKilled : {false, true})
    {
        SCOPED_TRACE(bKilled ? "killed after the first order's last batch" : "cut by --until 60");
        RemoveStore(strStore);
        CSimRun first;
        if (bKilled)
        {
            const CScopedEnvironment crash("DASIM_CRASH_AT", "after-batch:2");
            ASSERT_TRUE(RunProcess(DA_SIM_EXECUTABLE,
                                   {"--scenario", strScenario, "--store", strStore, "--start", kStart})
                            .bKilled);
        }
        else
        {
            first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "60"});
            ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
        }
        const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore, "--chart", strResumed});
        ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
        const long long nCut = resumed.Of("restore").at(0)["t"].get<long long>();
        EXPECT_EQ(bKilled ? 30 : 60, nCut);
        // A killed run's last lines may be lost with it: its events are compared from the cut on.
        if (bKilled)
            EXPECT_EQ(ClockEvents({&whole}, nCut, nCut), ClockEvents({&resumed}, nCut, nCut));
        else
            EXPECT_EQ(ClockEvents({&whole}, -1, nCut), ClockEvents({&first, &resumed}, -1, nCut));
        const std::vector<std::string> resumedPanels = ChartPanels(strResumed);
        ASSERT_EQ(2u, resumedPanels.size());
        EXPECT_EQ(wholePanels[1], resumedPanels[1]);
    }
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
    std::remove(strWhole.c_str());
    std::remove(strResumed.c_str());
}
