// Random but seeded sequences of host calls on one order: quotes, CheckSendOrder at a clock that advances,
// jumps back and crosses midnight, stop and start, cancel and re-time by batch id or all, the task list
// row, the status record, and restarts through the stored string on a new rule. After every call the task
// is compared with the reference model of the order (support/TaskHarness.h): no slice handed out twice,
// never more lots handed out and pending than the order has, counters equal to what the host received,
// and a restored task holding what was stored; after each sequence no symbol handle, window or font is
// left.
//
// A failing sequence prints its seed. DA_MODEL_SEED=<seed> replays that one sequence (and prints its
// calls); DA_MODEL_SEQUENCES=<n> runs n sequences instead of the default.
#include "MarketStore.h"
#include "support/OsObjects.h"
#include "support/TaskHarness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A small generator of our own, so that a seed gives the same sequence with every standard library.
class CRandom
{
public:
    explicit CRandom(std::uint64_t nSeed) : m_nState(nSeed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_nState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 to n - 1
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // lo to hi, both included
    long long Between(long long lo, long long hi)
    {
        return lo + static_cast<long long>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool Chance(int nPercent) { return Below(100) < nPercent; }
    template <size_t N> int Pick(const int (&values)[N]) { return values[Below(static_cast<int>(N))]; }

private:
    std::uint64_t m_nState;
};

QuoteRecord MakeQuote(int nExchange, const char* pszSymbol, int nPrice)
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = static_cast<std::int16_t>(nExchange);
    std::strncpy(quote.m_szSymbol, pszSymbol, sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = nPrice;
    return quote;
}

HarnessOrder RandomOrder(CRandom& random)
{
    static const int kLots[] = {1000, 1000, 1000, 1, 7};
    static const int kIntervals[] = {30, 30, 60, 1, 5, 0, 3600, -30, 86400};
    HarnessOrder order;
    order.nLot = random.Pick(kLots);
    order.bSymbolInfo = !random.Chance(4);
    const int nLot = order.bSymbolInfo ? order.nLot : 1;
    switch (random.Below(6))
    {
    case 0:
        order.nVol = nLot * static_cast<int>(random.Between(1, 12)); // a few lots
        break;
    case 1:
        order.nVol =
            nLot * static_cast<int>(random.Between(1, 40)) + static_cast<int>(random.Between(0, nLot - 1));
        break;
    case 2:
        order.nVol = static_cast<int>(random.Between(0, nLot > 1 ? nLot - 1 : 0)); // below one lot
        break;
    default:
        order.nVol =
            nLot * static_cast<int>(random.Between(0, 60)) + static_cast<int>(random.Between(0, nLot - 1));
        break;
    }
    switch (random.Below(6))
    {
    case 0:
        order.nDivide = nLot; // one lot a slice
        break;
    case 1:
        order.nDivide = nLot > 1 ? static_cast<int>(random.Between(1, nLot - 1)) : 1; // below one lot
        break;
    case 2:
        order.nDivide = -nLot * static_cast<int>(random.Between(1, 3));
        break;
    default:
        order.nDivide = nLot * static_cast<int>(random.Between(1, 6)) + (random.Chance(20) ? 1 : 0);
        break;
    }
    order.nInterval = random.Pick(kIntervals);
    static const int kSides[] = {'B', 'B', 'S', 'N'};
    order.eBS = random.Pick(kSides);
    order.eWPT = random.Chance(30) ? 1 : 0;
    order.nSpread = static_cast<int>(random.Between(-3, 3));
    order.fPrice = 100.0 + static_cast<double>(random.Between(0, 400)) / 4.0;
    return order;
}

// A moment of 2024 in the test zone, now and then a little before midnight.
FwTime64 RandomStart(CRandom& random)
{
    const int nMonth = static_cast<int>(random.Between(1, 12));
    const int nDay = static_cast<int>(random.Between(1, 28));
    if (random.Chance(20))
        return LocalSeconds(2024, nMonth, nDay, 23, 59,
                            static_cast<int>(random.Between(0, 59)) - 60 * random.Below(3));
    return LocalSeconds(2024, nMonth, nDay, static_cast<int>(random.Between(0, 23)),
                        static_cast<int>(random.Between(0, 59)), static_cast<int>(random.Between(0, 59)));
}

void MoveClock(CRandom& random, CTestClock& clock, int nInterval)
{
    const long long nStep = nInterval > 0 ? nInterval : 30;
    switch (random.Below(8))
    {
    case 0:
    case 1:
    case 2:
        clock.Advance(random.Between(0, 2 * nStep)); // on to the next slice or so
        break;
    case 3:
        clock.Advance(random.Between(1, 8) * 3600); // hours later
        break;
    case 4:
        clock.Advance(-random.Between(1, 600)); // the clock was set back
        break;
    case 5:
        clock.Advance(-86400 * random.Between(1, 2)); // a day or two back
        break;
    case 6:
    {
        // To just before the next midnight; the next moves cross it.
        const FwTime64 tNow = clock.Now();
        const int nTime = LocalTimeOfDay(tNow);
        const long long nToMidnight = 86400 - (nTime / 10000 * 3600 + nTime / 100 % 100 * 60 + nTime % 100);
        clock.Advance(nToMidnight - random.Between(1, 20));
        break;
    }
    default:
        clock.Advance(random.Between(86400, 3 * 86400)); // days later
        break;
    }
}

std::string PickBatchID(CRandom& random, const CTaskHarness& harness)
{
    const std::vector<std::string>& ids = harness.BatchIDs();
    const int nKind = random.Below(10);
    if (nKind < 2 || ids.empty())
        return nKind == 9 ? "no-such-batch" : std::string();
    std::string strID = ids[static_cast<size_t>(random.Below(static_cast<int>(ids.size())))];
    if (nKind < 4)
        for (char& ch : strID)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); // ids match in any case
    if (nKind == 9)
        strID += "x";
    return strID;
}

struct SequenceResult
{
    bool bPassed = true;
    int nCalls = 0;
    std::string strMessage;
};

// One sequence of host calls from a seed.
SequenceResult RunSequence(std::uint64_t nSeed, HWND hParent)
{
    SequenceResult result;
    CRandom random(nSeed);
    CMarketStore::Get().LoadDefault();
    CMarketStore::Get().ClearCalls();
    const OsObjectCounts before = CountOsObjects();
    CTestClock clock(RandomStart(random));
    const HarnessOrder order = RandomOrder(random);
    {
        CTaskHarness harness(clock, hParent);
        auto run = [&](bool bOk)
        {
            ++result.nCalls;
            if (!bOk && result.bPassed)
            {
                result.bPassed = false;
                result.strMessage = harness.Failure() + "\ncalls:\n" + harness.Journal();
            }
            return bOk;
        };
        bool bOk = run(harness.Make(order));
        const int nSteps = static_cast<int>(random.Between(20, 90));
        for (int i = 0; bOk && i < nSteps; ++i)
        {
            const int nAction = random.Below(100);
            if (nAction < 14)
            {
                // A quote of the order's product (whole prices of the 100-tick band) or of an unknown one.
                if (random.Chance(85))
                {
                    const int nPrice = static_cast<int>(random.Between(500, 999)) * 100;
                    const double fRef = nPrice / 100;
                    bOk = run(harness.Quote(MakeQuote(1, "2330", nPrice), &fRef));
                }
                else
                {
                    const double fRef = 0.0;
                    bOk = run(harness.Quote(MakeQuote(1, "9999", 12345), &fRef, false));
                }
            }
            else if (nAction < 44)
            {
                FwTime64 tMoment = clock.Now();
                if (random.Chance(15))
                    tMoment += random.Between(-120, 120); // the host's clock is a little off
                bOk = run(harness.Send(tMoment));
            }
            else if (nAction < 62)
                MoveClock(random, clock, order.nInterval);
            else if (nAction < 68)
                bOk = run(harness.Stop());
            else if (nAction < 74)
                bOk = run(harness.Start(random.Chance(85) ? 1 : 2));
            else if (nAction < 79)
                bOk = run(harness.Cancel(PickBatchID(random, harness)));
            else if (nAction < 85)
                bOk = run(harness.Reschedule(PickBatchID(random, harness)));
            else if (nAction < 91)
                bOk = run(harness.Display());
            else if (nAction < 94)
                bOk = run(harness.State());
            else
                bOk = run(harness.Restart());
        }
        run(harness.Finish());
    }
    const OsObjectCounts after = CountOsObjects();
    if (result.bPassed && (after.nWindows != before.nWindows || after.nFonts != before.nFonts))
    {
        result.bPassed = false;
        result.strMessage = "windows or fonts left after the sequence";
    }
    return result;
}

std::uint64_t ReadEnvironmentNumber(const char* pszName, bool* pbSet)
{
    const char* psz = std::getenv(pszName);
    *pbSet = psz != nullptr && *psz != '\0';
    return *pbSet ? std::strtoull(psz, nullptr, 0) : 0;
}

class ModelSequence : public ::testing::Test
{
protected:
    void SetUp() override { m_hParent = CreateHostWindow(); }
    void TearDown() override { DestroyHostWindow(m_hParent); }
    HWND m_hParent = nullptr;
};
} // namespace

TEST_F(ModelSequence, RandomHostCallsFollowTheModel)
{
    bool bReplay = false, bCountSet = false;
    const std::uint64_t nReplaySeed = ReadEnvironmentNumber("DA_MODEL_SEED", &bReplay);
    const std::uint64_t nCount = ReadEnvironmentNumber("DA_MODEL_SEQUENCES", &bCountSet);
    const std::uint64_t nSequences = bReplay ? 1 : bCountSet ? nCount : 2000;
    long long nCalls = 0;
    std::uint64_t nRun = 0;
    int nFailures = 0;
    for (std::uint64_t i = 0; i < nSequences && nFailures < 3; ++i, ++nRun)
    {
        const std::uint64_t nSeed = bReplay ? nReplaySeed : 0x5eed0000ULL + i;
        const SequenceResult result = RunSequence(nSeed, m_hParent);
        nCalls += result.nCalls;
        if (!result.bPassed)
        {
            ++nFailures;
            ADD_FAILURE() << "sequence with seed " << nSeed << " (replay with DA_MODEL_SEED=" << nSeed
                          << "):\n"
                          << result.strMessage;
        }
    }
    std::printf("[ model    ] %llu sequences, %lld calls checked\n",
                static_cast<unsigned long long>(nSequences), nCalls);
    RecordProperty("sequences", static_cast<int>(nSequences));
    RecordProperty("calls", static_cast<int>(nCalls));
}

// Sequences the random ones found faults with, kept as short scripts: Q a quote, S CheckSendOrder now,
// A the clock one interval on, C cancel every slice, R restart through the stored string, E hand out
// everything left.
namespace
{
struct ScriptCase
{
    const char* pszName;
    int nVol, nDivide, nInterval, nLot;
    const char* pszScript;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& c)
{
    return out << c.pszName;
}

const ScriptCase kScripts[] = {
    // A slice size below one lot is one slice of the whole order; once sent, the restored task counted
    // a negative sent volume, watched again and cut the whole order a second time.
    {"WholeOrderSliceSentThenRestored", 10000, 500, 30, 1000, "QSRQE"},
    {"NegativeSliceSizeSentThenRestored", 17438, -2, 60, 1, "QSRQE"},
    // A task whose last slices were cancelled came back watching and cut the whole order again, the lots
    // already sent included.
    {"CancelledThenRestored", 6, 1, 30, 1, "QSACRQE"},
    {"CancelledRestTwiceRestored", 10000, 3000, 30, 1000, "QSAACRQSRQE"},
};

class ModelScript : public ModelSequence, public ::testing::WithParamInterface<ScriptCase>
{
};
} // namespace

TEST_P(ModelScript, FollowsTheModel)
{
    const ScriptCase& c = GetParam();
    CMarketStore::Get().LoadDefault();
    CTestClock clock(LocalSeconds(2024, 3, 5, 9, 30, 0));
    HarnessOrder order;
    order.nVol = c.nVol;
    order.nDivide = c.nDivide;
    order.nInterval = c.nInterval;
    order.nLot = c.nLot;
    CTaskHarness harness(clock, m_hParent);
    ASSERT_TRUE(harness.Make(order)) << harness.Failure();
    const double fRef = 600.0;
    for (const char* p = c.pszScript; *p != '\0'; ++p)
    {
        bool bOk = true;
        switch (*p)
        {
        case 'Q':
            bOk = harness.Quote(MakeQuote(1, "2330", 60000), &fRef);
            break;
        case 'S':
            bOk = harness.Send(clock.Now());
            break;
        case 'A':
            clock.Advance(c.nInterval);
            break;
        case 'C':
            bOk = harness.Cancel(std::string());
            break;
        case 'R':
            bOk = harness.Restart();
            break;
        case 'E':
            bOk = harness.SendAll(100);
            break;
        }
        ASSERT_TRUE(bOk) << harness.Failure() << "\ncalls:\n" << harness.Journal();
    }
    EXPECT_LE(harness.ReceivedLots(), c.nVol / c.nLot);
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(Found, ModelScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info)
                         { return std::string(info.param.pszName); });
