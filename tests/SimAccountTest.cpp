// The exchange's account on its own: the averages of a product's quotes over a span, weighted by the seconds
// each price was in force and by the quotes' volumes, and what became of each task's lots.
#include "exchange/SimAccount.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// One span to average over FourQuotes, both ends in seconds, with the averages expected for it.
struct CSpanCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    const char* pszName;
    std::int64_t nFrom;
    std::int64_t nTo;
    // Empty when the span has no such average: the matching flag must then be false and the number
    // is not looked at.
    std::optional<double> fTimeWeighted;
    std::optional<double> fVolumeWeighted;
};

// 1000 from +0 (10 lots), 1010 from +10 (no volume given), 990 from +30 (30 lots), 1000 from +60 (20 lots).
CSimAccount FourQuotes()
{
    CSimAccount account;
    account.AddQuote("2330.TW", 0, 1000.0, 10);
    account.AddQuote("2330.TW", 10, 1010.0, 0);
    account.AddQuote("2330.TW", 30, 990.0, 30);
    account.AddQuote("2330.TW", 60, 1000.0, 20);
    account.AddQuote("2317.TW", 0, 100.0, 5); // another product's quotes never count
    return account;
}

class QuoteSpan : public testing::TestWithParam<CSpanCase>
{
};
} // namespace

TEST_P(QuoteSpan, WeighsEachPriceByItsSecondsAndItsVolume)
{
    const CSpanCase& c = GetParam();
    // Each case builds its own account, so no case sees another's quotes.
    const CQuoteAverages averages = FourQuotes().Averages("2330.TW", c.nFrom, c.nTo);
    // The flag is checked first and ends the case on a mismatch, so a number is compared only when
    // both sides have one.
    ASSERT_EQ(averages.bTimeWeighted, c.fTimeWeighted.has_value());
    if (c.fTimeWeighted)
    {
        EXPECT_NEAR(averages.fTimeWeighted, *c.fTimeWeighted, 1e-9);
    }
    ASSERT_EQ(averages.bVolumeWeighted, c.fVolumeWeighted.has_value());
    if (c.fVolumeWeighted)
    {
        EXPECT_NEAR(averages.fVolumeWeighted, *c.fVolumeWeighted, 1e-9);
    }
}

// For volumes both ends of a span count: WholeDay takes in the 20 lots quoted at +60, though that
// price is in force for none of its seconds. OfNoLength has no seconds to weigh by and gives the
// price in force at +30.
INSTANTIATE_TEST_SUITE_P(
    Spans, QuoteSpan,
    testing::Values(
        // (1000*10 + 1010*20 + 990*30) / 60; (1000*10 + 990*30 + 1000*20) / 60
        CSpanCase{"WholeDay", 0, 60, 59900.0 / 60.0, 995.0},
        // 1000 in force from +5: (1000*5 + 1010*20 + 990*10) / 35; only the quote at +30 has a volume
        CSpanCase{"StartsBetweenQuotes", 5, 40, 35100.0 / 35.0, 990.0},
        CSpanCase{"StartsBeforeTheFirstQuote", -10, 5, 1000.0, 1000.0},
        CSpanCase{"EndsBeforeTheFirstQuote", -10, -5, std::nullopt, std::nullopt},
        CSpanCase{"AfterTheLastQuote", 70, 100, 1000.0, std::nullopt},
        CSpanCase{"OfNoLength", 30, 30, 990.0, 990.0},
        CSpanCase{"OnlyAQuoteWithoutVolume", 10, 20, 1010.0, std::nullopt},
        CSpanCase{"BackwardsSpan", 40, 5, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<CSpanCase>& info) { return std::string(info.param.pszName); });

TEST(SimAccount, AQuoteOfTheSameOrAnEarlierSecondWeighsNothingBeforeIt)
{
    CSimAccount account;
    account.AddQuote("TXF.TF", 0, 100.0, 1);
    account.AddQuote("TXF.TF", 0, 102.0, 1); // replaces 100 at once
    account.AddQuote("TXF.TF", 10, 104.0, 2);
    account.AddQuote("TXF.TF", 5, 106.0, 0); // late: taken at +10, after 104
    const CQuoteAverages averages = account.Averages("TXF.TF", 0, 20);
    // 102 holds from +0 to +10 and 106 from +10 to +20, so 104 is in force for no time: 2080 / 20
    // = 104.
    EXPECT_NEAR(averages.fTimeWeighted, (102.0 * 10 + 106.0 * 10) / 20.0, 1e-9);
    // A quote replaced within its second still counts by its volume: 410 / 4 = 102.5. The late 106
    // has no volume and adds nothing.
    EXPECT_NEAR(averages.fVolumeWeighted, (100.0 + 102.0 + 104.0 * 2) / 4.0, 1e-9);
    EXPECT_FALSE(account.Averages("2330.TW", 0, 20).bTimeWeighted);
}

TEST(SimAccount, KeepsEachTaskSLotsInTheOrderTheyFirstArrived)
{
    CSimAccount account;
    // Sent first, so it is listed first, although its ID and task number both sort after the
    // other's.
    account.AddSent("b", 2, "sell", "2317.TW", 20, 4);
    account.AddSent("a", 1, "buy", "2330.TW", 30, 3);
    // A later slice adds to the lots sent, 3 + 2 = 5, but leaves the first sending at +30.
    account.AddSent("a", 1, "buy", "2330.TW", 60, 2);
    account.AddFill("a", 40, 2, 1000.0);
    account.AddFill("a", 90, 1, 1010.0);
    account.AddCancel("b", 1);
    const std::vector<CTaskAccount> tasks = account.Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].strTaskID, "b");
    EXPECT_EQ(tasks[0].nSent, 4);
    EXPECT_EQ(tasks[0].nCancelled, 1);
    // 4 sent, none filled and 1 cancelled leave 3.
    EXPECT_EQ(tasks[0].Resting(), 3);
    // -1 stands for no fill yet, as 0 is a valid second.
    EXPECT_EQ(tasks[0].nLastFill, -1);
    // With no lots filled the average is 0, not a division by zero.
    EXPECT_EQ(tasks[0].AverageFill(), 0.0);
    const CTaskAccount& a = tasks[1];
    EXPECT_EQ(a.nTask, 1);
    EXPECT_EQ(a.strSide, "buy");
    EXPECT_EQ(a.strProduct, "2330.TW");
    EXPECT_EQ(a.nSent, 5);
    EXPECT_EQ(a.nFilled, 3);
    EXPECT_EQ(a.Resting(), 2);
    EXPECT_EQ(a.nFirstSent, 30);
    EXPECT_EQ(a.nLastFill, 90);
    EXPECT_NEAR(a.AverageFill(), (2 * 1000.0 + 1010.0) / 3.0, 1e-9);
}
