// A new store begins only where no run began one: an unfinished store, the remains of one that sent
// slices, or a file that is no store are refused (exit 2) with what is there and what to do, and their
// files are left byte for byte; --new-store replaces a finished store and nothing else; a resume goes on
// in the store it resumes, or moves it to a place where nothing is.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using nlohmann::json;

namespace
{
// The files at a store's place and beside it, as they are.
std::map<std::string, std::string> FilesOf(const std::string& strStore, const std::string& strOther)
{
    std::map<std::string, std::string> files;
    for (const std::string& strPath :
         {strStore, strStore + ".exchange", strStore + ".batches", strStore + ".tmp", strOther})
        if (std::filesystem::exists(strPath))
            files[strPath] = ReadFile(strPath);
    return files;
}

class SimulatorStorePlace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strStore = TempPath("store.json");
        m_strOther = TempPath("other.json");
        RemoveStore(m_strStore);
        RemoveStore(m_strOther);
    }
    void TearDown() override
    {
        RemoveStore(m_strStore);
        RemoveStore(m_strOther);
    }
    // The default order ended at +45 s: two of its four slices sent.
    void MakeUnfinished() const
    {
        const CSimRun run = RunSim({"--store", m_strStore, "--until", "45"});
        ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    }
    void MakeFinished() const
    {
        const CSimRun run = RunSim({"--store", m_strStore});
        ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    }
    std::string TaskIdentity() const
    {
        const std::string strID = ReadJournal(m_strStore).acceptedLines.at(0)["id"].get<std::string>();
        return strID.substr(0, strID.rfind(':'));
    }

    std::string m_strStore, m_strOther;
};
} // namespace

TEST_F(SimulatorStorePlace, WhatARunBeganIsRefusedAndLeftAsItIs)
{
    enum EState
    {
        kUnfinished,
        kFinished,
        kSentWithoutStore, // the store lost beside a journal of sent slices
        kRecordsAlone,     // batch records without a store or a journal
        kScenarioFile,     // a scenario given to --store by mistake
        kOtherExists       // a place for a resumed store to move to that holds a file
    };
    const std::string S = "@";
    const struct
    {
        const char* pszName;
        EState eState;
        std::vector<std::string> args;
        std::vector<std::string> whys;
    } kCases[] = {
        {"an unfinished store",
         kUnfinished,
         {"--store", S},
         {"--store: @ is an unfinished store (2 slices still to send): --resume @ goes on with it; "
          "nothing was changed"}},
        {"an unfinished store with --new-store",
         kUnfinished,
         {"--store", S, "--new-store"},
         {"@ is an unfinished store (2 slices still to send)",
          "(--new-store replaces only a finished store)"}},
        {"a finished store without --new-store",
         kFinished,
         {"--store", S},
         {"--store: @ is a finished store (every order in it sent): give --new-store"}},
        {"a store lost beside a journal of sent slices",
         kSentWithoutStore,
         {"--store", S},
         {"--store: @ is missing, but its exchange journal @.exchange shows slices the exchange accepted "
          "(ID: 2 "
          "slices up to number 2): they were sent. Do not place the order again"}},
        {"a resume of a store lost beside a journal of sent slices",
         kSentWithoutStore,
         {"--resume", S},
         {"--resume: @ is missing, but its exchange journal @.exchange shows slices the exchange accepted",
          "Do not place the order again (they would be sent twice); bring @ back"}},
        {"batch records alone",
         kRecordsAlone,
         {"--store", S},
         {"@ is missing but its batch records @.batches are there, and no journal says what the exchange "
          "has"}},
        {"a scenario file",
         kScenarioFile,
         {"--store", S},
         {"--store: @ exists and is no store this dasim can take up"}},
        {"a scenario file with --new-store",
         kScenarioFile,
         {"--store", S, "--new-store"},
         {"@ exists and is no store", "(--new-store replaces only a finished store)"}},
        {"a move to a file that exists",
         kOtherExists,
         {"--resume", S, "--store", "OTHER"},
         {"--store (where --resume would move the store): a store moves only to a place where none of its "
          "files "
          "is; OTHER exists and is no store"}},
        {"--new-store with --resume",
         kUnfinished,
         {"--resume", S, "--new-store"},
         {"--new-store begins a new store"}},
    };
    for (const auto& c : kCases)
    {
        RemoveStore(m_strStore);
        RemoveStore(m_strOther);
        if (c.eState == kUnfinished || c.eState == kSentWithoutStore || c.eState == kOtherExists)
            MakeUnfinished();
        if (c.eState == kFinished)
            MakeFinished();
        std::string strID;
        if (c.eState == kSentWithoutStore)
        {
            strID = TaskIdentity();
            std::remove(m_strStore.c_str());
        }
        if (c.eState == kRecordsAlone)
            std::ofstream(m_strStore + ".batches", std::ios::binary) << "{\"generation\": 1}\n";
        if (c.eState == kScenarioFile)
            std::ofstream(m_strStore, std::ios::binary) << R"({"orders": [{"price": 1050}]})";
        if (c.eState == kOtherExists)
            std::ofstream(m_strOther, std::ios::binary) << R"({"orders": [{"price": 1050}]})";
        auto named = [&](std::string strText)
        {
            for (const auto& [strWord, strPath] :
                 {std::pair<std::string, std::string>{"OTHER", m_strOther}, {"ID", strID}, {"@", m_strStore}})
                for (size_t n = strText.find(strWord); n != std::string::npos;
                     n = strText.find(strWord, n + strPath.size()))
                    strText.replace(n, strWord.size(), strPath);
            return strText;
        };
        std::vector<std::string> args;
        for (const std::string& strArg : c.args)
            args.push_back(named(strArg));
        const std::map<std::string, std::string> before = FilesOf(m_strStore, m_strOther);
        const CSimRun run = RunSim(args);
        EXPECT_EQ(2, run.process.nExit) << c.pszName << "\n" << run.process.strErr;
        for (const std::string& strWhy : c.whys)
            EXPECT_NE(std::string::npos, run.process.strErr.find(named(strWhy)))
                << c.pszName << ": " << run.process.strErr;
        EXPECT_TRUE(run.Of("send").empty()) << c.pszName;
        EXPECT_EQ(before, FilesOf(m_strStore, m_strOther)) << c.pszName << ": the files changed";
    }
}

TEST_F(SimulatorStorePlace, NewStoreReplacesAFinishedStore)
{
    MakeFinished();
    const CSimRun run = RunSim({"--store", m_strStore, "--new-store", "--volume", "2000", "--slice", "1000"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    // The journal and the store are the new order's alone, and a resume finds it done.
    const CJournal journal = ReadJournal(m_strStore);
    EXPECT_EQ(2u, journal.accepted.size());
    EXPECT_EQ(0, journal.nRejected);
    const CSimRun again = RunSim({"--resume", m_strStore});
    ASSERT_EQ(0, again.process.nExit) << again.process.strErr;
    EXPECT_TRUE(again.Of("send").empty());
}

TEST_F(SimulatorStorePlace, WhatARunLeftBeforeItsFirstStoreBeginsAnew)
{
    // Killed before its first store was written, a run leaves an empty journal and batch records: the
    // exchange accepted nothing, and a new store begins there with a note.
    std::ofstream(m_strStore + ".exchange", std::ios::binary);
    std::ofstream(m_strStore + ".batches", std::ios::binary);
    const CSimRun run = RunSim({"--store", m_strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_NE(std::string::npos,
              run.process.strOut.find("is left without its store by a run that ended before it "
                                      "wrote"))
        << run.process.strOut;
    EXPECT_EQ(4u, ReadJournal(m_strStore).accepted.size());
}

TEST_F(SimulatorStorePlace, AResumeMovedElsewhereLeavesTheResumedStoreAsItWas)
{
    MakeUnfinished();
    const std::map<std::string, std::string> before = FilesOf(m_strStore, "");
    const CSimRun run = RunSim({"--resume", m_strStore, "--store", m_strOther});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(4u, ReadJournal(m_strOther).accepted.size());
    EXPECT_EQ(before, FilesOf(m_strStore, ""));
    // The same file under another name is no move.
    const std::string strSame =
        (std::filesystem::path(m_strOther).parent_path() / "." / std::filesystem::path(m_strOther).filename())
            .string();
    const CSimRun again = RunSim({"--resume", m_strOther, "--store", strSame});
    ASSERT_EQ(0, again.process.nExit) << again.process.strErr;
    EXPECT_TRUE(again.Of("send").empty());
}

TEST_F(SimulatorStorePlace, AStoreMovedElsewhereIsNeverResumedAgainWhileWhatWentOnThereIsKnown)
{
    MakeUnfinished(); // slices of +0 and +30 sent
    const CSimRun moved = RunSim({"--resume", m_strStore, "--store", m_strOther, "--until", "45"});
    ASSERT_EQ(0, moved.process.nExit) << moved.process.strErr;
    ASSERT_EQ(3u, ReadJournal(m_strOther).accepted.size());
    const std::map<std::string, std::string> before = FilesOf(m_strStore, "");

    // The user resumes the old name: refused, nothing sent, its files as they were.
    const CSimRun old = RunSim({"--resume", m_strStore});
    EXPECT_EQ(2, old.process.nExit);
    EXPECT_NE(std::string::npos, old.process.strErr.find("was moved to")) << old.process.strErr;
    EXPECT_NE(
        std::string::npos,
        old.process.strErr.find("--resume " + std::filesystem::absolute(m_strOther).string() + " instead"))
        << old.process.strErr;
    EXPECT_TRUE(old.Of("send").empty());
    EXPECT_EQ(before, FilesOf(m_strStore, ""));

    // With the moved store gone, its journal still shows what was sent from there.
    const std::string strOtherStore = ReadFile(m_strOther);
    std::remove(m_strOther.c_str());
    const CSimRun lost = RunSim({"--resume", m_strStore});
    EXPECT_EQ(2, lost.process.nExit);
    EXPECT_NE(std::string::npos, lost.process.strErr.find("Do not place the order again"))
        << lost.process.strErr;
    EXPECT_EQ(before, FilesOf(m_strStore, ""));

    // The moved store goes on to the end: every slice once.
    std::ofstream(m_strOther, std::ios::binary) << strOtherStore;
    const CSimRun rest = RunSim({"--resume", m_strOther});
    ASSERT_EQ(0, rest.process.nExit) << rest.process.strErr;
    const CJournal journal = ReadJournal(m_strOther);
    EXPECT_EQ(4u, journal.accepted.size());
    EXPECT_EQ(0, journal.nRejected);
}

TEST_F(SimulatorStorePlace, AMoveThatMadeNoStoreLeavesTheResumedStoreToGoOn)
{
    MakeUnfinished();
    // Refused before it made anything where it would move the store.
    const CSimRun refused = RunSim({"--resume", m_strStore, "--store", m_strOther, "--until", "10"});
    ASSERT_EQ(2, refused.process.nExit);
    ASSERT_FALSE(std::filesystem::exists(m_strOther));
    const CSimRun run = RunSim({"--resume", m_strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> notes = run.Of("note");
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const json& note) {
                                return note["text"].get<std::string>().find("sent nothing from it") !=
                                       std::string::npos;
                            }))
        << run.process.strOut;
    EXPECT_FALSE(std::filesystem::exists(m_strStore + ".moved"));
    EXPECT_EQ(4u, ReadJournal(m_strStore).accepted.size());
}

TEST_F(SimulatorStorePlace, AJournalLostWithNothingInFlightIsMadeAnewWithANote)
{
    // Killed after the resume stored its start (nothing in flight) and before its first batch.
    MakeUnfinished();
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "before-write:1");
        ASSERT_TRUE(RunProcess(DA_SIM_EXECUTABLE, {"--resume", m_strStore}).bKilled);
    }
    std::remove((m_strStore + ".exchange").c_str());
    const CSimRun run = RunSim({"--resume", m_strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> notes = run.Of("note");
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [&](const json& note)
                            {
                                return note["text"].get<std::string>().find(
                                           m_strStore +
                                           ".exchange is missing; no batch was in flight, so the "
                                           "exchange has every slice the store counts as sent, and a "
                                           "new journal begins") != std::string::npos;
                            }))
        << run.process.strOut;
    EXPECT_EQ(2u, ReadJournal(m_strStore).accepted.size()); // slices 3 and 4
}

TEST_F(SimulatorStorePlace, ProbesAKillLeftGoWithTheNextRun)
{
    // A kill between making and removing the byte that shows a file's folder takes files leaves FILE.probe;
    // the next run's check of the same file removes it.
    MakeUnfinished();
    for (const char* pszEnd : {".probe", ".exchange.probe", ".batches.probe"})
        std::ofstream(m_strStore + pszEnd, std::ios::binary) << "0";
    const CSimRun run = RunSim({"--resume", m_strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    for (const char* pszEnd : {".probe", ".exchange.probe", ".batches.probe"})
        EXPECT_FALSE(std::filesystem::exists(m_strStore + pszEnd)) << pszEnd;
}
