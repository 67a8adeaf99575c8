// One run at a time keeps a store: a second dasim started on it while the first runs (a terminal started
// twice) is refused at once, saying that another dasim holds it, and the slices are sent once; a holder
// killed in the middle leaves no lock behind it.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using nlohmann::json;

namespace
{
const int kSlices = 1000;

// An order of 1,000 one-lot slices, one a second, ended at +10 s: a resume has some 990 slices to send,
// long enough for a second start to come while it runs.
class SimulatorStoreOwner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strStore = TempPath("store.json");
        RemoveStore(m_strStore);
        const CSimRun first = RunSim({"--volume", std::to_string(kSlices * 1000), "--slice", "1000",
                                      "--interval", "1", "--store", m_strStore, "--until", "10"});
        ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
        for (const char* pszEnd : {"", ".exchange", ".batches"})
            m_files.emplace_back(m_strStore + pszEnd, ReadFile(m_strStore + pszEnd));
    }
    void TearDown() override { RemoveStore(m_strStore); }

    // The store as the first run left it.
    void PutBack() const
    {
        for (const auto& [strPath, strText] : m_files)
            std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strText;
    }
    // Every slice of the order accepted once, none rejected.
    void ExpectEachSliceOnce(const std::string& strWhat) const
    {
        const CJournal journal = ReadJournal(m_strStore);
        EXPECT_EQ(0, journal.nRejected) << strWhat;
        EXPECT_EQ(static_cast<size_t>(kSlices), journal.accepted.size()) << strWhat;
        int nTwice = 0;
        for (const auto& [strID, nTimes] : journal.accepted)
            nTwice += nTimes - 1;
        EXPECT_EQ(0, nTwice) << strWhat << ": slices accepted twice";
    }

    std::string m_strStore;
    std::vector<std::pair<std::string, std::string>> m_files;
};

bool SaysAnotherHoldsIt(const CProcessResult& run, const std::string& strStore)
{
    return run.strErr.find("--resume: another dasim (process ") != std::string::npos &&
           run.strErr.find("is running with the store " + strStore) != std::string::npos &&
           run.strErr.find("this one sent nothing") != std::string::npos;
}
} // namespace

TEST_F(SimulatorStoreOwner, TwoStartsAFewMillisecondsApartSendEachSliceOnce)
{
    // DASIM_PAIRED_STARTS sets the pairs per gap (2 in the default run; 20 give 120 pairs).
    const char* pszPairs = std::getenv("DASIM_PAIRED_STARTS");
    const int nPairs = pszPairs != nullptr && std::atoi(pszPairs) > 0 ? std::atoi(pszPairs) : 2;
    int nRefused = 0, nAfter = 0, nTotal = 0;
    for (const int nGap : {0, 1, 2, 5, 10, 50})
    {
        for (int i = 0; i < nPairs; ++i)
        {
            PutBack();
            CProcessResult first, second;
            std::thread one([&] { first = RunProcess(DA_SIM_EXECUTABLE, {"--resume", m_strStore}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(nGap));
            std::thread other([&] { second = RunProcess(DA_SIM_EXECUTABLE, {"--resume", m_strStore}); });
            one.join();
            other.join();
            const std::string strWhat = "gap " + std::to_string(nGap) + " ms, pair " + std::to_string(i + 1);
            // One runs the order to its end; the other is refused by the lock, or came after the end and
            // found nothing to send.
            EXPECT_TRUE(first.nExit == 0 || second.nExit == 0) << strWhat << "\n"
                                                               << first.strErr << second.strErr;
            for (const CProcessResult* pRun : {&first, &second})
            {
                EXPECT_TRUE(pRun->nExit == 0 || (pRun->nExit == 2 && SaysAnotherHoldsIt(*pRun, m_strStore)))
                    << strWhat << ": exit " << pRun->nExit << "\n"
                    << pRun->strErr;
                nRefused += pRun->nExit == 2 ? 1 : 0;
            }
            nAfter += first.nExit == 0 && second.nExit == 0 ? 1 : 0;
            ++nTotal;
            ExpectEachSliceOnce(strWhat);
        }
    }
    std::printf("paired starts: %d pairs, %d refused by the lock, %d second runs after the first ended\n",
                nTotal, nRefused, nAfter);
    // Starts 0 to 10 ms apart overlap: most pairs must have met the lock.
    EXPECT_GE(nRefused, nTotal / 2);
}

TEST_F(SimulatorStoreOwner, AKilledHolderDoesNotBlockTheNextResume)
{
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-slice:20");
        const CProcessResult killed = RunProcess(DA_SIM_EXECUTABLE, {"--resume", m_strStore});
        ASSERT_TRUE(killed.bKilled) << killed.strErr;
    }
    const CSimRun resumed = RunSim({"--resume", m_strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    ExpectEachSliceOnce("after the kill");
}

TEST_F(SimulatorStoreOwner, ANewStoreOverARunningOneSaysItIsHeld)
{
    // The first run holds the store while it sends; a new order given the same file meets its lock.
    PutBack();
    CProcessResult first, second;
    std::thread one([&] { first = RunProcess(DA_SIM_EXECUTABLE, {"--resume", m_strStore}); });
    // Once it sends (its journal grows), it holds the store.
    const std::string strJournal = m_strStore + ".exchange";
    for (int i = 0; i < 2000 && ReadFile(strJournal).size() <= m_files[1].second.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> args = {"--store", m_strStore, "--start", kStart};
    second = RunProcess(DA_SIM_EXECUTABLE, args);
    one.join();
    EXPECT_EQ(0, first.nExit) << first.strErr;
    EXPECT_EQ(2, second.nExit) << second.strErr;
    // Refused by the lock while the first ran, or after it as a store whose orders are all sent.
    EXPECT_TRUE(second.strErr.find("--store: another dasim") != std::string::npos ||
                second.strErr.find("is a finished store") != std::string::npos)
        << second.strErr;
    ExpectEachSliceOnce("a new store over a running one");
}
