// The simulated disk gives every state a power cut may leave, and only those: what was synced is kept,
// what was not is kept up to any point, a write torn at a sector's end; names made or renamed without a
// folder sync are kept or undone in order.
#include "SimulatedDisk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
typedef std::set<std::string> CStates;

// Every state the disk gives after its calls, over many draws, each as "path=size;..." (a file's content
// is its bytes' count: the tests write one letter per call).
CStates StatesOf(const CSimulatedDisk& disk)
{
    CStates states;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 400; ++i)
    {
        std::string strState;
        for (const auto& [strPath, strData] : disk.AfterPowerCut(disk.Ops().size(), &rng))
            strState += strPath + "=" + std::to_string(strData.size()) + ";";
        states.insert(strState);
    }
    return states;
}

void Write(CSimulatedDisk& disk, const std::string& strPath, CSimFile::EMode eMode, size_t nBytes, bool bSync)
{
    std::string strError;
    const int nFile = disk.Open(strPath, eMode, &strError);
    ASSERT_GE(nFile, 0);
    const std::string strData(nBytes, 'x');
    ASSERT_TRUE(disk.Write(nFile, strData.data(), strData.size(), &strError));
    if (bSync)
    {
        ASSERT_TRUE(disk.Sync(nFile, &strError));
    }
    disk.Close(nFile);
}
} // namespace

TEST(SimulatedDisk, KeepsWhatWasSyncedAndAnyPrefixOfTheRestTornAtSectors)
{
    CSimulatedDisk disk({{"/d/f", std::string(100, 'a')}});
    Write(disk, "/d/f", CSimFile::kAppend, 1500, false); // bytes 100 to 1600: sectors end at 512, 1024, 1536
    EXPECT_EQ(CStates({"/d/f=100;", "/d/f=512;", "/d/f=1024;", "/d/f=1536;", "/d/f=1600;"}), StatesOf(disk));
    std::string strError;
    const int nFile = disk.Open("/d/f", CSimFile::kAppend, &strError);
    ASSERT_TRUE(disk.Sync(nFile, &strError));
    EXPECT_EQ(CStates({"/d/f=1600;"}), StatesOf(disk));
    // A cut and the writes after it, in order; an append goes to the end the cut left.
    ASSERT_TRUE(disk.Truncate(nFile, 10, &strError));
    ASSERT_TRUE(disk.Write(nFile, "yy", 2, &strError));
    EXPECT_EQ("yy", disk.Files().at("/d/f").substr(10));
    EXPECT_EQ(12u, disk.Files().at("/d/f").size());
    EXPECT_EQ(CStates({"/d/f=1600;", "/d/f=10;", "/d/f=12;"}), StatesOf(disk));
}

TEST(SimulatedDisk, UndoesNamesMadeOrRenamedUntilTheFolderIsSynced)
{
    CSimulatedDisk disk({{"/d/store", std::string(3, 'o')}});
    Write(disk, "/d/store.tmp", CSimFile::kCreate, 5, true);
    std::string strError;
    ASSERT_TRUE(disk.Replace("/d/store.tmp", "/d/store", &strError));
    // Not made, made and not renamed, renamed over the old store.
    EXPECT_EQ(CStates({"/d/store=3;", "/d/store=3;/d/store.tmp=5;", "/d/store=5;"}), StatesOf(disk));
    ASSERT_TRUE(disk.SyncFolderOf("/d/store", &strError));
    EXPECT_EQ(CStates({"/d/store=5;"}), StatesOf(disk));
    // A delete, undone or not.
    disk.Remove("/d/store");
    EXPECT_EQ(CStates({"", "/d/store=5;"}), StatesOf(disk));
    EXPECT_FALSE(disk.Replace("/d/none", "/d/store", &strError));
}

TEST(SimulatedDisk, ARenamedFileKeepsOnlyWhatItsOwnSyncsKept)
{
    // The classic fault: a replacement renamed over the store before its content was synced.
    CSimulatedDisk disk({{"/d/store", std::string(3, 'o')}});
    Write(disk, "/d/store.tmp", CSimFile::kCreate, 5, false);
    std::string strError;
    ASSERT_TRUE(disk.Replace("/d/store.tmp", "/d/store", &strError));
    ASSERT_TRUE(disk.SyncFolderOf("/d/store", &strError));
    EXPECT_EQ(CStates({"/d/store=0;", "/d/store=5;"}), StatesOf(disk));
}
