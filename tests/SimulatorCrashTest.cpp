// dasim ended at once, as a kill ends it, at each point of handing a batch to the exchange (the test aid
// DASIM_CRASH_AT=<point>:<n>), then resumed from its store: the exchange's journal must hold every slice
// of every order once, reject none, and the tasks must complete with their orders' lots; the fills it holds
// must be those its quotes give its slices, each once.
#include "support/JournalFills.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
// The first order goes one slice a batch (four batches); the second's three slices go in one batch at +10.
// The quotes fill them a few lots at a time, in parts, on arrival and as they rest; the last ones reach
// everything.
const char kTwoOrders[] = R"({"orders": [
    {"product": "2330.TW", "volume": 10000, "slice": 3000, "interval": 30, "price": 1050},
    {"product": "2317.TW", "side": "sell", "volume": 3000, "slice": 1000, "interval": 0, "price": 150.5,
     "at": 10}],
  "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 2},
             {"at": 10, "event": "quote", "product": "2317.TW", "price": 151, "volume": 2},
             {"at": 20, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 2},
             {"at": 30, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
             {"at": 45, "event": "quote", "product": "2317.TW", "price": 150.5, "volume": 3},
             {"at": 60, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 4},
             {"at": 100, "event": "quote", "product": "2330.TW", "price": 1040}]})";

// A stored task whose pending slices are 1, 2 and 1 lots at one price: which slice of 1 lot went is not in
// a batch, so the host writes the whole store ahead of its first batch instead of a batch record.
std::string StoreWithAlternatingSlices()
{
    return R"({"dasim-store": 3, "time": "2024-03-05 09:00:00", "origin": "2024-03-05 09:00:00",
        "market": 0, "sends": 0, "generation": 1, "events": [], "quotes": {},
        "tasks": [{"task": 1, "stopped": false, "batches": 0, "journalFrom": 1, "slicings": [],
                   "order": {"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30,
                             "price": 1050},
                   "param": "_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58_#F03=0,2024/03/05_09:00:00,1,1050.0000,2,1050.0000,1,1050.0000,"}]})";
}

// Runs dasim with args and DASIM_CRASH_AT set, which must end it at once.
void RunAndCrash(const std::string& strCrashAt, std::vector<std::string> args)
{
    const CScopedEnvironment crash("DASIM_CRASH_AT", strCrashAt);
    args.push_back("--json");
    const CProcessResult run = RunProcess(DA_SIM_EXECUTABLE, args);
    EXPECT_TRUE(run.bKilled) << "exit " << run.nExit << "\n" << run.strErr;
}

// The slices the exchange accepted for each task, by number, with their lots; every id at most once.
std::map<int, std::map<long long, int>> AcceptedLots(const CJournal& journal)
{
    std::map<int, std::map<long long, int>> lots;
    for (const json& line : journal.acceptedLines)
        lots[line["task"].get<int>()][line["number"].get<long long>()] = line["lots"].get<int>();
    for (const auto& [strID, nTimes] : journal.accepted)
        EXPECT_EQ(1, nTimes) << strID << " accepted " << nTimes << " times";
    return lots;
}

void ExpectEveryTaskCompleted(const CSimRun& run)
{
    ASSERT_FALSE(run.events.empty());
    const json& end = run.events.back();
    ASSERT_EQ("end", end["event"]) << end.dump();
    for (const json& state : end["states"])
        EXPECT_EQ(state["lotsTotal"], state["lotsSent"]) << state.dump();
}

class SimulatorCrash : public ::testing::TestWithParam<const char*>
{
};

std::string CaseName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string strName = info.param;
    for (char& c : strName)
        if (c == '-' || c == ':')
            c = '_';
    return strName;
}
} // namespace

// Each point at the first batch, at the second task's batch of three slices (the second write ahead, the
// second and later slices accepted) and at the last batch.
INSTANTIATE_TEST_SUITE_P(Points, SimulatorCrash,
                         ::testing::Values("before-write:1", "before-write:2", "before-write:5",
                                           "mid-write:1", "mid-write:2", "mid-write:5", "after-write:1",
                                           "after-write:2", "after-write:5", "after-slice:1", "after-slice:2",
                                           "after-slice:3", "after-slice:7", "after-batch:1", "after-batch:2",
                                           "after-batch:5"),
                         CaseName);

TEST_P(SimulatorCrash, AResumeHandsEverySliceOnOnce)
{
    const std::string strStore = TempPath("store.json");
    const std::string strScenario = WriteFile("orders.json", kTwoOrders);
    RemoveStore(strStore);
    RunAndCrash(GetParam(), {"--scenario", strScenario, "--store", strStore, "--start", kStart});
    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    const CJournal journal = ReadJournal(strStore);
    EXPECT_EQ(0, journal.nRejected);
    EXPECT_EQ((std::map<int, std::map<long long, int>>{{1, {{1, 3}, {2, 3}, {3, 3}, {4, 1}}},
                                                       {2, {{1, 1}, {2, 1}, {3, 1}}}}),
              AcceptedLots(journal));
    ExpectEveryTaskCompleted(resumed);
    // Every quote matched once, every fill once (a resume re-times the slices a task still had, so they
    // need not fill as they would have without the crash).
    const CJournalFills fills = JudgeJournalFills(ReadJsonLines(strStore + ".exchange"), 7);
    EXPECT_EQ("", fills.strWrong);
    EXPECT_GT(fills.nInParts, 0);
    // A resume of the finished store finds nothing in flight and sends nothing.
    const CSimRun again = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, again.process.nExit) << again.process.strErr;
    EXPECT_TRUE(again.Of("send").empty());
    EXPECT_TRUE(again.Of("reconcile").empty());
    EXPECT_EQ(7u, ReadJournal(strStore).accepted.size());
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

class SimulatorCrashWritingTheWholeStore : public ::testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Points, SimulatorCrashWritingTheWholeStore,
                         ::testing::Values("before-write:1", "mid-write:1", "after-write:1", "after-slice:1",
                                           "after-batch:1"),
                         CaseName);

TEST_P(SimulatorCrashWritingTheWholeStore, AResumeHandsEverySliceOnOnce)
{
    const std::string strStore = WriteFile("store.json", StoreWithAlternatingSlices());
    std::remove((strStore + ".exchange").c_str());
    RunAndCrash(GetParam(), {"--resume", strStore, "--store", strStore});
    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    const CJournal journal = ReadJournal(strStore);
    EXPECT_EQ(0, journal.nRejected);
    // The slices in their stored order, each once.
    EXPECT_EQ((std::map<int, std::map<long long, int>>{{1, {{1, 1}, {2, 2}, {3, 1}}}}),
              AcceptedLots(journal));
    ExpectEveryTaskCompleted(resumed);
    RemoveStore(strStore);
}
