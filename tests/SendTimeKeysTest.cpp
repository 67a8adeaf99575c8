// The due test of CheckSendOrder over many calls: the task keeps each pending slice's local send time from
// call to call, so these tests hold every call's result against the local time of each send time taken
// afresh, across daylight-saving changes and after every operation that adds, removes or re-times slices.
#include "task/TaskCheckPrice.h"

#include "MarketStore.h"
#include "fw/Clock.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Zones with their rules in the TZ text itself, so no zone files are needed.
const char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
const char kLordHowe[] = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"; // half an hour of daylight saving
const char kTaipei[] = "CST-8";

// The local (date, time of day) of a time, taken afresh; false when it has none.
bool LocalKey(FwTime64 t, std::int64_t* pnDate, int* pnTime)
{
    struct tm local = {};
    if (!FwLocalTime(t, &local))
        return false;
    *pnDate =
        (static_cast<std::int64_t>(local.tm_year) + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    *pnTime = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    return true;
}

// Minutes between the zone's UTC offsets of mid-January and mid-July 2024, as the C run-time reads the
// zone: 0 for a zone without daylight saving, or for rules the run-time does not read.
int DaylightMinutes()
{
    auto offset = [](FwTime64 tUtc)
    {
        struct tm local = {};
        FwLocalTime(tUtc, &local);
        // Days from 1970-01-01 of the local calendar date (any year from 1970 on).
        const int nYear = local.tm_year + 1900;
        std::int64_t nDays = local.tm_yday;
        for (int y = 1970; y < nYear; ++y)
            nDays += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
        const std::int64_t nLocal = nDays * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        return nLocal - tUtc;
    };
    const std::int64_t nDifference =
        offset(1705320000) - offset(1721044800); // 2024-01-15, 2024-07-15 12:00 UTC
    return static_cast<int>((nDifference < 0 ? -nDifference : nDifference) / 60);
}

class SendTimeKeys : public ::testing::Test
{
public:
    SendTimeKeys() : m_clock(0) {}

    void SetUp() override
    {
        FillTypicalOrder(m_record);
        m_host.symbolInfo.nLot = 1;
        m_pTask = new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;
        m_pTask->SetServices(&m_host.services);
        m_pTask->SetOrderSender(&m_host.sender);
        m_pTask->SetIdentity("RULE", "TASK-1");
    }

    void TearDown() override
    {
        static_cast<ITradeTask*>(m_pTask)->Release();
        CMarketStore::Get().LoadDefault();
    }

    ITradeTask* Task() { return m_pTask; }
    IdaTradeRuleCheckPrice* Control() { return m_pTask; }
    const TaskState& State() const { return *m_pTask->PeekTaskState(); }
    TaskState& EditState() { return const_cast<TaskState&>(*m_pTask->PeekTaskState()); }
    CZiridiOrder* Slice(INT_PTR i) const { return m_pTask->PeekOrders()[i]; }
    INT_PTR SliceCount() const { return m_pTask->PeekOrders().GetSize(); }
    std::vector<const CZiridiOrder*> Pending() const
    {
        return std::vector<const CZiridiOrder*>(m_pTask->PeekOrders().GetData(),
                                                m_pTask->PeekOrders().GetData() + SliceCount());
    }

    // nCount slices of one lot, nInterval seconds apart from tStart, appended to the pending list.
    void Divide(FwTime64 tStart, int nCount, int nInterval, const char* pszBatch = "batch-1")
    {
        m_record.m_nVol = nCount;
        m_record.m_nVolDivide = 1;
        m_record.m_nInterval = nInterval;
        Control()->CopySettingData(&m_record);
        m_clock.Set(tStart);
        ASSERT_NE(0, Control()->TradeVolDivide(pszBatch, 100.0));
        EditState().m_nStatus = TASK_SENDING;
    }

    // One CheckSendOrder at (nDate, nTime), held against the local time of every pending send time taken
    // afresh: the due slices, in list order, make the batch; the others stay, in order. Returns how many
    // were sent.
    int CheckAndCompare(int nDate, int nTime)
    {
        std::vector<const CZiridiOrder*> due, rest;
        for (const CZiridiOrder* pSlice : Pending())
        {
            std::int64_t nSliceDate = 0;
            int nSliceTime = 0;
            const bool bDue = LocalKey(pSlice->m_tSendTime, &nSliceDate, &nSliceTime) &&
                              (nSliceDate != nDate ? nSliceDate < nDate : nSliceTime <= nTime);
            (bDue ? due : rest).push_back(pSlice);
        }
        const size_t nBatches = m_host.sender.batches.size();
        int bSent = -1, bFinished = -1;
        EXPECT_EQ(1, Task()->CheckSendOrder(nDate, nTime, &bSent, &bFinished));
        std::vector<const CZiridiOrder*> sent;
        if (m_host.sender.batches.size() > nBatches)
            for (const SentSlice& slice : m_host.sender.batches.back())
                sent.push_back(slice.pOrder);
        const std::string strAt = std::to_string(nDate) + " " + std::to_string(nTime);
        EXPECT_EQ(due, sent) << "at " << strAt;
        EXPECT_EQ(rest, Pending()) << "at " << strAt;
        EXPECT_EQ(due.empty() ? 0 : 1, bSent) << "at " << strAt;
        return static_cast<int>(sent.size());
    }
    int CheckAndCompareAt(FwTime64 t) { return CheckAndCompare(LocalDate(t), LocalTimeOfDay(t)); }

    CFakeHost m_host;
    CFakeOrderRecord m_record;
    CTestClock m_clock;
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* m_pTask = nullptr;
};

// ---- across daylight-saving changes ----

struct DaylightCase
{
    const char* pszName;
    const char* pszZone;
    int nYear, nMonth, nDay, nHour, nMinute; // local time of the first slice
    int nCount, nInterval;
    int nProbeTime;        // a time of day on that date asked before the host's clock runs
    bool bProbeSkipsAhead; // in the repeated hour the probe sends slices that lie after ones it keeps
    int nDaylightMinutes;  // the zone's daylight saving, to tell whether the C run-time reads its rules
};

void PrintTo(const DaylightCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class DaylightSaving : public SendTimeKeys, public ::testing::WithParamInterface<DaylightCase>
{
};

TEST_P(DaylightSaving, EveryCallSendsWhatTheLocalTimesSay)
{
    const DaylightCase& c = GetParam();
    CTimeZone zone(c.pszZone);
    if (DaylightMinutes() != c.nDaylightMinutes)
        GTEST_SKIP() << "the C run-time does not read the rules of " << c.pszZone;
    const FwTime64 tStart = LocalSeconds(c.nYear, c.nMonth, c.nDay, c.nHour, c.nMinute, 0);
    Divide(tStart, c.nCount, c.nInterval);
    const std::vector<const CZiridiOrder*> made = Pending();

    // Before anything is due; then a time of day in the middle of the change.
    EXPECT_EQ(0, CheckAndCompareAt(tStart - 600));
    CheckAndCompare(LocalDate(tStart), c.nProbeTime);
    const std::vector<const CZiridiOrder*> kept = Pending();
    bool bSkipped = false;
    for (size_t i = 0, k = 0; i < made.size() && k < kept.size(); ++i)
    {
        if (made[i] == kept[k])
            ++k;
        else if (k > 0)
            bSkipped = true; // sent although a slice before it stays
    }
    EXPECT_EQ(c.bProbeSkipsAhead, bSkipped);

    // Then the host's clock, two and a half minutes a step, local dates and times as it reads them.
    const FwTime64 tEnd = tStart + static_cast<FwTime64>(c.nCount) * c.nInterval + 600;
    for (FwTime64 t = tStart - 300; t <= tEnd && SliceCount() > 0; t += 150)
        CheckAndCompareAt(t);
    EXPECT_EQ(0, SliceCount());
    EXPECT_EQ(c.nCount, State().m_nSentCount);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DaylightSaving,
    ::testing::Values(
        // 01:00 to 02:00 comes twice: once in daylight time, once in standard time.
        DaylightCase{"NewYorkFallBack", kNewYork, 2024, 11, 3, 0, 40, 40, 300, 11500, true, 60},
        // 02:00 to 03:00 never comes.
        DaylightCase{"NewYorkSpringForward", kNewYork, 2024, 3, 10, 1, 30, 30, 300, 23000, false, 60},
        // 01:30 to 02:00 comes twice.
        DaylightCase{"LordHoweHalfHourBack", kLordHowe, 2024, 4, 7, 1, 10, 40, 120, 14500, true, 30},
        DaylightCase{"WithoutDaylightSaving", kTaipei, 2024, 3, 5, 23, 40, 30, 120, 235000, false, 0}),
    [](const ::testing::TestParamInfo<DaylightCase>& info) { return std::string(info.param.pszName); });

// ---- after the operations that change the pending list between calls ----

// The first slice of these tests: half an hour before New York's repeated hour.
FwTime64 T()
{
    return LocalSeconds(2024, 11, 3, 0, 30, 0);
}

struct ChangeCase
{
    const char* pszName;
    std::function<void(SendTimeKeys&)> change; // made after a first call has seen every slice
};

void PrintTo(const ChangeCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ListChanges : public SendTimeKeys, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(ListChanges, LeaveNoStaleLocalTime)
{
    CTimeZone zone(kNewYork);
    Divide(T(), 12, 600, "batch-1");
    Divide(T() + 300, 12, 600, "batch-2");
    EXPECT_EQ(0, CheckAndCompareAt(T() - 60));
    GetParam().change(*this);
    // The host's clock through the repeated hour and beyond, a minute a step.
    for (FwTime64 t = T() - 3600; t <= T() + 5 * 3600 && SliceCount() > 0; t += 60)
        CheckAndCompareAt(t);
    EXPECT_EQ(0, SliceCount());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ListChanges,
    ::testing::Values(
        ChangeCase{"Nothing", [](SendTimeKeys&) {}},
        ChangeCase{"RescheduledFromLater",
                   [](SendTimeKeys& t)
                   {
                       t.m_clock.Set(T() + 2700);
                       EXPECT_EQ(1, t.Task()->RescheduleOrders(CString()));
                   }},
        ChangeCase{"OneBatchRescheduled",
                   [](SendTimeKeys& t)
                   {
                       t.m_clock.Set(T() + 4000);
                       EXPECT_EQ(1, t.Task()->RescheduleOrders(CString("BATCH-1")));
                   }},
        // The later entries move down: each now sits at an index whose entry was another slice's.
        ChangeCase{"FirstBatchCancelled",
                   [](SendTimeKeys& t) { EXPECT_EQ(1, t.Task()->CancelOrder(CString("batch-1"))); }},
        ChangeCase{"AnotherBatchAppended", [](SendTimeKeys& t) { t.Divide(T() + 1800, 10, 450, "batch-3"); }},
        // New slices at the same indices with the same send times as the ones they replace.
        ChangeCase{"RemadeAtTheSameTimes",
                   [](SendTimeKeys& test)
                   {
                       test.Control()->ClearOrders();
                       test.Divide(T(), 12, 600, "batch-1");
                       test.Divide(T() + 300, 12, 600, "batch-2");
                   }},
        // New slices at the same indices, each an hour later than the one it replaces.
        ChangeCase{"RemadeAnHourLater",
                   [](SendTimeKeys& test)
                   {
                       test.Control()->ClearOrders();
                       test.Divide(T() + 3600, 12, 600, "batch-1");
                       test.Divide(T() + 3900, 12, 600, "batch-2");
                   }},
        ChangeCase{
            "RestoredFromAProgressList",
            [](SendTimeKeys& test)
            {
                test.m_clock.Set(T() + 3000);
                CStringArray arrItems;
                for (const char* psz : {"0", "stamp", "1", "100.0", "1", "100.0", "2", "99.5", "1", "100.0"})
                    arrItems.Add(CString(psz));
                EXPECT_EQ(1, test.Control()->RestoreProgress(&arrItems));
            }},
        // Send times rewritten one by one: every other slice an hour later, one back before the first.
        ChangeCase{"SendTimesRewritten",
                   [](SendTimeKeys& test)
                   {
                       for (INT_PTR i = 0; i < test.SliceCount(); i += 2)
                           test.m_pTask->SetSendTimeForTest(i, test.Slice(i)->m_tSendTime + 3600);
                       test.m_pTask->SetSendTimeForTest(5, test.Slice(0)->m_tSendTime - 3600);
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.pszName); });

// An entry for an index that no call has seen holds no local time, whatever the new slice's send time.
TEST_F(SendTimeKeys, ASliceAtTheEpochOnANewIndexIsJudgedByItsOwnTime)
{
    CTimeZone zone(kTaipei);
    Divide(LocalSeconds(2024, 3, 5, 9, 30, 0), 2, 30);
    EXPECT_EQ(0, CheckAndCompare(20240305, 90000));
    Divide(LocalSeconds(2024, 3, 5, 9, 40, 0), 1, 30, "batch-2");
    Slice(2)->m_tSendTime = 0; // 1970-01-01 08:00:00 here
    EXPECT_EQ(0, CheckAndCompare(19700101, 75959));
    EXPECT_EQ(1, CheckAndCompare(19700101, 80000));
    EXPECT_EQ(2, CheckAndCompare(20240305, 93030));
}

// A slice appended with a send time between two kept ones, first seen by a call that sends from the kept
// ones: the list is out of order from then on, and the new slice still goes at its own time.
TEST_F(SendTimeKeys, ASliceAppendedBetweenKeptOnesIsSentAtItsOwnTime)
{
    CTimeZone zone(kTaipei);
    const FwTime64 tStart = LocalSeconds(2024, 3, 5, 9, 30, 0);
    Divide(tStart, 3, 600, "batch-1"); // 09:30, 09:40, 09:50
    EXPECT_EQ(0, CheckAndCompareAt(tStart - 60));
    Divide(tStart + 900, 1, 600, "batch-2"); // 09:45
    EXPECT_EQ(1, CheckAndCompareAt(tStart));
    for (FwTime64 t = tStart + 60; t <= tStart + 1200; t += 60)
        CheckAndCompareAt(t);
    EXPECT_EQ(0, SliceCount());
    EXPECT_EQ(4, State().m_nSentCount);
}

// A send time without a local calendar time is never due, on the first call and on later ones.
TEST_F(SendTimeKeys, ASendTimeWithoutLocalTimeIsNeverDue)
{
    CTimeZone zone(kTaipei);
    Divide(LocalSeconds(2024, 3, 5, 9, 30, 0), 3, 30);
    Slice(1)->m_tSendTime = LLONG_MAX;
    EXPECT_EQ(1, CheckAndCompare(20240305, 93000));
    EXPECT_EQ(1, CheckAndCompare(INT_MAX, INT_MAX));
    EXPECT_EQ(1, SliceCount());
}

// The sent counters stop at their limits slice by slice, in list order, as before the keys were kept.
TEST_F(SendTimeKeys, SentCountersSaturateSliceBySliceInListOrder)
{
    CTimeZone zone(kTaipei);
    Divide(LocalSeconds(2024, 3, 5, 9, 30, 0), 3, 0);
    Slice(0)->m_nOrderVol = 10;
    Slice(1)->m_nOrderVol = -3;
    Slice(2)->m_nOrderVol = 1;
    EditState().m_nSentVol = INT_MAX - 4;
    EditState().m_nSentCount = INT_MAX - 1;
    EXPECT_EQ(3, CheckAndCompare(20240305, 93000));
    EXPECT_EQ(INT_MAX - 2, State().m_nSentVol); // INT_MAX, then INT_MAX - 3, then INT_MAX - 2
    EXPECT_EQ(INT_MAX, State().m_nSentCount);
}
} // namespace
