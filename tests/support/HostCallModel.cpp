/*
 * Plays a terminal that calls the plug-in in a drawn, repeatable order and checks its books after
 * each task call. Run makes a task from an order and then lets Act draw one host action after
 * another; while the plug-in is inside such a call, the hooks on the fake services and the order
 * sender may draw further actions from within it. The model counts lots made, cancelled and left
 * behind, and Check compares these with the batches the sender recorded and the slices the task
 * still holds. Any mismatch goes to Fail, which ends the run. When a script is attached, the
 * calls, service calls and results are also written to it in the order they happen.
 */
#include "support/HostCallModel.h"

#include "MarketStore.h"
#include "rule/PluginEntry.h"
#include "task/TaskCheckPrice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

// Calls back from inside the host's services at most this deep (the model's outer call is depth 0).
constexpr int kMaxDepth = 3;
// How often a service other than the order sender calls back; the sender, whose message loop runs
// while it shows a box, does so more often.
constexpr int kServicePercent = 12;
constexpr int kSenderPercent = 60;
constexpr int kNotWritten = -7; // a status record's status that GetTaskState did not fill

// Reads the plug-in's own state behind the interface. The cast is unchecked, so it holds only for
// tasks made by this rule.
const CTask* Peek(ITradeTask* pTask)
{
    return static_cast<const CTask*>(pTask);
}

QuoteRecord MakeQuote(int nPrice)
{
    QuoteRecord quote;
    // Every field not set below is zero, and the copy stops one byte short of the array, so the
    // symbol stays zero-terminated.
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = 1;
    std::strncpy(quote.m_szSymbol, "2330", sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = nPrice;
    return quote;
}
} // namespace

// The state moves on by a fixed odd step and the shifts and multiplications mix it, so the whole
// sequence follows from the starting state: the same seed gives the same run.
std::uint64_t CSeededChoices::Next()
{
    std::uint64_t z = (m_nState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Takes two input bytes a draw, the low byte first: 0x34 0x12 gives 0x1234, or 4660. Past the end
// the missing bytes count as zero and the position still moves on, so a draw has a value even with
// no input left.
std::uint64_t CByteChoices::Next()
{
    std::uint64_t n = 0;
    for (int i = 0; i < 2; ++i, ++m_nPos)
        if (m_nPos < m_nSize)
            n |= static_cast<std::uint64_t>(m_pData[m_nPos]) << (8 * i);
    return n;
}

// Draws an order that leans towards the edges: volumes with a remainder or below one lot, slices
// smaller than a lot or negative, intervals of zero or less. A value listed more than once in a
// table takes more of its places, as 1000 takes three of five among the lots.
HarnessOrder ChooseOrder(CChoices& choices)
{
    static const int kLots[] = {1000, 1000, 1000, 1, 7};
    static const int kIntervals[] = {30, 30, 60, 1, 5, 0, 3600, -30, 86400};
    static const int kSides[] = {'B', 'B', 'S', 'N'};
    HarnessOrder order;
    order.nLot = choices.Pick(kLots);
    order.bSymbolInfo = !choices.Chance(4);
    // Without symbol info the sizes below are drawn as if a lot were one unit, whatever order.nLot
    // says.
    const int nLot = order.bSymbolInfo ? order.nLot : 1;
    // One draw a statement: the order of the draws is the order of the statements.
    const int nVolumeKind = choices.Below(6);
    if (nVolumeKind == 0)
    {
        order.nVol = nLot * static_cast<int>(choices.Between(1, 12)); // a few lots
    }
    else if (nVolumeKind == 2)
    {
        order.nVol = static_cast<int>(choices.Between(0, nLot > 1 ? nLot - 1 : 0)); // below one lot
    }
    else
    {
        // Whole lots plus a remainder below one lot: with a lot of 1000, 12 lots and a rest of 345
        // give 12345, of which 12 lots can be traded. Only kind 1 rules out zero lots.
        const int nLots =
            static_cast<int>(choices.Between(nVolumeKind == 1 ? 1 : 0, nVolumeKind == 1 ? 40 : 60));
        const int nRest = static_cast<int>(choices.Between(0, nLot - 1));
        order.nVol = nLot * nLots + nRest;
    }
    const int nDivideKind = choices.Below(6);
    if (nDivideKind == 0)
    {
        order.nDivide = nLot; // one lot a slice
    }
    else if (nDivideKind == 1)
    {
        order.nDivide = nLot > 1 ? static_cast<int>(choices.Between(1, nLot - 1)) : 1; // below one lot
    }
    else if (nDivideKind == 2)
    {
        order.nDivide = -nLot * static_cast<int>(choices.Between(1, 3));
    }
    else
    {
        const int nLots = static_cast<int>(choices.Between(1, 6));
        // One unit over a whole number of lots, so that the slice size does not divide evenly: 3
        // lots of 1000 become 3001.
        const int nExtra = choices.Chance(20) ? 1 : 0;
        order.nDivide = nLot * nLots + nExtra;
    }
    order.nInterval = choices.Pick(kIntervals);
    order.eBS = choices.Pick(kSides);
    order.eWPT = choices.Chance(30) ? 1 : 0;
    order.nSpread = static_cast<int>(choices.Between(-3, 3));
    // Quarter steps from 100.00 to 200.00, which a double holds exactly, so a price does not
    // differ by rounding alone.
    const long long nQuarters = choices.Between(0, 400);
    order.fPrice = 100.0 + static_cast<double>(nQuarters) / 4.0;
    return order;
}

// Draws a local start time in 2024. The day stops at 28 so that it exists in every month, and some
// starts lie in the last three minutes before midnight, where a schedule soon crosses into the
// next day.
FwTime64 ChooseStart(CChoices& choices)
{
    const int nMonth = static_cast<int>(choices.Between(1, 12));
    const int nDay = static_cast<int>(choices.Between(1, 28));
    if (choices.Chance(20))
    {
        const int nSecond = static_cast<int>(choices.Between(0, 59));
        const int nMinutesBack = choices.Below(3);
        // The seconds may go below zero and LocalSeconds has to carry them: second 30 with two
        // minutes back passes -90 and means 23:57:30.
        return LocalSeconds(2024, nMonth, nDay, 23, 59, nSecond - 60 * nMinutesBack);
    }
    const int nHour = static_cast<int>(choices.Between(0, 23));
    const int nMinute = static_cast<int>(choices.Between(0, 59));
    const int nSecond = static_cast<int>(choices.Between(0, 59));
    return LocalSeconds(2024, nMonth, nDay, nHour, nMinute, nSecond);
}

// Moves the test clock by a drawn amount, forwards or back. Three of the eight cases stay within
// two intervals, so slices fall due one by one; the others jump hours or days, set the clock back
// or go close to midnight. An interval of zero or less counts as 30 seconds here.
void MoveClock(CChoices& choices, CTestClock& clock, int nInterval)
{
    const long long nStep = nInterval > 0 ? nInterval : 30;
    switch (choices.Below(8))
    {
    case 0:
    case 1:
    case 2:
        clock.Advance(choices.Between(0, 2 * nStep)); // on to the next slice or so
        break;
    case 3:
        clock.Advance(choices.Between(1, 8) * 3600); // hours later
        break;
    case 4:
        clock.Advance(-choices.Between(1, 600)); // the clock was set back
        break;
    case 5:
        clock.Advance(-86400 * choices.Between(1, 2)); // a day or two back
        break;
    case 6:
    {
        // To just before the next midnight; the next moves cross it.
        const int nTime = LocalTimeOfDay(clock.Now());
        // The time of day is read as the digits HHMMSS: 235930 is 86370 seconds into the day and
        // leaves 30, so the clock moves on by 10 to 29 seconds. With fewer than 20 seconds left
        // the move can go backwards.
        const long long nToMidnight = 86400 - (nTime / 10000 * 3600 + nTime / 100 % 100 * 60 + nTime % 100);
        clock.Advance(nToMidnight - choices.Between(1, 20));
        break;
    }
    default:
        clock.Advance(choices.Between(86400, 3 * 86400)); // days later
        break;
    }
}

// The model that owns its host and records. Members are initialised in the order the class
// declares them, so each owning pointer has to be declared before the reference taken from it.
CHostCallModel::CHostCallModel(CChoices& choices, CTestClock& clock, HWND hParent)
    : m_choices(choices), m_clock(clock), m_hParent(hParent), m_pOwnHost(new CFakeHost), m_host(*m_pOwnHost),
      m_pSharedRule(nullptr), m_pOwnRecords(new CHostKeptRecords(&m_pOwnHost->journal)),
      m_records(*m_pOwnRecords), m_record(m_records.record)
{
    Reserve();
}

// The model that borrows host, rule, records and room from its caller, all of which must outlive
// it. The shared rule is not released by the destructor.
CHostCallModel::CHostCallModel(CChoices& choices, CTestClock& clock, CFakeHost& host, ITradeRule* pRule,
                               CHostKeptRecords& records, Room& room)
    : m_choices(choices), m_pRoom(&room), m_clock(clock), m_hParent(nullptr), m_host(host),
      m_pSharedRule(pRule), m_records(records), m_record(records.record)
{
    Reserve();
}

// Exchanges the model's containers with the room's, once at construction and once at destruction.
// Swapping and clearing keep the memory already allocated, so a later model on the same room
// starts with the capacity this one grew. Does nothing without a room.
void CHostCallModel::SwapRoom()
{
    if (m_pRoom == nullptr)
        return;
    m_tasks.swap(m_pRoom->tasks);
    m_held.swap(m_pRoom->held);
    m_items.swap(m_pRoom->items);
    m_strTrace.swap(m_pRoom->strTrace);
    m_strHeld.swap(m_pRoom->strHeld);
    // Both sides emptied: the model starts with nothing of the sequence before, the room keeps nothing of
    // the model's.
    m_tasks.clear();
    m_held.clear();
    m_items.clear();
    m_strTrace.clear();
    m_strHeld.clear();
    m_pRoom->tasks.clear();
    m_pRoom->held.clear();
    m_pRoom->items.clear();
    m_pRoom->strTrace.clear();
    m_pRoom->strHeld.clear();
}

// Swaps first, because reserve then costs nothing when the room already brings enough capacity.
void CHostCallModel::Reserve()
{
    SwapRoom();
    // Room for what a sequence usually holds, taken at once.
    m_strTrace.reserve(4096);
    m_tasks.reserve(4);
    m_held.reserve(64);
    m_items.reserve(64);
}

CHostCallModel::~CHostCallModel()
{
    // The hooks capture this and sit in a host and a store that can outlive the model, so they
    // have to go before it does. They go before the releases too, so what the plug-in calls during
    // those starts no new action.
    RemoveHooks();
    if (m_pTask != nullptr)
    {
        ScriptLine("C 0 Release");
        m_pTask->Release();
        ScriptResult(0, "");
    }
    // The rule goes after the task it made, and only when this model obtained it.
    if (m_pRule != nullptr && m_pRule != m_pSharedRule)
    {
        ScriptLine("C 0 ReleaseRule");
        m_pRule->Release();
        ScriptResult(0, "");
    }
    SwapRoom();
}

// Writes the service calls recorded since the last time. Each list has its own cursor: with five
// calls recorded and three written, it writes the fourth and fifth and leaves the cursor at five.
// The lists must therefore not be emptied while a model is scripting. pszUnrecorded names the call
// now running when no list holds it, and so comes last.
void CHostCallModel::ScriptServices(const char* pszUnrecorded)
{
    if (m_pScript == nullptr)
        return;
    // The host's own services first: a call of the quote proxy is written at once (it tells the model of
    // every call), so it is the latest.
    const std::vector<std::string>& services = m_host.journal.calls;
    for (; m_nScriptedServices < services.size(); ++m_nScriptedServices)
        m_pScript->Line("S " + m_pScript->Text(services[m_nScriptedServices]));
    // The store also records the calls of the market-data libraries, which are no host services: the
    // replaying host meets libraries of its own.
    const std::vector<std::string>& quoteProxy = CMarketStore::Get().Calls();
    for (; m_nScriptedQuoteProxy < quoteProxy.size(); ++m_nScriptedQuoteProxy)
        if (quoteProxy[m_nScriptedQuoteProxy].compare(0, 2, "Tq") == 0)
            m_pScript->Line("S " + m_pScript->Text(quoteProxy[m_nScriptedQuoteProxy]));
    if (pszUnrecorded != nullptr)
        m_pScript->Line(std::string("S ") + pszUnrecorded);
}

// Needs a script: unlike ScriptLine it does not test for one.
void CHostCallModel::ScriptCall(int nDepth, std::string_view strCall)
{
    ScriptServices();
    m_pScript->Line("C " + std::to_string(nDepth) + " " + std::string(strCall));
}

// Brings the service calls up to date first, so that the line stands after everything that
// happened before it.
void CHostCallModel::ScriptLine(const std::string& strLine)
{
    if (m_pScript == nullptr)
        return;
    ScriptServices();
    m_pScript->Line(strLine);
}

void CHostCallModel::ScriptResult(int nDepth, const std::string& strResult)
{
    if (m_pScript == nullptr)
        return;
    // The callers that number GUIDs in strResult wrote the services first, so that the numbers follow the
    // order of the lines.
    ScriptServices();
    // An empty result leaves no trailing space: depth 0 gives "R 0", while depth 1 with the result
    // "1 1" gives "R 1 1 1".
    m_pScript->Line("R " + std::to_string(nDepth) + (strResult.empty() ? "" : " ") + strResult);
}

// Lets the model hear of each service call while it is running, which is what makes nested actions
// possible. Each hook set here needs its counterpart in RemoveHooks.
void CHostCallModel::InstallHooks()
{
    // The logger's accessor is the one service the host's journal leaves out.
    auto service = [this](const std::string& strName)
    { OnService(strName == "GetLogger" ? "GetLogger" : nullptr); };
    m_host.services.onCall = service;
    m_host.symbolInfo.onCall = service;
    m_host.logger.onLine = [this] { OnService(); };
    m_record.onGetText = [this] { OnService(); };
    CMarketStore::Get().SetQuoteProxyNotice([this] { OnService(); });
    m_host.sender.onSend = [this](CZiridiOrderArray* pBatch) { OnSend(pBatch); };
}

void CHostCallModel::RemoveHooks()
{
    m_host.services.onCall = nullptr;
    m_host.symbolInfo.onCall = nullptr;
    m_host.logger.onLine = nullptr;
    m_record.onGetText = nullptr;
    CMarketStore::Get().SetQuoteProxyNotice(nullptr);
    m_host.sender.onSend = nullptr;
}

// Keeps the first failure only, since later ones may merely follow from it. It returns false so
// that a check can end with "return Fail(...)".
bool CHostCallModel::Fail(const std::string& strWhat)
{
    if (m_strFailure.empty())
        m_strFailure = strWhat;
    return false;
}

// Finds the task's entry or adds one. The pointer is good only until an entry is next added or
// removed, so it must not be held across a call of the task.
CHostCallModel::TaskEntry* CHostCallModel::Entry(ITradeTask* pTask)
{
    for (TaskEntry& entry : m_tasks)
        if (entry.pTask == pTask)
            return &entry;
    m_tasks.push_back(TaskEntry{pTask, 0, false});
    return &m_tasks.back();
}

// Drops an ended task at once, because a new task may be given the same address and would
// otherwise inherit the old entry's released mark.
void CHostCallModel::Forget(ITradeTask* pTask)
{
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [pTask](const TaskEntry& entry) { return entry.pTask == pTask; }),
                  m_tasks.end());
}

// Runs one call of a task with the depth raised, so that hooks firing inside it know they are
// nested. A release inside a running call shows how the count works: the outer call makes nRunning
// 1, the nested Release makes it 2 and then 1 again, so the entry stays; when the outer call
// returns it reaches 0 and the entry goes.
template <class F> void CHostCallModel::OnTask(ITradeTask* pTask, F&& call)
{
    ++Entry(pTask)->nRunning;
    ++m_nDepth;
    call();
    --m_nDepth;
    // Looked up again, as nested actions may have added or removed entries and moved the vector's
    // contents.
    TaskEntry* pEntry = Entry(pTask);
    if (--pEntry->nRunning == 0 && pEntry->bReleased)
        Forget(pTask); // the task ended with this return
    // Between the host's own calls: each task the host has, or has released while a call of it still
    // runs, holds its one symbol; a task that ended holds none.
    if (m_nDepth == 0 && CMarketStore::Get().OpenHandleCount() != static_cast<int>(m_tasks.size()))
        Fail(std::to_string(CMarketStore::Get().OpenHandleCount()) + " symbol handles open for " +
             std::to_string(m_tasks.size()) + " tasks (a released task stayed after its last call returned)");
}

// Sums the batches the sender recorded, so recording has to stay on during a run, and batches left
// in a borrowed host from before would be counted as this order's.
long long CHostCallModel::ReceivedLots() const
{
    long long n = 0;
    for (const auto& batch : m_host.sender.batches)
        for (const SentSlice& s : batch)
            n += s.nOrderVol;
    return n;
}

long long CHostCallModel::ReceivedSlices() const
{
    long long n = 0;
    for (const auto& batch : m_host.sender.batches)
        n += static_cast<long long>(batch.size());
    return n;
}

// The lots still waiting in the current task, zero without one. Lots of a released task are not
// seen here; Release moved them to m_nLeft.
long long CHostCallModel::PendingLots() const
{
    long long n = 0;
    if (m_pTask == nullptr)
        return 0;
    const CZiridiOrderArray& orders = Peek(m_pTask)->PeekOrders();
    for (INT_PTR i = 0; i < orders.GetSize(); ++i)
        n += orders[i]->m_nOrderVol;
    return n;
}

// Takes the counts before a call, for OwnChange to compare with afterwards.
CHostCallModel::LotsMark CHostCallModel::Mark() const
{
    return LotsMark{m_pTask, PendingLots(), ReceivedLots(), m_nCancelled, m_nLeft, m_nMade};
}

// Works out how far a call itself changed the pending lots, leaving out what was sent meanwhile
// and what nested actions did. Returns false, with pnOwn untouched, when the task was released or
// replaced during the call, since the two pending counts then belong to different tasks.
bool CHostCallModel::OwnChange(const LotsMark& mark, long long* pnOwn) const
{
    if (m_pTask == nullptr || m_pTask != mark.pTask)
        return false;
    // What the nested calls took from the pending lots, less what they added.
    const long long nNestedTaken = (ReceivedLots() - mark.nReceived) + (m_nCancelled - mark.nCancelled) +
                                   (m_nLeft - mark.nLeft) - (m_nMade - mark.nMade);
    *pnOwn = PendingLots() - mark.nPending + nNestedTaken;
    return true;
}

// Holds after every task call and on entry to SendOrders, nested or not, so each counter has to be
// brought up to date before the call to it.
bool CHostCallModel::Check(const char* pszAfter)
{
    const auto after = [pszAfter] { return std::string(" after ") + pszAfter; };
    const long long nReceived = ReceivedLots();
    const long long nPending = PendingLots();
    // Every lot made is in exactly one place: with 20 made, 9 received and 3 cancelled, 8 must be
    // pending or left with a released task.
    if (nReceived + m_nCancelled + m_nLeft + nPending != m_nMade)
        return Fail("lots: " + std::to_string(nReceived) + " received, " + std::to_string(m_nCancelled) +
                    " cancelled, " + std::to_string(m_nLeft) + " left with a released task, " +
                    std::to_string(nPending) + " pending; " + std::to_string(m_nMade) + " were made" +
                    after());
    // Cancelled lots may be scheduled again, so the number made can pass the order's size; what is
    // sent and pending together may not.
    if (nReceived + nPending > m_nOrderLots)
        return Fail(std::to_string(nReceived) + " lots received and " + std::to_string(nPending) +
                    " pending, but the order has " + std::to_string(m_nOrderLots) + after());
    if (m_pTask == nullptr)
        return true;
    const TaskState& s = *Peek(m_pTask)->PeekTaskState();
    // The offset is set only after a restart whose log shows progress held back, where the task's
    // count and the host's part ways.
    if (s.m_nSentCount != ReceivedSlices() + m_nCountOffset)
        return Fail("sent count " + std::to_string(s.m_nSentCount) + ", the host received " +
                    std::to_string(ReceivedSlices()) + " slices" + after());
    if (m_bStopStands && s.m_nStatus != TASK_STOPPED)
        return Fail("the host stopped the task and gave no start, but its status is " +
                    std::to_string(s.m_nStatus) + after());
    return true;
}

// Makes the task and plays up to nSteps actions at depth 0. It stops early when the task is gone,
// a check failed or the choices ran out, and returns true when no check failed.
bool CHostCallModel::Run(const HarnessOrder& order, int nSteps)
{
    m_order = order;
    // The run always provides symbol info, even for an order drawn without it. Such an order was
    // sized with a lot of one, so a volume of 60 with a lot of 1000 comes to 60 / 1000 = 0 lots.
    m_order.bSymbolInfo = true;
    FillHarnessOrder(m_record, m_order);
    m_host.symbolInfo.nLot = m_order.nLot;
    m_nOrderLots = m_order.nVol / m_order.nLot;
    if (m_pScript != nullptr)
    {
        const CHostOrderRecord& r = m_record;
        char szPrice[64];
        std::snprintf(szPrice, sizeof(szPrice), "%.4f", r.m_fPrice);
        std::string strOrder = "O";
        for (const long long n : {r.m_eType, r.m_eTT, r.m_eBS, r.m_eBS1, r.m_eBS2, r.m_eOT, r.m_ePT, r.m_eWPT,
                                  r.m_eOffset, r.m_eCond, r.m_nVol, r.m_nVolDivide, r.m_nInterval})
            strOrder += " " + std::to_string(n);
        strOrder += std::string(" ") + szPrice + " " + std::to_string(r.m_nSpread) + " " +
                    std::to_string(m_order.nLot) + " " + std::to_string(m_clock.Now());
        // The lengths are passed along, so a zero byte inside a text does not cut it short in the
        // script.
        for (const CString* pText : {&r.m_strAccSSID, &r.m_strTradeID, &r.m_strAccUI, &r.m_strTradeKEY,
                                     &r.m_strProdID, &r.m_strProdName, &r.m_strProdID2, &r.m_strProdName2})
            strOrder += " " + m_pScript->Text(std::string_view(pText->GetString(), pText->GetLength()));
        ScriptLine(strOrder);
    }
    const bool bOwnRule = m_pSharedRule == nullptr;
    if (bOwnRule)
        ScriptLine("C 0 GetTradeRule");
    m_pRule =
        m_pSharedRule != nullptr ? m_pSharedRule : GetTradeRule(m_hParent, &m_host.ruleHost, 0, m_hParent);
    if (bOwnRule)
        ScriptResult(0, m_pRule != nullptr ? "1" : "0");
    if (m_pRule == nullptr)
        return Fail("GetTradeRule gave no rule");
    InstallHooks();
    Note(0, "MakeTask vol ", m_order.nVol, " divide ", m_order.nDivide, " interval ", m_order.nInterval,
         " lot ", m_order.nLot);
    ITradeTask* pTask = nullptr;
    // The depth is raised by hand because there is no task for OnTask yet. A service may already
    // draw an action here, but with m_pTask still null and no released task it does nothing.
    ++m_nDepth;
    const int nMade = m_pRule->MakeTask(&m_record, &pTask);
    --m_nDepth;
    if (m_pScript != nullptr)
        ScriptResult(0, std::to_string(nMade) + (pTask != nullptr ? " 1" : " 0"));
    // An order with a slice size of zero may be refused, provided no task comes back with the
    // refusal; any other refusal is a failure.
    if (nMade != 1 || pTask == nullptr)
        return m_order.nDivide == 0 && pTask == nullptr ? m_strFailure.empty()
                                                        : Fail("MakeTask refused the order");
    m_pTask = pTask;
    Entry(pTask);
    for (int i = 0; i < nSteps && m_pTask != nullptr && m_strFailure.empty() && !m_choices.Exhausted(); ++i)
        Act(0);
    return m_strFailure.empty();
}

// One draw from 0 to 99 picks the action by ranges. At depth 0 the values 0 to 14 move the clock,
// so 15 to 23 remain for a quote; nested, the whole range 0 to 23 is a quote. Changing a bound
// shifts the odds and changes what a given seed or input plays.
bool CHostCallModel::Act(int nDepth)
{
    const int nAction = m_choices.Below(100);
    // The clock moves only between the host's own calls, so time stands still while a task call
    // runs.
    if (nDepth == 0 && nAction < 15)
    {
        MoveClock(m_choices, m_clock, m_order.nInterval);
        Note(nDepth, "clock at ", m_clock.Now());
        return true;
    }
    const bool bReleasedRunning = std::any_of(
        m_tasks.begin(), m_tasks.end(), [](const TaskEntry& e) { return e.bReleased && e.nRunning > 0; });
    // After a nested release the only task left to call is the released one, and only while a call
    // of it is still running.
    if (m_pTask == nullptr)
        return bReleasedRunning && nAction < 60 ? CallReleased(nDepth) : true;
    if (nAction < 24)
        return Quote(nDepth);
    if (nAction < 50)
        return Send(nDepth);
    if (nAction < 57)
        return Cancel(nDepth);
    if (nAction < 63)
        return Reschedule(nDepth);
    if (nAction < 72)
        return StartStop(nDepth);
    if (nAction < 85)
    {
        const bool bRestart = m_choices.Chance(30);
        return Display(nDepth, bRestart);
    }
    // Only nested, where calls of the task are still on the stack when it is released. At depth 0
    // a release would simply end the run; there the restart in Display covers it.
    if (nDepth > 0 && nAction < 89)
        return Release(nDepth);
    if (bReleasedRunning && nAction < 95)
        return CallReleased(nDepth);
    return State(nDepth);
}

bool CHostCallModel::Quote(int nDepth)
{
    // Prices from 50000 to 99900 in steps of 100.
    const int nPrice = static_cast<int>(m_choices.Between(500, 999)) * 100;
    Note(nDepth, "CheckTask at ", nPrice);
    const QuoteRecord quote = MakeQuote(nPrice);
    const LotsMark mark = Mark();
    ITradeTask* pTask = m_pTask;
    // The batch id comes back, as a terminal that keeps it to cancel or re-time the batch asks for it.
    CString strBatchID;
    int nResult = 0;
    OnTask(pTask, [&] { nResult = pTask->CheckTask(&quote, nullptr, nullptr, &strBatchID); });
    if (m_pScript != nullptr)
        ScriptResult(nDepth,
                     std::to_string(nResult) + " " +
                         m_pScript->Guid(std::string_view(strBatchID.GetString(), strBatchID.GetLength())));
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn))
    {
        if (nOwn < 0)
            return Fail("CheckTask took " + std::to_string(-nOwn) + " pending lots away");
        // Nested quotes have added their own lots already, so adding the whole difference in
        // pending lots would count those twice.
        m_nMade += nOwn;
    }
    return Check("CheckTask");
}

// Asks the task to send what is due. No mark is needed: lots that go out move from pending to
// received, and Check sees both sides.
bool CHostCallModel::Send(int nDepth)
{
    FwTime64 tMoment = m_clock.Now();
    if (m_choices.Chance(20))
    {
        // Only the moment passed in shifts, not the clock: with an interval of 30 it lies between
        // 60 seconds before and 90 seconds after the clock's time.
        const long long nOff = m_choices.Between(-60, 3 * (m_order.nInterval > 0 ? m_order.nInterval : 30));
        tMoment += nOff;
    }
    Note(nDepth, "CheckSendOrder at ", tMoment);
    ITradeTask* pTask = m_pTask;
    int nResult = -1;
    OnTask(pTask,
           [&] {
               nResult = pTask->CheckSendOrder(LocalDate(tMoment), LocalTimeOfDay(tMoment), nullptr, nullptr);
           });
    if (m_pScript != nullptr)
        ScriptResult(nDepth, std::to_string(nResult));
    if (nResult != 1)
        return Fail("CheckSendOrder returned " + std::to_string(nResult));
    return Check("CheckSendOrder");
}

// Cancels everything or the batch of the first pending slice. The id is copied before the call,
// because the cancel may delete the slice it came from.
bool CHostCallModel::Cancel(int nDepth)
{
    const bool bAll = m_choices.Chance(60);
    Note(nDepth, bAll ? "CancelOrder('')" : "CancelOrder(batch)");
    CString strID;
    if (!bAll && !Peek(m_pTask)->PeekOrders().IsEmpty())
        strID = Peek(m_pTask)->PeekOrders()[0]->m_strBatchID;
    ScriptServices();
    if (m_pScript != nullptr && !bAll)
        ScriptLine("A " + m_pScript->Guid(std::string_view(strID.GetString(), strID.GetLength())));
    // A cancel the host gives now may complete a stopped task.
    m_bStopStands = false;
    const LotsMark mark = Mark();
    ITradeTask* pTask = m_pTask;
    int nResult = 0;
    OnTask(pTask, [&] { nResult = pTask->CancelOrder(strID); });
    if (m_pScript != nullptr)
        ScriptResult(nDepth, std::to_string(nResult));
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn))
    {
        if (nOwn > 0)
            return Fail("CancelOrder added " + std::to_string(nOwn) + " pending lots");
        // nOwn is zero or negative here, so the subtraction adds: a change of -3 raises the
        // cancelled lots by 3.
        m_nCancelled -= nOwn;
    }
    return Check("CancelOrder");
}

// New times may be set but no lot may come or go, so any change of the call's own is a failure.
bool CHostCallModel::Reschedule(int nDepth)
{
    Note(nDepth, "RescheduleOrders('') at ", m_clock.Now());
    const LotsMark mark = Mark();
    ITradeTask* pTask = m_pTask;
    int nResult = 0;
    OnTask(pTask, [&] { nResult = pTask->RescheduleOrders(CString()); });
    if (m_pScript != nullptr)
        ScriptResult(nDepth, std::to_string(nResult));
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn) && nOwn != 0)
        return Fail("RescheduleOrders changed the pending lots by " + std::to_string(nOwn));
    return Check("RescheduleOrders");
}

// Stops or starts the task. For a start the flag is cleared before the call, so that checks made
// inside it no longer demand a stopped task.
bool CHostCallModel::StartStop(int nDepth)
{
    const int nStart = m_choices.Below(3); // 0 stops, 1 starts, 2 starts too (any nonzero value)
    Note(nDepth, "SetStatusStartStop(", nStart, ")");
    if (nStart != 0)
        m_bStopStands = false;
    const LotsMark mark = Mark();
    ITradeTask* pTask = m_pTask;
    OnTask(pTask, [&] { pTask->SetStatusStartStop(nStart); });
    ScriptResult(nDepth, "");
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn) && nOwn != 0)
        return Fail("SetStatusStartStop changed the pending lots by " + std::to_string(nOwn));
    // The stop stands when it is the host's latest word (a start from inside its log line came later).
    if (nStart == 0 && m_pTask == pTask)
    {
        ScriptLine("C " + std::to_string(nDepth) + " GetStatus");
        const int nStatus = pTask->GetStatus();
        ScriptResult(nDepth, std::to_string(nStatus));
        m_bStopStands = nStatus == TASK_STOPPED;
    }
    return Check("SetStatusStartStop");
}

bool CHostCallModel::State(int nDepth)
{
    Note(nDepth, "GetTaskState");
    ITradeTask* pTask = m_pTask;
    std::optional<CHostTaskState> deeper; // as in Display
    // Nested actions start only below kMaxDepth, so nDepth is at most 2 and a kept record is
    // there; the local one serves if that limit is raised beyond the kept records.
    TaskState& state = nDepth < CHostKeptRecords::kDepths ? m_records.states[nDepth] : deeper.emplace();
    OnTask(pTask, [&] { pTask->GetTaskState(&state); });
    if (m_pScript != nullptr)
        ScriptResult(nDepth, std::to_string(state.m_nStatus) + " " + std::to_string(state.m_nPrevStatus) +
                                 " " + std::to_string(state.m_nSentCount) + " " +
                                 std::to_string(state.m_nSentVol));
    return Check("GetTaskState");
}

bool CHostCallModel::Release(int nDepth)
{
    // The host ends the task for good while a call of it runs.
    Note(nDepth, "Release");
    // Counted before the call, because the task and its slices may be gone afterwards. With
    // m_pTask cleared as well, the books balance for any check made while Release runs.
    m_nLeft += PendingLots();
    ITradeTask* pTask = m_pTask;
    m_pTask = nullptr;
    // Marked before the call, so that OnTask can drop the entry as soon as the last running call
    // returns.
    Entry(pTask)->bReleased = true;
    OnTask(pTask, [&] { pTask->Release(); });
    ScriptResult(nDepth, "");
    return Check("Release");
}

// Calls a task that was released while an outer call of it still runs, and expects nothing to
// happen. An entry with no running call must not be used, as its object may be deleted.
bool CHostCallModel::CallReleased(int nDepth)
{
    ITradeTask* pTask = nullptr;
    for (const TaskEntry& entry : m_tasks)
        if (entry.bReleased && entry.nRunning > 0)
            pTask = entry.pTask;
    if (pTask == nullptr)
        return true;
    const int nCall = m_choices.Below(8);
    Note(nDepth, "a call of the released task (", nCall, ")");
    const long long nHostCalls = m_nHostCalls;
    const LotsMark mark = Mark();
    int nResult = 0;
    int bFlag = kNotWritten;
    CHostTaskState state;
    // The markers show whether the task wrote anything: results start at 0, the flag and the
    // status at kNotWritten, and all must read the same afterwards. The calls that return nothing
    // are judged by the status, the host-call count and the lots.
    state.m_nStatus = kNotWritten;
    OnTask(pTask,
           [&]
           {
               switch (nCall)
               {
               case 0:
                   nResult = pTask->CheckSendOrder(20240305, 93000, &bFlag, nullptr);
                   break;
               case 1:
               {
                   CHostDisplayInfo info;
                   nResult = pTask->GetDisplayInfo(&info);
                   break;
               }
               case 2:
                   pTask->SetStatusStartStop(nResult);
                   break;
               case 3:
                   nResult = pTask->CancelOrder(CString());
                   break;
               case 4:
                   nResult = pTask->RescheduleOrders(CString());
                   break;
               case 5:
               {
                   const QuoteRecord quote = MakeQuote(60000);
                   nResult = pTask->CheckTask(&quote, &bFlag, nullptr, nullptr);
                   break;
               }
               case 6:
                   pTask->GetTaskState(&state);
                   break;
               default:
                   pTask->Release();
                   break;
               }
           });
    ScriptServices();
    if (m_pScript != nullptr)
        ScriptResult(nDepth, std::to_string(nResult) + " " + std::to_string(bFlag) + " " +
                                 std::to_string(state.m_nStatus));
    if (nResult != 0 || bFlag != kNotWritten || state.m_nStatus != kNotWritten)
        return Fail("a call of a released task was carried out");
    if (m_nHostCalls != nHostCalls)
        return Fail("a call of a released task called the host");
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn) && nOwn != 0)
        return Fail("a call of a released task changed the pending lots");
    return Check("a call of the released task");
}

// Reads the task's display record, compares the progress list in its stored string with the
// pending slices, and on bRestart replaces the task with one made from that string. Reading alone
// must not change the lots.
bool CHostCallModel::Display(int nDepth, bool bRestart)
{
    Note(nDepth, bRestart ? "GetDisplayInfo and restart" : "GetDisplayInfo");
    // The kept record of the call's depth, so that no call writes into a record another running call is
    // writing into (a call runs at each depth at most).
    std::optional<CHostDisplayInfo> deeper;
    TaskDisplayInfo& info = nDepth < CHostKeptRecords::kDepths ? m_records.infos[nDepth] : deeper.emplace();
    MarkUnwritten(info.m_strParam);
    ITradeTask* pTask = m_pTask;
    const LotsMark mark = Mark();
    int nResult = -1;
    OnTask(pTask, [&] { nResult = pTask->GetDisplayInfo(&info); });
    ScriptServices();
    if (m_pScript != nullptr)
    {
        std::string strResult = std::to_string(nResult);
        if (nResult == 1)
        {
            const auto text = [this](const CString& str) { return m_pScript->Text(str.GetString()); };
            strResult += " " + std::to_string(info.m_nStatus) + " " + std::to_string(info.m_nSentVol) + " " +
                         text(info.m_strStatusText) + " " + text(info.m_strProgressText) + " " +
                         text(info.m_strParam);
        }
        ScriptResult(nDepth, strResult);
    }
    if (m_pTask != pTask)
        return Check("GetDisplayInfo"); // released or made again from inside it: nothing to compare
    long long nOwn = 0;
    if (OwnChange(mark, &nOwn) && nOwn != 0)
        return Fail("GetDisplayInfo changed the pending lots by " + std::to_string(nOwn));
    if (nResult != 1)
        return Check("GetDisplayInfo"); // a stamp without local time: nothing to store
    // The string as the host stores it (up to a zero byte), read where it lies: the record is this depth's
    // and no call writes into it before this one returns. The items are read before any call of the task.
    const std::string_view strStored(info.m_strParam.GetString());
    std::vector<std::string_view>& items = m_items;
    // The list has two leading items, of which the first is the number of slices sent, and then
    // two for each pending slice, the lots first. Three pending slices give 2 + 2 * 3 = 8 items,
    // and the lots of the second stand at index 4.
    if (!ModelProgressItemViews(strStored, items) || items.size() < 2)
        return Fail("a stored string without its progress list");
    const CZiridiOrderArray& orders = Peek(m_pTask)->PeekOrders();
    if (ModelReadInteger(items[0]) != ReceivedSlices() + m_nCountOffset)
        return Fail("the stored string counts " + std::string(items[0]) + " slices sent, the host received " +
                    std::to_string(ReceivedSlices()));
    if (items.size() != 2 + 2 * static_cast<size_t>(orders.GetSize()))
        return Fail("the stored string lists " + std::to_string((items.size() - 2) / 2) + " slices, " +
                    std::to_string(orders.GetSize()) + " are pending");
    for (INT_PTR i = 0; i < orders.GetSize(); ++i)
        if (ModelReadInteger(items[2 + 2 * static_cast<size_t>(i)]) != orders[i]->m_nOrderVol)
            return Fail("the stored string lists another slice than the pending one at " + std::to_string(i));
    if (!Check("GetDisplayInfo") || !bRestart)
        return m_strFailure.empty();

    // The host stores the string, ends the task and makes it again from the string; a Release inside a
    // call of the task waits for that call to return.
    const long long nPending = PendingLots();
    // Built before the release, while the task's id can still be read. The logger only views this
    // text, so it must not change until the watch is lifted; nested actions cannot change it,
    // since there is no current task for another restart to start from.
    m_strHeld.assign(Peek(m_pTask)->PeekTaskState()->m_strTaskID.GetString())
        .append(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress held");
    m_host.logger.Watch(m_strHeld);
    Release(nDepth);
    ITradeTask* pNew = nullptr;
    int bSending = -1;
    m_bStopStands = false;
    ScriptLine("C " + std::to_string(nDepth) + " MakeTaskByParam");
    ++m_nDepth;
    // The text lies in the display record, not in the task, so it is still there after the
    // release.
    const int nMade = m_pRule->MakeTaskByParam(CString(strStored.data(), static_cast<int>(strStored.size())),
                                               &m_record, &pNew, &bSending);
    --m_nDepth;
    if (m_pScript != nullptr)
        ScriptResult(nDepth,
                     std::to_string(nMade) + (pNew != nullptr ? " 1 " : " 0 ") + std::to_string(bSending));
    if (nMade != 1 || pNew == nullptr)
        return Fail("the stored string did not bring the task back");
    m_pTask = pNew;
    Entry(pNew);
    // Release counted the old task's lots as left behind, so the restored ones count as newly
    // made. With 20 made, 12 received and 8 pending, 8 are left and the total becomes 28 = 12 + 8
    // + 8.
    m_nMade += PendingLots();
    const bool bHeld = m_host.logger.nWatched > 0;
    m_host.logger.Watch({});
    // Unless the log line told of held progress, the new task must hold exactly the lots the
    // string listed.
    if (!bHeld && PendingLots() != nPending)
        return Fail("the restored task holds " + std::to_string(PendingLots()) + " lots, the string " +
                    std::to_string(nPending));
    // From here on the sent count is compared with this difference added: a restored count of 5
    // with 3 slices received gives an offset of 2.
    if (bHeld)
        m_nCountOffset = Peek(m_pTask)->PeekTaskState()->m_nSentCount - ReceivedSlices();
    return Check("restart");
}

// Runs inside a service call of the plug-in. The call is counted and scripted in any case, since
// CallReleased relies on the count; a nested action follows only by chance.
void CHostCallModel::OnService(const char* pszUnrecorded)
{
    ++m_nHostCalls;
    ScriptServices(pszUnrecorded);
    // Depth 0 means no call of the model's own is running, so there is nothing to nest in.
    if (m_nDepth == 0 || m_nDepth >= kMaxDepth || !m_strFailure.empty() || m_choices.Exhausted())
        return;
    if (!m_choices.Chance(kServicePercent))
        return;
    Act(m_nDepth);
}

// Runs while the plug-in waits in SendOrders. It notes the slices it was handed, lets up to three
// actions run in the meantime, and then checks that the batch is still the same.
void CHostCallModel::OnSend(CZiridiOrderArray* pBatch)
{
    ++m_nHostCalls;
    ScriptServices();
    for (INT_PTR i = 0; m_pScript != nullptr && i < pBatch->GetSize(); ++i)
    {
        const CZiridiOrder* p = pBatch->GetAt(i);
        char szPrice[64];
        std::snprintf(szPrice, sizeof(szPrice), "%.4f", p->m_fOrderPrice);
        m_pScript->Line(
            "B " + std::to_string(p->m_nOrderVol) + " " + szPrice + " " + std::to_string(p->m_tSendTime) +
            " " +
            m_pScript->Guid(std::string_view(p->m_strBatchID.GetString(), p->m_strBatchID.GetLength())));
    }
    // m_held works as a stack: a nested SendOrders puts its slices above this base and takes them
    // off before it returns, so this batch's slices stay in place below.
    const size_t nBase = m_held.size();
    for (INT_PTR i = 0; i < pBatch->GetSize(); ++i)
    {
        const CZiridiOrder* p = pBatch->GetAt(i);
        // The host holds a few batches of a few slices at most: a search of them costs less than a set.
        if (std::any_of(m_held.begin(), m_held.end(),
                        [p](const HeldSlice& held) { return held.pOrder == p; }))
            Fail("a slice handed out again while it is in flight");
        if (p->m_nOrderVol < 1)
            Fail("a slice of " + std::to_string(p->m_nOrderVol) + " lots handed out");
        m_held.push_back(HeldSlice{p, p->m_nOrderVol});
    }
    // The sender has recorded the batch by now, so the books balance only if the plug-in took the
    // slices off its pending list and counted them as sent before it called.
    Check("entering SendOrders");
    // Up to three calls back.
    if (m_nDepth < kMaxDepth && !m_choices.Exhausted() && m_choices.Chance(kSenderPercent))
    {
        const int nCalls = static_cast<int>(m_choices.Between(1, 3));
        for (int i = 0; i < nCalls && m_strFailure.empty(); ++i)
            Act(m_nDepth);
    }
    // The batch is whole when the calls back are done.
    const size_t nSlices = m_held.size() - nBase;
    for (size_t i = 0; i < nSlices; ++i)
    {
        const HeldSlice& held = m_held[nBase + i];
        // The order of the tests matters: the slice's volume is read only once the batch is known
        // to hold that pointer still, so a slice that was taken out is not touched.
        if (pBatch->GetSize() != static_cast<INT_PTR>(nSlices) ||
            pBatch->GetAt(static_cast<INT_PTR>(i)) != held.pOrder || held.pOrder->m_nOrderVol != held.nVol)
            Fail("the batch changed while the host held it");
    }
    // Taken off before SendOrders returns, because the slices may then be deleted, and a new one
    // at the same address would look like a slice still in flight.
    m_held.resize(nBase);
}
