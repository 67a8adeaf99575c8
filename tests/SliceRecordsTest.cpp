// Slices made in blocks: each is an ordinary slice record, a block goes back to the heap exactly when its
// last record is deleted (not before: a record would be freed twice or read after it is gone), and the
// schedule's hand-outs, cancels and clears give every block back. The sanitizer build checks the memory.
#include "task/SliceRecords.h"
#include "task/SendSchedule.h"

#include "fw/Memory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
std::vector<CZiridiOrder*> MakeSlices(INT_PTR nExpected, INT_PTR nCount)
{
    CSliceMaker maker(nExpected);
    std::vector<CZiridiOrder*> slices;
    for (INT_PTR i = 0; i < nCount; ++i)
    {
        CZiridiOrder* pOrder = maker.Make();
        EXPECT_NE(nullptr, pOrder);
        slices.push_back(pOrder);
    }
    return slices;
}

TEST(SliceRecords, StartAsANewRecordDoes)
{
    CZiridiOrder plain;
    CSliceMaker maker(2);
    CZiridiOrder* pOrder = maker.Make();
    ASSERT_NE(nullptr, pOrder);
    EXPECT_EQ(plain.m_eType, pOrder->m_eType);
    EXPECT_EQ(plain.m_eTT, pOrder->m_eTT);
    EXPECT_EQ(plain.m_eBS, pOrder->m_eBS);
    EXPECT_EQ(plain.m_eOffset, pOrder->m_eOffset);
    EXPECT_EQ(plain.m_eCond, pOrder->m_eCond);
    EXPECT_EQ(0, pOrder->m_nOrderVol);
    EXPECT_EQ(0, pOrder->m_tSendTime);
    EXPECT_EQ(0.0, pOrder->m_fOrderPrice);
    EXPECT_TRUE(pOrder->m_strProdID.IsEmpty());
    EXPECT_TRUE(pOrder->m_strBatchID.IsEmpty());
    // Records of one block do not overlap.
    CZiridiOrder* pNext = maker.Make();
    ASSERT_NE(nullptr, pNext);
    pOrder->m_strBatchID = "A";
    pNext->m_strBatchID = "B";
    pOrder->m_fOrderPrice = 1.5;
    EXPECT_STREQ("A", pOrder->m_strBatchID.GetString());
    EXPECT_STREQ("B", pNext->m_strBatchID.GetString());
    EXPECT_EQ(0.0, pNext->m_fOrderPrice);
    delete pOrder;
    delete pNext;
}

// A block is given back with its last record, in whatever order the records go.
TEST(SliceRecords, BlockGoesWithItsLastRecord)
{
    const INT_PTR nBefore = CSliceMaker::GetBlocksInUse();
    std::vector<CZiridiOrder*> slices = MakeSlices(600, 600); // blocks of 256, 256 and 88
    EXPECT_EQ(nBefore + 3, CSliceMaker::GetBlocksInUse());

    // All of the first block but one, and the others shuffled: nothing goes back yet.
    std::vector<CZiridiOrder*> first(slices.begin(), slices.begin() + 256);
    std::mt19937 random(7);
    std::shuffle(first.begin(), first.end(), random);
    for (size_t i = 0; i + 1 < first.size(); ++i)
        delete first[i];
    EXPECT_EQ(nBefore + 3, CSliceMaker::GetBlocksInUse());
    delete first.back();
    EXPECT_EQ(nBefore + 2, CSliceMaker::GetBlocksInUse());

    std::vector<CZiridiOrder*> rest(slices.begin() + 256, slices.end());
    std::shuffle(rest.begin(), rest.end(), random);
    for (CZiridiOrder* pOrder : rest)
        delete pOrder;
    EXPECT_EQ(nBefore, CSliceMaker::GetBlocksInUse());
}

// The block a maker is handing out stays while the maker may still use it, even with none of its records
// left; past the expected count the maker goes on in small blocks.
TEST(SliceRecords, MakerHoldsItsBlock)
{
    const INT_PTR nBefore = CSliceMaker::GetBlocksInUse();
    {
        CSliceMaker maker(10);
        delete maker.Make();
        EXPECT_EQ(nBefore + 1, CSliceMaker::GetBlocksInUse());
        CZiridiOrder* pLater = maker.Make(); // the same block
        EXPECT_EQ(nBefore + 1, CSliceMaker::GetBlocksInUse());
        delete pLater;
    }
    EXPECT_EQ(nBefore, CSliceMaker::GetBlocksInUse());

    std::vector<CZiridiOrder*> slices = MakeSlices(3, 40); // 3, then blocks of 16: 16, 16, 8 used
    EXPECT_EQ(nBefore + 4, CSliceMaker::GetBlocksInUse());
    for (CZiridiOrder* pOrder : slices)
        delete pOrder;
    EXPECT_EQ(nBefore, CSliceMaker::GetBlocksInUse());
}

// A large order's slices come from large blocks while a whole one is still expected, the rest from heap
// blocks; every record is usable, and each large block goes with its last record too.
TEST(SliceRecords, LargeOrderTakesLargeBlocks)
{
    const INT_PTR nBefore = CSliceMaker::GetBlocksInUse();
    const INT_PTR nLarge = CSliceMaker::GetLargeBlockSlices();
    ASSERT_GT(nLarge, 256);
    std::vector<CZiridiOrder*> slices = MakeSlices(2 * nLarge + 300, 2 * nLarge + 300);
    EXPECT_EQ(nBefore + 4, CSliceMaker::GetBlocksInUse()); // two large, then 256 and 44
    for (size_t i = 0; i < slices.size(); ++i)
    {
        slices[i]->m_nOrderVol = static_cast<int>(i);
        slices[i]->m_strBatchID = "L";
    }
    for (size_t i = 0; i < slices.size(); ++i)
        ASSERT_EQ(static_cast<int>(i), slices[i]->m_nOrderVol);
    // The second large block first, then the first one, from its end.
    for (INT_PTR i = nLarge; i < 2 * nLarge; ++i)
        delete slices[static_cast<size_t>(i)];
    EXPECT_EQ(nBefore + 3, CSliceMaker::GetBlocksInUse());
    for (INT_PTR i = nLarge - 1; i > 0; --i)
        delete slices[static_cast<size_t>(i)];
    EXPECT_EQ(nBefore + 3, CSliceMaker::GetBlocksInUse());
    delete slices[0];
    EXPECT_EQ(nBefore + 2, CSliceMaker::GetBlocksInUse());
    for (size_t i = static_cast<size_t>(2 * nLarge); i < slices.size(); ++i)
        delete slices[i];
    EXPECT_EQ(nBefore, CSliceMaker::GetBlocksInUse());
}

// Slices in blocks and slices made one by one, in one schedule: sending, cancelling and clearing delete
// each once and give every block back.
TEST(SliceRecords, ScheduleGivesEveryBlockBack)
{
    const INT_PTR nBefore = CSliceMaker::GetBlocksInUse();
    const FwTime64 t = LocalSeconds(2024, 3, 5, 9, 30, 0);
    {
        CSendSchedule schedule;
        CSliceMaker maker(1000);
        for (int i = 0; i < 1000; ++i)
        {
            CZiridiOrder* pOrder = i % 100 == 7 ? new CZiridiOrder : maker.Make();
            ASSERT_NE(nullptr, pOrder);
            pOrder->m_nOrderVol = 1;
            pOrder->m_tSendTime = t + i;
            pOrder->m_strBatchID = i % 3 == 0 ? "X" : "Y";
            ASSERT_TRUE(schedule.Append(pOrder));
        }
        CZiridiOrderArray batch;
        SentCounters counters = {0, 0};
        const FwTime64 tNow = t + 299;
        const INT_PTR nMark = schedule.TakeDue(LocalDate(tNow), LocalTimeOfDay(tNow), batch, counters);
        ASSERT_EQ(300, batch.GetSize());
        schedule.FinishHandOut(nMark);
        EXPECT_EQ(234, schedule.CancelBatch("X"));
        EXPECT_EQ(466, schedule.GetSize());
        schedule.Clear();
        EXPECT_TRUE(schedule.IsEmpty());
    }
    EXPECT_EQ(nBefore, CSliceMaker::GetBlocksInUse());
}

// A deleted record is poisoned while its block lives on (the records beside it alive), so the sanitizer
// build reports a read of it as it reports a read of freed memory; the places of a block that were never
// handed out are poisoned too. In small blocks and in large ones.
struct DeletedReadCase
{
    const char* pszName;
    bool bLarge;
};

class SliceRecordsPoisoned : public ::testing::TestWithParam<DeletedReadCase>
{
};

TEST_P(SliceRecordsPoisoned, AReadOfADeletedRecordIsReported)
{
    if (!kFwPoisoning)
        GTEST_SKIP() << "only the sanitizer build poisons deleted records";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const INT_PTR nExpected = GetParam().bLarge ? CSliceMaker::GetLargeBlockSlices() : 3;
    std::vector<CZiridiOrder*> slices = MakeSlices(nExpected, 3);
    slices[1]->m_nOrderVol = 7;
    CZiridiOrder* pDeleted = slices[1];
    delete pDeleted;
    EXPECT_DEATH(
        {
            const volatile int nRead = pDeleted->m_nOrderVol;
            static_cast<void>(nRead);
        },
        "use-after-poison");
    // The records beside it stay readable and deletable.
    slices[0]->m_nOrderVol = 1;
    slices[2]->m_nOrderVol = 3;
    EXPECT_EQ(4, slices[0]->m_nOrderVol + slices[2]->m_nOrderVol);
    delete slices[0];
    delete slices[2];
}

INSTANTIATE_TEST_SUITE_P(Blocks, SliceRecordsPoisoned,
                         ::testing::Values(DeletedReadCase{"Small", false}, DeletedReadCase{"Large", true}),
                         [](const ::testing::TestParamInfo<DeletedReadCase>& info)
                         { return std::string(info.param.pszName); });

// A block given back forgets what was poisoned in it: the memory that comes after it (the heap's next
// block, or a new mapping at the same address) reads as any other.
TEST(SliceRecords, AGivenBackBlockLeavesNothingPoisoned)
{
    for (const bool bLarge : {false, true})
    {
        const INT_PTR nExpected = bLarge ? CSliceMaker::GetLargeBlockSlices() : 3;
        for (int nRound = 0; nRound < 3; ++nRound)
        {
            std::vector<CZiridiOrder*> slices = MakeSlices(nExpected, 3);
            for (CZiridiOrder* pOrder : slices)
                delete pOrder;
            // Blocks of the same sizes, written whole: a leftover poisoned byte would be reported.
            std::vector<CZiridiOrder*> again = MakeSlices(nExpected, nExpected);
            for (CZiridiOrder* pOrder : again)
                pOrder->m_nOrderVol = nRound;
            for (CZiridiOrder* pOrder : again)
                delete pOrder;
        }
    }
    EXPECT_EQ(0, CSliceMaker::GetBlocksInUse());
}
} // namespace
