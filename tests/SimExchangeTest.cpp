// The simulated exchange on its own: the duplicates it rejects, in a run and from its journal, the numbers it
// holds of a task, a journal line cut by a crash, and a journal that is not its own.
#include "exchange/SimExchange.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
CExchangeSlice Slice(long long nNumber, const char* pszTask = "task-a")
{
    CExchangeSlice slice;
    slice.strID = std::string(pszTask) + ":" + std::to_string(nNumber);
    slice.nTask = 1;
    slice.nNumber = nNumber;
    slice.strSide = "buy";
    slice.strProduct = "2330.TW";
    slice.nLots = 1;
    slice.fPrice = 1050.0;
    return slice;
}

bool Receive(CSimExchange& exchange, const CExchangeSlice& slice)
{
    bool bAccepted = false;
    std::string strError;
    EXPECT_TRUE(exchange.Receive(slice, 0, "2024-03-05 09:00:00", &bAccepted, &strError)) << strError;
    return bAccepted;
}
} // namespace

TEST(SimExchange, RejectsAnIdItAcceptedBeforeInThisRunOrInItsJournal)
{
    const std::string strJournal = TempPath("journal");
    std::remove(strJournal.c_str());
    std::string strError;
    {
        CSimExchange exchange;
        ASSERT_TRUE(exchange.OpenJournal(strJournal, true, false, &strError)) << strError;
        EXPECT_TRUE(Receive(exchange, Slice(1)));
        EXPECT_TRUE(Receive(exchange, Slice(2)));
        EXPECT_FALSE(Receive(exchange, Slice(1)));
        EXPECT_TRUE(Receive(exchange, Slice(1, "task-b"))); // another task's first slice
        ASSERT_TRUE(exchange.Commit(&strError)) << strError;
    }
    const std::vector<json> lines = ReadJsonLines(strJournal);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(false, lines[2]["accepted"]);
    EXPECT_EQ("duplicate", lines[2]["reason"]);
    EXPECT_EQ("task-a:1", lines[2]["id"]);
    // The journal read again: what it accepted is remembered, what it rejected is not counted.
    CSimExchange exchange;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_EQ(3, exchange.Accepted());
    EXPECT_EQ(1, exchange.Rejected());
    EXPECT_FALSE(Receive(exchange, Slice(2)));
    EXPECT_TRUE(Receive(exchange, Slice(3)));
    std::remove(strJournal.c_str());
}

TEST(SimExchange, CountsTheNumbersItHoldsOfATask)
{
    CSimExchange exchange;
    for (long long n : {5, 1, 3, 2, 7, 6})
        EXPECT_TRUE(Receive(exchange, Slice(n)));
    EXPECT_EQ(6, exchange.CountAccepted("task-a", 1, 7));
    EXPECT_EQ(1, exchange.CountAccepted("task-a", 3, 4));
    EXPECT_EQ(3, exchange.CountAccepted("task-a", 4, 7));
    EXPECT_EQ(0, exchange.CountAccepted("task-a", 8, 100));
    EXPECT_EQ(7, exchange.HighestAccepted("task-a"));
    // The first number of a run that the exchange lacks: 4 after 1 to 3, none when it holds them all.
    EXPECT_EQ(4, exchange.FirstMissing("task-a", 1, 7));
    EXPECT_EQ(0, exchange.FirstMissing("task-a", 5, 7));
    EXPECT_EQ(8, exchange.FirstMissing("task-a", 5, 8));
    EXPECT_EQ(4, exchange.FirstMissing("task-a", 4, 7));
    EXPECT_EQ(1, exchange.FirstMissing("task-b", 1, 1));
    EXPECT_EQ(0, exchange.FirstMissing("task-b", 1, 0));
    EXPECT_TRUE(exchange.HasAccepted("task-a:6"));
    EXPECT_FALSE(exchange.HasAccepted("task-a:4"));
    EXPECT_EQ((std::vector<std::string>{"task-a"}), exchange.TaskIDs());
}

TEST(SimExchange, DropsALineCutByACrashAndWritesOnAfterTheLastWholeOne)
{
    const std::string strJournal =
        WriteFile("journal", "{\"id\":\"task-a:1\",\"accepted\":true}\n{\"id\":\"task-a:2\",\"acc");
    CSimExchange exchange;
    std::string strError;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_TRUE(exchange.DroppedCutLine());
    EXPECT_TRUE(exchange.HasAccepted("task-a:1"));
    EXPECT_FALSE(exchange.HasAccepted("task-a:2")); // never acknowledged
    EXPECT_TRUE(Receive(exchange, Slice(2)));
    ASSERT_TRUE(exchange.Commit(&strError));
    const std::vector<json> lines = ReadJsonLines(strJournal);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("task-a:2", lines[1]["id"]);
    std::remove(strJournal.c_str());
}

TEST(SimExchange, RefusesAJournalThatIsNotItsOwn)
{
    const struct
    {
        const char* pszText;
        const char* pszWhy;
    } kCases[] = {{"{\"id\":\"a:1\",\"accepted\":true}\nnot json\n", "line 2 is not a slice line"},
                  {"{\"accepted\":true}\n", "line 1 is not a slice line"},
                  {"{\"id\":\"a:1\",\"accepted\":true}\n{\"id\":\"a:1\",\"accepted\":true}\n",
                   "line 2 accepts the slice a:1 a second time"}};
    for (const auto& c : kCases)
    {
        const std::string strJournal = WriteFile("journal", c.pszText);
        CSimExchange exchange;
        std::string strError;
        EXPECT_FALSE(exchange.OpenJournal(strJournal, false, false, &strError)) << c.pszText;
        EXPECT_NE(std::string::npos, strError.find(strJournal + ": " + c.pszWhy)) << strError;
        std::remove(strJournal.c_str());
    }
}
