// dasim as a host whose machine or terminal dies: killed the moment its first send shows, interrupted before
// its order's first step, its disk full before or during the run; and what keeping the store costs as
// an order grows. Each time the store must let a resume hand every slice on exactly once.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <set>

using nlohmann::json;

namespace
{
std::vector<json> Lines(const std::string& strOut)
{
    std::vector<json> events;
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);)
        events.push_back(json::parse(strLine, nullptr, false));
    return events;
}

// Resumes the store until the run ends by itself; then every slice the journal holds for the task was
// accepted once, numbered 1 to its count, and the order's lots were sent.
void ExpectResumedOnce(const std::string& strStore, int nLots)
{
    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    const CJournal journal = ReadJournal(strStore);
    EXPECT_EQ(0, journal.nRejected);
    int nAccepted = 0;
    std::set<long long> numbers;
    for (const json& line : journal.acceptedLines)
    {
        nAccepted += line["lots"].get<int>();
        numbers.insert(line["number"].get<long long>());
    }
    EXPECT_EQ(nLots, nAccepted);
    EXPECT_EQ(journal.acceptedLines.size(), numbers.size());
    EXPECT_EQ(static_cast<long long>(numbers.size()), numbers.empty() ? 0 : *numbers.rbegin());
    for (const auto& [strID, nTimes] : journal.accepted)
        EXPECT_EQ(1, nTimes) << strID;
}

// Runs dasim with its files limited to nKiB (a disk that is full at that size: a write beyond fails with
// "File too large"); what it prints, stdout and stderr together, goes through a pipe, which the limit
// does not reach.
CProcessResult RunWithFilesUpTo(int nKiB, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {
        "-c", "set -o pipefail; (ulimit -f " + std::to_string(nKiB) + "; exec \"$@\" 2>&1) | cat", "bash",
        DA_SIM_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("/bin/bash", all);
}
} // namespace

TEST(SimulatorKilled, AtItsFirstSendLeavesAStoreEveryTime)
{
    for (int nTry = 0; nTry < 3; ++nTry)
    {
        const std::string strStore = TempPath("store-" + std::to_string(nTry) + ".json");
        RemoveStore(strStore);
        const CProcessResult run = RunProcessAndSignal(
            DA_SIM_EXECUTABLE,
            {"--real-time", "--volume", "5000", "--slice", "1000", "--interval", "1", "--store", strStore,
             "--json"},
            SIGKILL,
            [](const std::string& strOut) { return strOut.find("\"event\":\"send\"") != std::string::npos; },
            20);
        ASSERT_TRUE(run.bKilled) << run.strOut;
        const json store = json::parse(ReadFile(strStore), nullptr, false);
        ASSERT_FALSE(store.is_discarded()) << ReadFile(strStore);
        ASSERT_EQ(1u, store["tasks"].size());
        ExpectResumedOnce(strStore, 5);
        RemoveStore(strStore);
    }
}

TEST(SimulatorInterrupted, BeforeItsOrdersFirstStepKeepsTheOrderToPlace)
{
    // The order is due at +3 of the computer's clock; SIGTERM comes while the run waits for it.
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const std::string strScenario = WriteFile("later.json", R"({"orders": [{"product": "2330.TW",
        "volume": 3000, "slice": 1000, "interval": 1, "price": 1050, "at": 3}]})");
    const CProcessResult run = RunProcessAndSignal(
        DA_SIM_EXECUTABLE, {"--real-time", "--scenario", strScenario, "--store", strStore, "--json"}, SIGTERM,
        [](const std::string& strOut) { return strOut.find("the computer's clock") != std::string::npos; },
        20);
    EXPECT_EQ(130, run.nExit) << run.strErr;
    const std::vector<json> events = Lines(run.strOut);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("end", events.back()["event"]);
    EXPECT_EQ(0, events.back()["tasks"]);
    const json store = json::parse(ReadFile(strStore));
    EXPECT_EQ(0u, store["tasks"].size());
    ASSERT_EQ(1u, store["events"].size());
    EXPECT_EQ("order", store["events"][0]["event"]);
    // The resume places it and sends it whole.
    ExpectResumedOnce(strStore, 3);
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

TEST(SimulatorDiskFull, BeforeTheRunIsRefusedWithNothingSent)
{
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CProcessResult run = RunWithFilesUpTo(0, {"--store", strStore});
    EXPECT_EQ(2, run.nExit) << run.strOut;
    EXPECT_NE(std::string::npos, run.strOut.find("--store: cannot write store file " + strStore +
                                                 ": no file can be written beside it"))
        << run.strOut;
    EXPECT_NE(std::string::npos, run.strOut.find("File too large")) << run.strOut;
    EXPECT_EQ(std::string::npos, run.strOut.find("send")) << run.strOut;
    RemoveStore(strStore);
}

TEST(SimulatorDiskFull, DuringTheRunStopsBeforeTheBatchItCannotStoreAndAResumeSendsItOnce)
{
    // Files of at most 8 KiB: the batch records outgrow it after some twenty batches.
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CProcessResult run = RunWithFilesUpTo(8, {"--volume", "100000", "--slice", "1000", "--interval",
                                                    "1", "--store", strStore, "--start", kStart});
    EXPECT_EQ(1, run.nExit) << run.strOut;
    EXPECT_NE(std::string::npos, run.strOut.find("cannot write batch records " + strStore +
                                                 ".batches: File too "
                                                 "large; batch "))
        << run.strOut;
    EXPECT_NE(std::string::npos, run.strOut.find("was not handed to the exchange, and a resume sends it"))
        << run.strOut;
    // The batch it could not store is the last one the timeline shows, and the exchange never saw it.
    const size_t nLastSend = run.strOut.rfind("] send ");
    ASSERT_NE(std::string::npos, nLastSend);
    const int nSent = static_cast<int>(ReadJournal(strStore).accepted.size());
    EXPECT_NE(std::string::npos,
              run.strOut.find("batch " + std::to_string(nSent) + " to the exchange", nLastSend))
        << run.strOut.substr(nLastSend);
    ExpectResumedOnce(strStore, 100);
    RemoveStore(strStore);
}

TEST(SimulatorStorePaths, ThatCannotBeWrittenGetTheSystemsReason)
{
    const struct
    {
        const char* pszPath;
        const char* pszWhy;
    } kCases[] = {
        {"/dev/null", "cannot write store file /dev/null: it is not a regular file"},
        {"/proc/version",
         "cannot write store file /proc/version: no file can be written beside it in /proc ("},
        {"/sys/dasim-store.json", "no file can be written beside it in /sys (Permission denied)"},
        {"/etc/hostname/store.json", "no file can be written beside it in /etc/hostname (Not a directory)"},
    };
    for (const auto& c : kCases)
    {
        const CSimRun run = RunSim({"--store", c.pszPath});
        EXPECT_EQ(2, run.process.nExit) << c.pszPath;
        EXPECT_NE(std::string::npos, run.process.strErr.find(c.pszWhy)) << run.process.strErr;
        EXPECT_EQ(std::string::npos, run.process.strErr.find("folder that exists")) << run.process.strErr;
        EXPECT_TRUE(run.Of("send").empty());
    }
}

TEST(SimulatorStoreCost, GrowsWithTheSlicesNotWithTheirSquare)
{
    // Drains of 500 and 5,000 one-lot slices, one a second: what the store writes and what it asks of the
    // task per slice stay the same (a batch costs what it changed, the snapshot comes now and then).
    struct CCost
    {
        double fBytes, fParamBytes, fSnapshots;
    };
    auto cost = [](int nSlices)
    {
        const std::string strStore = TempPath("store-" + std::to_string(nSlices) + ".json");
        RemoveStore(strStore);
        const CSimRun run = RunSim({"--volume", std::to_string(nSlices * 1000), "--slice", "1000",
                                    "--interval", "1", "--store", strStore, "--no-fsync"});
        EXPECT_EQ(0, run.process.nExit) << run.process.strErr;
        const json& store = run.events.back().at("store");
        EXPECT_EQ(0, store["syncs"]) << store.dump(); // --no-fsync leaves out the syncs and nothing else
        EXPECT_GE(store["records"].get<int>(), nSlices - 2) << store.dump(); // a record a batch
        RemoveStore(strStore);
        return CCost{store["bytes"].get<double>() / nSlices, store["paramBytes"].get<double>() / nSlices,
                     store["snapshots"].get<double>()};
    };
    // A string asked for at every batch would be some 6 bytes a slice for each slice of the order: 3,000
    // and 30,000 bytes a slice here. A snapshot costs at most half the records before it (and is not
    // written before they reach their least size), so the strings asked stay under 400 bytes a slice.
    const CCost small = cost(500), large = cost(5000);
    EXPECT_LT(large.fBytes, 1.5 * small.fBytes)
        << small.fBytes << " and " << large.fBytes << " bytes a slice";
    EXPECT_LT(large.fParamBytes, 400.0)
        << small.fParamBytes << " and " << large.fParamBytes << " string bytes a slice";
    EXPECT_LT(large.fParamBytes, 3 * small.fParamBytes);
    EXPECT_LT(large.fSnapshots, 100.0);
}
