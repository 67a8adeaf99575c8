// Random but seeded sequences of host calls on one order: quotes, CheckSendOrder at a clock that advances,
// jumps back and crosses midnight, stop and start, cancel and re-time by batch id or all, the task list
// row, the status record, and restarts through the stored string on a new rule. After every call the task
// is compared with the reference model of the order (support/TaskHarness.h): no slice handed out twice,
// never more lots handed out and pending than the order has, counters equal to what the host received,
// and a restored task holding what was stored; after each sequence no symbol handle, window or font is
// left.
//
// A second suite drives the task through a host that calls back from inside SendOrders (its comment is
// below). A failing sequence prints its seed. DA_MODEL_SEED=<seed> replays that one sequence (and prints its
// calls); DA_MODEL_SEQUENCES=<n> runs n sequences instead of the default.
#include "MarketStore.h"
#include "rule/PluginEntry.h"
#include "support/OsObjects.h"
#include "support/TaskHarness.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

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

// ---- a host that calls back from inside SendOrders
// ----------------------------------------------------------
//
// Random but seeded sequences on one order as above, with a host whose SendOrders, at random, calls the same
// task again before it returns: CheckSendOrder, CancelOrder, RescheduleOrders, SetStatusStartStop,
// GetDisplayInfo (and now and then a restart from the string it gave) and Release. After every call, the
// nested ones included: no slice handed out while it is still in flight, every lot of the order sent,
// cancelled, pending or left with a released task (none lost, none twice), the lots received and pending
// never above the order, the sent count equal to the slices received, a stored string listing exactly the
// pending slices and the count received, and every slice of a batch still readable when the nested calls
// are done (the sanitizer legs catch anything freed under a running call).
namespace
{
class CReentrantRun
{
public:
    CReentrantRun(std::uint64_t nSeed, HWND hParent)
        : m_random(nSeed), m_clock(RandomStart(m_random)), m_hParent(hParent)
    {
    }
    ~CReentrantRun()
    {
        m_host.sender.onSend = nullptr;
        if (m_pTask != nullptr)
            m_pTask->Release();
        if (m_pRule != nullptr)
            m_pRule->Release();
    }

    bool Run();
    int Calls() const { return m_nCalls; }
    std::string Failure() const { return m_strFailure + "\ncalls:\n" + m_strJournal; }

private:
    bool Fail(const std::string& strWhat)
    {
        if (m_strFailure.empty())
            m_strFailure = strWhat;
        return false;
    }
    void Note(int nDepth, const std::string& strCall)
    {
        ++m_nCalls;
        m_strJournal += std::string(2 + 4 * static_cast<size_t>(nDepth), ' ') + strCall + "\n";
    }
    long long ReceivedLots() const
    {
        long long n = 0;
        for (const auto& batch : m_host.sender.batches)
            for (const SentSlice& s : batch)
                n += s.nOrderVol;
        return n;
    }
    long long ReceivedSlices() const
    {
        long long n = 0;
        for (const auto& batch : m_host.sender.batches)
            n += static_cast<long long>(batch.size());
        return n;
    }
    const CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* Peek() const
    {
        return static_cast<const CdaTradeRule_Orvel_PartTimeAndVolCheckPrice*>(m_pTask);
    }
    long long PendingLots() const
    {
        long long n = 0;
        if (m_pTask != nullptr)
            for (INT_PTR i = 0; i < Peek()->PeekOrders().GetSize(); ++i)
                n += Peek()->PeekOrders()[i]->m_nOrderVol;
        return n;
    }
    bool Check(const char* pszAfter);
    bool Act(int nDepth);
    bool Send(int nDepth);
    bool Display(int nDepth, bool bRestart);
    void OnSend(CZiridiOrderArray* pBatch);

    CRandom m_random;
    CTestClock m_clock;
    HWND m_hParent;
    CFakeHost m_host;
    CFakeOrderRecord m_record;
    HarnessOrder m_order;
    ITradeRule* m_pRule = nullptr;
    ITradeTask* m_pTask = nullptr;
    long long m_nOrderLots = 0;
    // The ledger of lots: made by slicing (or carried into a restored task), and where they went.
    long long m_nMade = 0;
    long long m_nCancelled = 0;
    long long m_nLeft = 0;        // pending in a task that was released
    long long m_nCountOffset = 0; // sent count less slices received, changed only by a held restore
    std::set<const CZiridiOrder*> m_inFlight; // slices of batches whose SendOrders has not returned
    int m_nSendDepth = 0;
    int m_nCalls = 0;
    std::string m_strJournal;
    std::string m_strFailure;
};

bool CReentrantRun::Check(const char* pszAfter)
{
    const std::string strAfter = std::string(" after ") + pszAfter;
    const long long nReceived = ReceivedLots();
    const long long nPending = PendingLots();
    if (nReceived + m_nCancelled + m_nLeft + nPending != m_nMade)
        return Fail("lots: " + std::to_string(nReceived) + " received, " + std::to_string(m_nCancelled) +
                    " cancelled, " + std::to_string(m_nLeft) + " left with a released task, " +
                    std::to_string(nPending) + " pending; " + std::to_string(m_nMade) + " were made" +
                    strAfter);
    if (nReceived + nPending > m_nOrderLots)
        return Fail(std::to_string(nReceived) + " lots received and " + std::to_string(nPending) +
                    " pending, but the order has " + std::to_string(m_nOrderLots) + strAfter);
    if (m_pTask != nullptr && Peek()->PeekTaskState()->m_nSentCount != ReceivedSlices() + m_nCountOffset)
        return Fail("sent count " + std::to_string(Peek()->PeekTaskState()->m_nSentCount) +
                    ", the host received " + std::to_string(ReceivedSlices()) + " slices" + strAfter);
    return true;
}

bool CReentrantRun::Send(int nDepth)
{
    FwTime64 tMoment = m_clock.Now();
    if (m_random.Chance(20))
        tMoment += m_random.Between(-60, 3 * (m_order.nInterval > 0 ? m_order.nInterval : 30));
    Note(nDepth, "CheckSendOrder at " + std::to_string(tMoment));
    int bSent = 7, bFinished = 7;
    ITradeTask* pTask = m_pTask;
    const int nResult =
        pTask->CheckSendOrder(LocalDate(tMoment), LocalTimeOfDay(tMoment), &bSent, &bFinished);
    if (nResult != 1)
        return Fail("CheckSendOrder returned " + std::to_string(nResult));
    return Check("CheckSendOrder");
}

bool CReentrantRun::Display(int nDepth, bool bRestart)
{
    Note(nDepth, bRestart ? "GetDisplayInfo and restart" : "GetDisplayInfo");
    CHostDisplayInfo info;
    if (m_pTask->GetDisplayInfo(&info) != 1)
        return Check("GetDisplayInfo"); // a stamp without local time: nothing to store
    const std::string strStored = info.m_strParam.GetString();
    std::vector<std::string> items;
    if (!ModelProgressItems(strStored, items) || items.size() < 2)
        return Fail("a stored string without its progress list");
    const CZiridiOrderArray& orders = Peek()->PeekOrders();
    if (ModelReadInteger(items[0]) != ReceivedSlices() + m_nCountOffset)
        return Fail("the stored string counts " + items[0] + " slices sent, the host received " +
                    std::to_string(ReceivedSlices()));
    if (items.size() != 2 + 2 * static_cast<size_t>(orders.GetSize()))
        return Fail("the stored string lists " + std::to_string((items.size() - 2) / 2) + " slices, " +
                    std::to_string(orders.GetSize()) + " are pending");
    for (INT_PTR i = 0; i < orders.GetSize(); ++i)
        if (ModelReadInteger(items[2 + 2 * static_cast<size_t>(i)]) != orders[i]->m_nOrderVol)
            return Fail("the stored string lists another slice than the pending one at " + std::to_string(i));
    if (!Check("GetDisplayInfo") || !bRestart)
        return true;

    // The host stores the string, ends the task and makes it again from the string; a Release inside a
    // call of the task waits for that call to return.
    const long long nPending = PendingLots();
    const int nLinesBefore =
        m_host.journal.Count("WriteLog(1," + std::string(Peek()->PeekTaskState()->m_strTaskID.GetString()) +
                             " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress");
    m_pTask->Release();
    m_pTask = nullptr;
    m_nLeft += nPending;
    ITradeTask* pTask = nullptr;
    int bSending = -1;
    if (m_pRule->MakeTaskByParam(CString(strStored.c_str()), &m_record, &pTask, &bSending) != 1 ||
        pTask == nullptr)
        return Fail("the stored string did not bring the task back");
    m_pTask = pTask;
    m_nMade += PendingLots();
    const int nLinesAfter =
        m_host.journal.Count("WriteLog(1," + std::string(Peek()->PeekTaskState()->m_strTaskID.GetString()) +
                             " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress");
    const bool bHeld = nLinesAfter > nLinesBefore;
    if (!bHeld && PendingLots() != nPending)
        return Fail("the restored task holds " + std::to_string(PendingLots()) + " lots, the string " +
                    std::to_string(nPending));
    if (bHeld)
        m_nCountOffset = Peek()->PeekTaskState()->m_nSentCount - ReceivedSlices();
    return Check("restart");
}

void CReentrantRun::OnSend(CZiridiOrderArray* pBatch)
{
    std::vector<const CZiridiOrder*> slices;
    std::vector<int> volumes;
    for (INT_PTR i = 0; i < pBatch->GetSize(); ++i)
    {
        const CZiridiOrder* p = pBatch->GetAt(i);
        if (!m_inFlight.insert(p).second)
            Fail("a slice handed out again while it is in flight");
        if (p->m_nOrderVol < 1)
            Fail("a slice of " + std::to_string(p->m_nOrderVol) + " lots handed out");
        slices.push_back(p);
        volumes.push_back(p->m_nOrderVol);
    }
    ++m_nSendDepth;
    Check("entering SendOrders");
    // Up to three calls back, at most two batches deep.
    if (m_nSendDepth <= 2 && m_random.Chance(60))
    {
        const int nCalls = static_cast<int>(m_random.Between(1, 3));
        for (int i = 0; i < nCalls && m_pTask != nullptr && m_strFailure.empty(); ++i)
            Act(m_nSendDepth);
    }
    // The batch is whole when the calls back are done.
    for (size_t i = 0; i < slices.size(); ++i)
        if (pBatch->GetSize() != static_cast<INT_PTR>(slices.size()) ||
            pBatch->GetAt(static_cast<INT_PTR>(i)) != slices[i] || slices[i]->m_nOrderVol != volumes[i])
            Fail("the batch changed while the host held it");
    --m_nSendDepth;
    for (const CZiridiOrder* p : slices)
        m_inFlight.erase(p);
}

bool CReentrantRun::Act(int nDepth)
{
    const int nAction = m_random.Below(100);
    if (nDepth == 0 && nAction < 18)
    {
        MoveClock(m_random, m_clock, m_order.nInterval);
        return true;
    }
    if (nDepth == 0 && nAction < 25)
    {
        Note(nDepth, "CheckTask");
        const long long nBefore = PendingLots();
        QuoteRecord quote = MakeQuote(1, "2330", static_cast<int>(m_random.Between(500, 999)) * 100);
        m_pTask->CheckTask(&quote, nullptr, nullptr, nullptr);
        m_nMade += PendingLots() - nBefore;
        return Check("CheckTask");
    }
    if (nAction < 55)
        return Send(nDepth);
    if (nAction < 63)
    {
        const bool bAll = m_random.Chance(60);
        Note(nDepth, bAll ? "CancelOrder('')" : "CancelOrder(batch)");
        const long long nBefore = PendingLots();
        CString strID;
        if (!bAll && !Peek()->PeekOrders().IsEmpty())
            strID = Peek()->PeekOrders()[0]->m_strBatchID;
        m_pTask->CancelOrder(strID);
        m_nCancelled += nBefore - PendingLots();
        return Check("CancelOrder");
    }
    if (nAction < 71)
    {
        Note(nDepth, "RescheduleOrders('') at " + std::to_string(m_clock.Now()));
        m_pTask->RescheduleOrders(CString());
        return Check("RescheduleOrders");
    }
    if (nAction < 79)
    {
        const int nStart = m_random.Below(2);
        Note(nDepth, "SetStatusStartStop(" + std::to_string(nStart) + ")");
        m_pTask->SetStatusStartStop(nStart);
        return Check("SetStatusStartStop");
    }
    if (nAction < 92)
        return Display(nDepth, m_random.Chance(35));
    if (nDepth > 0 && nAction < 96)
    {
        // The host ends the task for good while a call of it runs.
        Note(nDepth, "Release");
        m_nLeft += PendingLots();
        m_pTask->Release();
        m_pTask = nullptr;
        return Check("Release");
    }
    Note(nDepth, "GetTaskState");
    CHostTaskState state;
    m_pTask->GetTaskState(&state);
    return Check("GetTaskState");
}

bool CReentrantRun::Run()
{
    m_order = RandomOrder(m_random);
    m_order.bSymbolInfo = true;
    FillHarnessOrder(m_record, m_order);
    m_host.symbolInfo.nLot = m_order.nLot;
    m_nOrderLots = m_order.nVol / m_order.nLot;
    m_host.sender.onSend = [this](CZiridiOrderArray* pBatch) { OnSend(pBatch); };
    Note(0, "MakeTask vol " + std::to_string(m_order.nVol) + " divide " + std::to_string(m_order.nDivide) +
                " interval " + std::to_string(m_order.nInterval) + " lot " + std::to_string(m_order.nLot));
    m_pRule = GetTradeRule(m_hParent, &m_host.ruleHost, 0, m_hParent);
    if (m_pRule == nullptr || m_pRule->MakeTask(&m_record, &m_pTask) != 1 || m_pTask == nullptr)
        return m_order.nDivide == 0 ? true : Fail("MakeTask refused the order");
    const int nSteps = static_cast<int>(m_random.Between(20, 90));
    for (int i = 0; i < nSteps && m_pTask != nullptr && m_strFailure.empty(); ++i)
        Act(0);
    if (!m_strFailure.empty())
        return false;
    if (m_pTask == nullptr && CMarketStore::Get().OpenHandleCount() != 0)
        return Fail("a released task kept its symbol handle after the call returned");
    return true;
}
} // namespace

TEST_F(ModelSequence, ReentrantHostKeepsEveryBatchSentOnce)
{
    bool bReplay = false, bCountSet = false;
    const std::uint64_t nReplaySeed = ReadEnvironmentNumber("DA_MODEL_SEED", &bReplay);
    const std::uint64_t nCount = ReadEnvironmentNumber("DA_MODEL_SEQUENCES", &bCountSet);
    const std::uint64_t nSequences = bReplay ? 1 : bCountSet ? nCount : 2000;
    const std::uint64_t nFirstSeed = bReplay ? nReplaySeed : 0x7e3e0000ULL;
    std::printf("[ reentry  ] seeds from %llu\n", static_cast<unsigned long long>(nFirstSeed));
    long long nCalls = 0;
    int nFailures = 0;
    for (std::uint64_t i = 0; i < nSequences && nFailures < 3; ++i)
    {
        const std::uint64_t nSeed = nFirstSeed + i;
        CMarketStore::Get().LoadDefault();
        CMarketStore::Get().ClearCalls();
        const OsObjectCounts before = CountOsObjects();
        bool bPassed = false;
        std::string strFailure;
        {
            CReentrantRun run(nSeed, m_hParent);
            bPassed = run.Run();
            nCalls += run.Calls();
            if (!bPassed)
                strFailure = run.Failure();
        }
        const OsObjectCounts after = CountOsObjects();
        if (bPassed && (after.nWindows != before.nWindows || CMarketStore::Get().OpenHandleCount() != 0))
        {
            bPassed = false;
            strFailure = "windows or symbol handles left after the sequence";
        }
        if (!bPassed)
        {
            ++nFailures;
            ADD_FAILURE() << "sequence with seed " << nSeed << " (replay with DA_MODEL_SEED=" << nSeed
                          << "):\n"
                          << strFailure;
        }
    }
    std::printf("[ reentry  ] %llu sequences, %lld calls checked\n",
                static_cast<unsigned long long>(nSequences), nCalls);
}
