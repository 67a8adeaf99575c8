/*
 * Plays the host terminal for a trading rule plug-in: it loads the library, turns orders into
 * tasks, feeds them quotes and user actions, asks them for due slices and reports what they send.
 * Run drives it all; each pass handles the due events, asks the sending tasks, saves the store
 * file and moves the clock to the next moment of interest. Refresh is the one place where a task's
 * state is read back, and it also brings the host's plan of due times into line with the task's
 * parameter string. Calls into the plug-in go through CallRule, and the first failure ends the run
 * with its message and exit code. Tasks, rule and library must be released in that order.
 */
#include "Simulator.h"

#include "MarketStore.h"

#include "fw/Clock.h"
#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>

namespace
{
using nlohmann::json;

// Indexed by a symbol's number of decimals; DeliverQuote checks for 0 to 9 before it looks here.
const double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Copies the bytes without conversion. Parameter strings are kept in this form, because they go
// back to the rule unchanged in MakeTaskByParam; only what is shown is converted to UTF-8.
std::string Bytes(const CString& str)
{
    return std::string(str.GetString(), static_cast<size_t>(str.GetLength()));
}

std::string Utf8(const CString& str)
{
    return FwCp950ToUtf8(Bytes(str));
}

// The task list shows texts of several lines; the timeline shows them on one.
std::string OneLine(std::string strText)
{
    // The search goes on from the replaced spot without stepping past it. This ends, since the
    // replacement holds no line break. Pairs go first, so that only lone line feeds are left to
    // become spaces.
    size_t n = 0;
    while ((n = strText.find("\r\n", n)) != std::string::npos)
        strText.replace(n, 2, " / ");
    std::replace(strText.begin(), strText.end(), '\n', ' ');
    return strText;
}

std::string SideWord(int eBS)
{
    return eBS == 'B' ? "買" : eBS == 'S' ? "賣" : "?";
}

// Compares batch ids without regard to the case of their letters, so an id typed by the user
// matches the one the rule gave.
bool SameBatch(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // The cast matters: tolower is undefined for
                                                  // negative values, which a plain char above 127 may
                                                  // have.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// The progress list of a parameter string as the host reads it: the pending slices' lots and prices.
std::vector<std::pair<int, double>> PendingOf(const std::string& strParam)
{
    // Only an item followed by a comma is collected, so the list has to end with one. The first
    // two items are not slices and are skipped; the rest are read in pairs. For example
    // "_#F03=a,b,3,1050,2,1051," gives (3, 1050) and (2, 1051), while without the last comma the
    // second pair would be dropped.
    std::vector<std::pair<int, double>> pending;
    const size_t nList = strParam.find("_#F03=");
    if (nList == std::string::npos)
        return pending;
    std::vector<std::string> items;
    size_t nFrom = nList + 6;
    for (size_t nComma; (nComma = strParam.find(',', nFrom)) != std::string::npos; nFrom = nComma + 1)
        items.push_back(strParam.substr(nFrom, nComma - nFrom));
    for (size_t i = 2; i + 1 < items.size(); i += 2)
        pending.emplace_back(std::atoi(items[i].c_str()), std::atof(items[i + 1].c_str()));
    return pending;
}

// Gives the text between two markers, or up to the end when the second is absent. The start marker
// must be six characters long, as the 6 below is its length: "_#F01=abc_#F02=x" gives "abc". A
// missing start marker gives an empty text.
std::string FieldOf(const std::string& strParam, const char* pszMarker, const char* pszNext)
{
    const size_t nStart = strParam.find(pszMarker);
    if (nStart == std::string::npos)
        return std::string();
    const size_t nEnd = strParam.find(pszNext, nStart + 6);
    return strParam.substr(nStart + 6, nEnd == std::string::npos ? std::string::npos : nEnd - nStart - 6);
}

std::string ShortID(const std::string& strID)
{
    return strID.size() > 8 ? strID.substr(0, 8) : strID;
}
} // namespace

// Both callbacks capture this object, so it has to stay at its address for as long as the sender
// and the logger can call them.
CSimulator::CSimulator(const CSimOptions& options, CSimOutput& output) : m_options(options), m_output(output)
{
    m_sender.SetListener([this](const CSentBatch& batch) { OnBatch(batch); });
    m_logger.SetSink(
        [this](int nLevel, const std::string& strLine)
        {
            // Lines are dropped while no log file is open, that is before Setup opens it, after
            // Teardown closes it, and in a run without one.
            if (m_pLog != nullptr)
                std::fprintf(m_pLog, "%s %s\n", m_output.Stamp(Now()).c_str(),
                             FwCp950ToUtf8(strLine).c_str());
        });
}

CSimulator::~CSimulator()
{
    Teardown();
}

// Keeps only the first failure, so a later one, such as a Release that fails during Teardown,
// cannot hide the cause. It returns false in every case, which lets callers write "return
// Fail(...)".
bool CSimulator::Fail(int nExit, const std::string& strError)
{
    if (m_strError.empty())
    {
        m_strError = strError;
        m_nExit = nExit;
    }
    return false;
}

// Stops exceptions of the plug-in here and turns them into a recorded failure. The callable
// returns nothing; results come out through variables it captures by reference, and they should be
// used only when this gives true.
template <class F> bool CSimulator::CallRule(const char* pszWhat, F call)
{
    try
    {
        call();
        return true;
    }
    catch (const std::exception& e)
    {
        return Fail(kExitFailure, std::string("the rule failed in ") + pszWhat + ": " + e.what());
    }
    catch (...)
    {
        return Fail(kExitFailure, std::string("the rule failed in ") + pszWhat + " with an unknown error");
    }
}

FwTime64 CSimulator::Now() const
{
    return SimNow();
}

// Runs the whole simulation once and gives the exit code. Each way out passes through Teardown, so
// the plug-in is let go before the caller sees the result.
int CSimulator::Run()
{
    if (!Setup())
    {
        Teardown();
        return m_nExit;
    }
    size_t nNext = 0;
    bool bQuit = false;
    for (;;)
    {
        const FwTime64 tNow = Now();
        const std::int64_t nMarket = tNow - m_tStart;
        // Takes all events that are due, including late ones: with the real clock a pass can begin
        // after an event's second. They are handled before the tasks are asked, so a stop at +60
        // comes ahead of a slice due at +60.
        while (nNext < m_events.size() && m_events[nNext].nAt <= nMarket)
        {
            const CSimEvent& event = m_events[nNext++];
            if (event.eKind == ESimEventKind::Quit)
            {
                m_output.Event(tNow, "quit", "the terminal closes", json::object());
                bQuit = true;
                // Leaves only the inner loop; bQuit ends the outer one below. Tasks are not asked
                // again after a quit, so a slice due in that same second stays unsent.
                break;
            }
            if (!ProcessEvent(event))
            {
                Teardown();
                return m_nExit;
            }
        }
        if (bQuit)
            break;
        if (!CheckSendOrders() || !Store())
        {
            Teardown();
            return m_nExit;
        }
        // TASK_SENDING is tested as a bit, since a status may carry others beside it. With no
        // events left, a task that only watches or is stopped gets no further quote or start, so
        // it does not keep the run going.
        const bool bSending = std::any_of(m_tasks.begin(), m_tasks.end(),
                                          [](const std::unique_ptr<CTask>& p) {
                                              return p->pTask != nullptr && (p->nStatus & TASK_SENDING) != 0;
                                          });
        if (nNext >= m_events.size() && !bSending)
            break;
        // Tested after the pass has done its work, and NextWake does not jump beyond the limit, so
        // slices due exactly at the limit are still sent.
        if (nMarket >= m_options.nMaxTime)
        {
            m_output.Note("the run reached its time limit of " + std::to_string(m_options.nMaxTime) + " s");
            break;
        }
        const FwTime64 tWake = NextWake(tNow, nNext);
        if (m_options.bRealTime)
            SimSleepUntil(tWake);
        else
            SimSetSimulatedTime(tWake);
    }

    // The task list at the end, the totals, and what the host checks of them.
    const FwTime64 tEnd = Now();
    int nLots = 0, nBatches = 0;
    std::string strStates;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        if (task.pTask == nullptr)
            continue;
        // Reads each task once more, so that the final row and the counts below hold its latest
        // state.
        if (!Refresh(task, false))
        {
            Teardown();
            return m_nExit;
        }
        ShowRow(task);
        // nLotsSent adds up the batches this run received from the sender, whereas nSentVol is
        // what the task itself reports; the check below holds both against the order.
        nLots += task.nLotsSent;
        nBatches += task.nBatches;
        const int nLot =
            m_symbolInfo.GetTradeUnit(task.order.eType, task.order.eTT, task.order.strProduct.c_str());
        // Whole lots only: with a trade unit of 1000, a volume of 10000 is 10 lots and so is
        // 10500.
        const int nTotal = task.order.nVolume / nLot;
        strStates += "; " + TaskName(task) + " " + task.strStatusText + " " + std::to_string(task.nSentVol) +
                     " of " + std::to_string(nTotal) + " lots";
        // The host's own check: no task may send more than its order, by the task's count or by the
        // batches this run received for it.
        if (task.nSentVol > nTotal || task.nLotsSent > nTotal)
        {
            json warning = json::object();
            warning["task"] = task.nNumber;
            warning["lotsSent"] = task.nSentVol;
            warning["lotsReceived"] = task.nLotsSent;
            warning["lotsTotal"] = nTotal;
            m_output.Note("warning: " + TaskName(task) + " sent more than its order of " +
                              std::to_string(nTotal) + " lots: the task counts " +
                              std::to_string(task.nSentVol) + ", this run received " +
                              std::to_string(task.nLotsSent),
                          warning);
        }
    }
    // A quit leaves the loop before that pass has stored anything, so this call saves the strings
    // just refreshed.
    if (!Store())
    {
        Teardown();
        return m_nExit;
    }
    json summary = json::object();
    summary["t"] = tEnd - m_tStart;
    summary["tasks"] = m_tasks.size();
    summary["batches"] = nBatches;
    summary["lots"] = nLots;
    m_output.Note("run ends at +" + std::to_string(tEnd - m_tStart) + "s: " + std::to_string(m_tasks.size()) +
                      (m_tasks.size() == 1 ? " task, " : " tasks, ") + std::to_string(nBatches) +
                      (nBatches == 1 ? " batch, " : " batches, ") + std::to_string(nLots) +
                      " lots sent in this run" + strStates,
                  summary);
    // Must come before the exit code is read, because a Release that fails in here can still set
    // it.
    Teardown();
    return m_nExit;
}

// Prepares the run in an order that matters: clock, log file, stored tasks, check of the events,
// host window, rule, and then the tasks re-created from their strings. On failure it leaves things
// as they are, and Run calls Teardown to close what was opened.
bool CSimulator::Setup()
{
    if (m_options.bRealTime)
    {
        // The clock is set before the rule is loaded, because the tasks take their creation time
        // from it and the plan's due times count from it.
        SimUseRealClock();
        m_tStart = SimNow();
    }
    else
    {
        m_tStart = m_options.tStart.value_or(0);
        SimUseSimulatedClock(m_tStart);
    }
    m_output.SetStart(m_tStart);
    if (!m_options.strLogFile.empty())
    {
        m_pLog = std::fopen(m_options.strLogFile.c_str(), "w");
        if (m_pLog == nullptr)
            return Fail(kExitBadInput, "cannot write log file " + m_options.strLogFile);
    }

    std::vector<CStoredTask> stored;
    if (!m_options.strResumeFile.empty())
    {
        std::string strError;
        if (!LoadStore(m_options.strResumeFile, &stored, &strError))
            return Fail(kExitBadInput, strError);
    }

    // Events by time, those of one second in the order given; task numbers must name a task placed
    // before the event.
    m_events = m_options.events;
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const CSimEvent& a, const CSimEvent& b) { return a.nAt < b.nAt; });
    // Works out beforehand the numbers that ProcessEvent will give out, so a wrong task number is
    // refused before the rule is loaded. With stored tasks #2 and #5 the first order event becomes
    // #6; a stop of #6 sorted ahead of that order fails. The two ways of numbering must stay the
    // same.
    std::set<int> numbers;
    int nLast = 0;
    for (const CStoredTask& task : stored)
    {
        numbers.insert(task.nNumber);
        nLast = std::max(nLast, task.nNumber);
    }
    // A task number of 0 means every task and needs no check.
    for (const CSimEvent& event : m_events)
    {
        if (event.eKind == ESimEventKind::Order)
        {
            // The next increment would overflow an int.
            if (nLast == INT_MAX)
                return Fail(kExitBadInput, "too many orders");
            numbers.insert(++nLast);
        }
        else if (event.nTask != 0 && numbers.count(event.nTask) == 0)
        {
            return Fail(kExitBadInput, std::string("the ") + EventKindName(event.eKind) + " event at +" +
                                           std::to_string(event.nAt) + "s names task #" +
                                           std::to_string(event.nTask) + ", which is not placed by then");
        }
    }

    // Comes before LoadRule, which hands the window to the plug-in's factory.
    m_hWnd = SimCreateHostWindow();
    if (m_hWnd == nullptr)
        return Fail(kExitFailure, "cannot create the host window");
    if (!LoadRule())
        return false;
    json header = json::object();
    header["plugin"] = m_options.strPlugin;
    header["rule"] = Utf8(m_pRule->GetRuleName());
    header["ruleId"] = Utf8(m_pRule->GetRuleID());
    header["start"] = CSimOutput::LocalText(m_tStart, "%Y-%m-%d %H:%M:%S");
    header["clock"] = m_options.bRealTime ? "real" : "simulated";
    m_output.Note("rule " + header["rule"].get<std::string>() + " (" + header["ruleId"].get<std::string>() +
                      ") from " + m_options.strPlugin,
                  header);
    m_output.Note(std::string(m_options.bRealTime ? "the computer's clock" : "simulated clock") + " from " +
                  header["start"].get<std::string>());

    // The task is put in the list with its number and order first; PlaceOrder then finds it by
    // number and fills it instead of adding another.
    for (CStoredTask& storedTask : stored)
    {
        auto pTask = std::make_unique<CTask>();
        pTask->nNumber = storedTask.nNumber;
        pTask->order = storedTask.order;
        m_tasks.push_back(std::move(pTask));
        if (!PlaceOrder(m_tasks.back()->order, storedTask.nNumber, &storedTask.strParam))
            return false;
    }
    return true;
}

// Lets go in reverse order of creation: tasks, rule, library, window. The code behind both Release
// calls lives in the library, so unloading it earlier would leave them calling into code that is
// gone. The log file is closed last, so that lines logged during the releases still reach it. Run
// and the destructor both call this, so each pointer is cleared once it is used.
void CSimulator::Teardown()
{
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask != nullptr)
        {
            // The result is ignored on purpose: one task that fails to release must not keep the
            // others, the rule and the library from being let go. The failure is still recorded if
            // it is the first.
            CallRule("Release", [&] { pTask->pTask->Release(); });
            pTask->pTask = nullptr;
        }
    }
    ReleaseRule();
    m_library.Unload();
    SimDestroyHostWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_pLog != nullptr)
        std::fclose(m_pLog);
    m_pLog = nullptr;
}

bool CSimulator::LoadRule()
{
    // The library is loaded only when no factory is at hand: at the start, and again after Restart
    // has unloaded it.
    if (m_library.GetFactory() == nullptr)
    {
        std::string strError;
        if (!m_library.Load(m_options.strPlugin, &strError))
            return Fail(kExitFailure, "cannot load the plug-in: " + strError);
    }
    ITradeRule* pRule = nullptr;
    if (!CallRule("GetTradeRule", [&] { pRule = m_library.GetFactory()(m_hWnd, &m_ruleHost, 0, m_hWnd); }))
        return false;
    if (pRule == nullptr)
        return Fail(kExitFailure, "the plug-in's GetTradeRule gave no rule");
    m_pRule = pRule;
    return true;
}

// The pointer is cleared even if Release fails, so the rule is not released a second time.
void CSimulator::ReleaseRule()
{
    if (m_pRule != nullptr)
        CallRule("Release", [&] { m_pRule->Release(); });
    m_pRule = nullptr;
}

// Carries out one event. Orders, quotes and restarts concern the whole host and return from the
// switch; the other kinds go on to the loop, which applies them to the named task, or to every
// live task when the number is 0. Quit is dealt with in Run before it gets here.
bool CSimulator::ProcessEvent(const CSimEvent& event)
{
    switch (event.eKind)
    {
    case ESimEventKind::Order:
    {
        // One above the highest number in use, not the length of the list, so that gaps left in a
        // resumed store are not filled: #2 and #5 are followed by #6, and an empty list starts
        // with #1.
        int nNumber = 1;
        for (const std::unique_ptr<CTask>& pTask : m_tasks)
            nNumber = std::max(nNumber, pTask->nNumber + 1);
        return PlaceOrder(event.order, nNumber, nullptr);
    }
    case ESimEventKind::Quote:
        return SendQuote(event.strProduct, event.fPrice);
    case ESimEventKind::Restart:
        return Restart("the terminal restarts");
    case ESimEventKind::Quit:
        return true;
    default:
        break;
    }
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        if ((event.nTask != 0 && task.nNumber != event.nTask) || task.pTask == nullptr)
            continue;
        bool bOk = true;
        if (event.eKind == ESimEventKind::Stop || event.eKind == ESimEventKind::Start)
            bOk = StopStart(task, event.eKind == ESimEventKind::Start);
        else
            bOk = CancelOrReschedule(task, event);
        if (!bOk)
            return false;
    }
    return true;
}

// Gives the rule an order and takes over the task it returns. Without a stored string the order is
// new and goes through MakeTask; with one, the task is re-created through MakeTaskByParam, on
// resuming from a store file and after a restart. Either way the task's entry in the list is
// reused if its number is already there.
bool CSimulator::PlaceOrder(const CSimOrder& order, int nNumber, const std::string* pStoredParam)
{
    const FwTime64 tNow = Now();
    std::string strError;
    // Checked before a new entry is added, so a bad order leaves no half-made task in the list.
    if (!CheckOrder(order, &strError))
        return Fail(kExitBadInput, "order #" + std::to_string(nNumber) + ": " + strError);

    CTask* pTask = FindTask(nNumber);
    if (pTask == nullptr)
    {
        auto pNew = std::make_unique<CTask>();
        pNew->nNumber = nNumber;
        pNew->order = order;
        m_tasks.push_back(std::move(pNew));
        pTask = m_tasks.back().get();
    }
    CTask& task = *pTask;
    // A reference given by the user, or one kept from an earlier placing, stays; otherwise task 7
    // gets "SIM-0007". It is written into the task's own copy of the order, which is why the
    // record is filled from task.order and not from the argument.
    if (task.order.strRecordText.empty())
    {
        char szRecord[32];
        std::snprintf(szRecord, sizeof(szRecord), "SIM-%04d", nNumber);
        task.order.strRecordText = szRecord;
    }
    FillOrderRecord(task.order, &task.record);

    const int nLot = m_symbolInfo.GetTradeUnit(order.eType, order.eTT, order.strProduct.c_str());
    const std::string strUnit =
        Utf8(m_symbolInfo.GetUnitName(order.eType, order.eTT, order.strProduct.c_str(), 0));
    // A re-created task was announced when it was first placed, so only a new order is shown here.
    if (pStoredParam == nullptr)
    {
        // Ticks take precedence over the price type: with bTicks set, fPrice and ePT do not appear
        // in the text.
        std::string strPrice;
        if (order.bTicks)
            strPrice = "chase " + std::to_string(order.nTicks) + " ticks from the current price";
        else if (order.ePT == 0)
            strPrice = "limit " + PriceText(order.strProduct, order.fPrice);
        else
            strPrice = "price type " + DescribeOrder(order)["price-type"];
        json fields = json::object();
        for (const auto& [strName, strValue] : DescribeOrder(task.order))
            fields[strName] = strValue;
        fields["task"] = nNumber;
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
        m_output.Event(tNow, "order",
                       TaskName(task) + " " + task.order.strRecordText + " account " + order.strAccount +
                           ": " + SideWord(order.eBS) + " " + order.strProduct + " " +
                           (pSymbol != nullptr ? FwCp950ToUtf8(pSymbol->strName) : "") + " " +
                           std::to_string(order.nVolume) + " units (" +
                           std::to_string(nLot > 0 ? order.nVolume / nLot : 0) + " " + strUnit + "), slice " +
                           std::to_string(order.nSlice) + " units every " + std::to_string(order.nInterval) +
                           " s, " + strPrice,
                       fields);
    }

    // Set again just before the rule is called, because PriceText above changes the product that
    // the services format prices for, and so does each use of it for another task.
    m_services.SetPriceProduct(order.strProduct);
    ITradeTask* pNewTask = nullptr;
    int nOk = 0;
    int bSending = 0;
    // The result is thrown away to clear older message boxes; those taken after the call are then
    // the rule's answer to this order.
    SimTakeMessageBoxes();
    const bool bCalled = pStoredParam == nullptr
                             ? CallRule("MakeTask", [&] { nOk = m_pRule->MakeTask(&task.record, &pNewTask); })
                             : CallRule("MakeTaskByParam",
                                        [&] {
                                            nOk =
                                                m_pRule->MakeTaskByParam(CString(pStoredParam->c_str()),
                                                                         &task.record, &pNewTask, &bSending);
                                        });
    const std::vector<std::string> boxes = SimTakeMessageBoxes();
    if (!bCalled)
    {
        // The text is written directly, since Fail would keep the first message. It adds the
        // task's number to the reason, and the exit code becomes bad input because the stored
        // string came from the user.
        if (pStoredParam != nullptr)
        {
            m_nExit = kExitBadInput;
            m_strError =
                "the stored string of task #" + std::to_string(nNumber) + " was refused: " + m_strError;
        }
        return false;
    }
    // The rule can also refuse without an exception. The first message box it raised is then the
    // reason; it arrives in code page 950.
    if (nOk == 0 || pNewTask == nullptr)
    {
        std::string strWhy = "the rule refused it";
        if (!boxes.empty())
            strWhy = FwCp950ToUtf8(boxes.front());
        return Fail(kExitBadInput, (pStoredParam != nullptr ? "stored task #" : "order #") +
                                       std::to_string(nNumber) + ": " + strWhy);
    }
    task.pTask = pNewTask;
    task.strTaskID = Utf8(pNewTask->GetTaskID());
    // Emptied so that Refresh builds the plan anew from the progress list, with due times from
    // now. With no plan batch set, re-created slices carry an empty batch id until the next
    // slicing.
    task.plan.clear();
    task.strPlanBatch.clear();
    // No status event here, as the "task" or "restore" event below already gives the status.
    if (!Refresh(task, false))
        return false;

    // The creation time in the task's parameter string is the plug-in's reading of the clock.
    if (pStoredParam == nullptr && !m_options.bRealTime &&
        FieldOf(task.strParam, "_#F01=", "_#F02=") != CSimOutput::LocalText(tNow, "%Y-%m-%d %H:%M:%S"))
        return Fail(kExitFailure, "the plug-in does not see the simulated clock (its creation time is '" +
                                      FieldOf(task.strParam, "_#F01=", "_#F02=") +
                                      "'); run with --real-time");

    json fields = json::object();
    fields["task"] = nNumber;
    fields["id"] = task.strTaskID;
    fields["status"] = task.nStatus;
    fields["statusText"] = task.strStatusText;
    fields["param"] = FwCp950ToUtf8(task.strParam);
    if (pStoredParam == nullptr)
    {
        m_output.Event(tNow, "task",
                       TaskName(task) + " created, id " + task.strTaskID + ", " + task.strStatusText, fields);
    }
    else
    {
        fields["sending"] = bSending;
        m_output.Event(tNow, "restore",
                       TaskName(task) + " re-created from its stored string, id " + task.strTaskID + ", " +
                           task.strStatusText + (bSending != 0 ? " (sending)" : ""),
                       fields);
        if (!task.plan.empty())
            ShowPlan(task, 0);
    }
    ShowRow(task);

    // The host passes the product's latest quote to a task that has just subscribed to it.
    if (task.nStatus == TASK_WATCHING)
    {
        // Only a watching task gets the quote; one re-created while sending or stopped goes on
        // with the slices it has. If no price is known, the task waits for a quote event.
        const std::optional<double> fPrice = CurrentPrice(task);
        if (fPrice)
            return DeliverQuote(task, WatchedSymbols(task).front(), *fPrice, true);
    }
    return true;
}

// Lists the symbols whose quotes go to a task: for kind 6 only the second product, for kind 3
// both, for the others the order's own. It is never empty, so callers may take its first entry.
std::vector<std::string> CSimulator::WatchedSymbols(const CTask& task) const
{
    if (task.order.eType == 6)
        return {task.order.strProduct2}; // the trigger symbol the host's services give
    if (task.order.eType == 3)
        return {task.order.strProduct, task.order.strProduct2};
    return {task.order.strProduct};
}

// Finds the price to hand to a new watcher, in order of preference: the last quote event of a
// watched symbol, the order's own first quote, then the limit price. A limit order at 1050 without
// any quote thus gets 1050. The limit price is not used for kind 6, which watches another product
// than the one it orders, nor for orders priced in ticks or by another price type.
std::optional<double> CSimulator::CurrentPrice(const CTask& task) const
{
    for (const std::string& strSymbol : WatchedSymbols(task))
    {
        auto it = m_quotes.find(strSymbol);
        if (it != m_quotes.end())
            return it->second;
    }
    if (task.order.fQuote)
        return task.order.fQuote;
    if (!task.order.bTicks && task.order.ePT == 0 && task.order.eType != 6)
        return task.order.fPrice;
    return std::nullopt;
}

bool CSimulator::SendQuote(const std::string& strProduct, double fPrice)
{
    if (CMarketStore::Get().FindSymbol(strProduct) == nullptr)
        return Fail(kExitBadInput, "a quote names the unknown product '" + strProduct + "'");
    // Kept even if no task watches the product yet, so that an order placed later can start from
    // it.
    m_quotes[strProduct] = fPrice;
    json fields = json::object();
    fields["product"] = strProduct;
    fields["price"] = fPrice;
    m_output.Event(Now(), "quote", strProduct + " " + PriceText(strProduct, fPrice), fields);
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        const std::vector<std::string> symbols = WatchedSymbols(task);
        if (task.pTask != nullptr && std::find(symbols.begin(), symbols.end(), strProduct) != symbols.end())
            if (!DeliverQuote(task, strProduct, fPrice, false))
                return false;
    }
    return true;
}

// Packs a price into the host's quote record, passes it to one task and reports the slicing if the
// rule reacts. True means the run can go on, also when the rule did nothing; false means a failure
// has been recorded.
bool CSimulator::DeliverQuote(CTask& task, const std::string& strProduct, double fPrice, bool bSnapshot)
{
    const FwTime64 tNow = Now();
    const CMarketStore& store = CMarketStore::Get();
    const MdSymbol* pSymbol = store.FindSymbol(strProduct);
    if (pSymbol == nullptr)
        return Fail(kExitBadInput, "no quotes for the unknown product '" + strProduct + "'");
    const int nExchange = store.FindExchangeNumber(pSymbol->strExchange);
    // Rounding is needed because a price in binary may fall just short: 4.35 with two decimals
    // must give 435, but the bare product lies slightly below and the cast would cut it to 434.
    // Decimals outside 0 to 9 give -1, which the range check refuses.
    const double fRaw =
        pSymbol->nDP >= 0 && pSymbol->nDP <= 9 ? std::round(fPrice * kPowersOfTen[pSymbol->nDP]) : -1;
    // Written as a negated range so that a price that is not a number fails too, since each
    // comparison with it is false. The limits are those of the 16-bit and 32-bit fields filled
    // below.
    if (nExchange < SHRT_MIN || nExchange > SHRT_MAX || !(fRaw >= 0.0 && fRaw <= INT_MAX))
        return Fail(kExitBadInput, "the price " + PriceText(strProduct, fPrice) + " of " + strProduct +
                                       " does not fit a quote record");

    // The host's quote record, byte-packed: exchange number, symbol code, price times 10^decimals.
    QuoteRecord quote;
    // Clearing the record first also ends the symbol code with a zero: strncpy may fill all but
    // the last byte, and a longer code is cut there.
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = static_cast<std::int16_t>(nExchange);
    std::strncpy(quote.m_szSymbol, pSymbol->strCode.c_str(), sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = static_cast<std::int32_t>(fRaw);
    if (bSnapshot)
    {
        json fields = json::object();
        fields["product"] = strProduct;
        fields["price"] = fPrice;
        fields["task"] = task.nNumber;
        fields["snapshot"] = true;
        m_output.Event(tNow, "quote",
                       strProduct + " " + PriceText(strProduct, fPrice) + " to " + TaskName(task) +
                           " (the latest quote, on subscribing)",
                       fields);
    }

    int bHandled = 0, bStarted = 0, nResult = 0;
    CString strBatchID;
    if (!CallRule("CheckTask",
                  [&] { nResult = task.pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID); }))
        return false;
    // Zero means the rule did not act on this quote, so there is nothing to read back or show.
    if (nResult == 0)
        return true;
    // Taken before Refresh overwrites them, so that the status change can be shown last, below the
    // slicing and its plan.
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    // Each slicing adds an entry, also one that failed, and a later event's slicing number counts
    // these entries from 1. strPlanBatch has to be set before Refresh, because the plan slices
    // created there are marked with it.
    task.batchIDs.push_back(Bytes(strBatchID));
    task.strPlanBatch = Bytes(strBatchID);
    // Slices from this index on are the new ones; those before it were pending already and are
    // left out of the counts.
    const size_t nFirst = task.plan.size();
    if (!Refresh(task, false))
        return false;
    if (bStarted != 0)
    {
        int nLots = 0;
        json plan = json::array();
        for (size_t i = nFirst; i < task.plan.size(); ++i)
            nLots += task.plan[i].nLots;
        json fields = json::object();
        fields["task"] = task.nNumber;
        fields["slicing"] = task.batchIDs.size();
        fields["batchId"] = task.batchIDs.back();
        fields["slices"] = task.plan.size() - nFirst;
        fields["lots"] = nLots;
        for (size_t i = nFirst; i < task.plan.size(); ++i)
        {
            json slice = json::object();
            slice["lots"] = task.plan[i].nLots;
            slice["price"] = task.plan[i].fPrice;
            // Due times leave as seconds from the start, like the "t" of each event, so 90 means
            // +90s.
            slice["due"] = task.plan[i].tDue - m_tStart;
            plan.push_back(slice);
        }
        fields["plan"] = plan;
        m_output.Event(tNow, "slicing",
                       TaskName(task) + " at " + PriceText(strProduct, fPrice) + ": " +
                           std::to_string(task.plan.size() - nFirst) +
                           (task.plan.size() - nFirst == 1 ? " slice, " : " slices, ") +
                           LotsText(task.order.strProduct, nLots) + ", batch " +
                           std::to_string(task.batchIDs.size()) + " (" + task.batchIDs.back() + ")",
                       fields);
        ShowPlan(task, nFirst);
    }
    else
    {
        json fields = json::object();
        fields["task"] = task.nNumber;
        m_output.Event(tNow, "slicing",
                       TaskName(task) + " could not slice the order; its slices were cancelled", fields);
    }
    ShowStatus(task, nOldStatus, strOldText);
    return true;
}

// Stops or restarts one task at the user's wish; the status event comes from Refresh, which is why
// it is told to show changes here.
bool CSimulator::StopStart(CTask& task, bool bStart)
{
    const FwTime64 tNow = Now();
    json fields = json::object();
    fields["task"] = task.nNumber;
    // A start restores the status saved by the last change; only a stop saves the one to come back to, so
    // the host starts only what it stopped.
    if (bStart && task.nStatus != TASK_STOPPED)
    {
        fields["ignored"] = true;
        m_output.Event(tNow, "start", TaskName(task) + " is not stopped; nothing to start", fields);
        return true;
    }
    m_output.Event(tNow, bStart ? "start" : "stop", TaskName(task), fields);
    if (!CallRule("SetStatusStartStop", [&] { task.pTask->SetStatusStartStop(bStart ? 1 : 0); }))
        return false;
    // Moves the host's expected due times to start from now, one interval apart, before Refresh
    // matches the plan to the pending list. The empty id stands for every batch.
    if (bStart)
        Retime(task, std::string());
    if (!Refresh(task, true))
        return false;
    if (bStart && !task.plan.empty())
        ShowPlan(task, 0);
    return true;
}

// Applies a cancel or a reschedule to one batch of a task, or to all its slices when no batch is
// named. The host's plan is changed in the same way as the rule's list, by batch id, before
// Refresh compares the two.
bool CSimulator::CancelOrReschedule(CTask& task, const CSimEvent& event)
{
    const FwTime64 tNow = Now();
    const bool bCancel = event.eKind == ESimEventKind::Cancel;
    std::string strBatch = event.strBatchID;
    if (event.nBatchNumber > 0)
    {
        // The number, which takes precedence over an id, counts the task's slicings from 1: 2
        // stands for batchIDs[1]. One beyond those that have happened ends the run as bad input.
        if (static_cast<size_t>(event.nBatchNumber) > task.batchIDs.size())
            return Fail(kExitBadInput, std::string("the ") + EventKindName(event.eKind) + " event at +" +
                                           std::to_string(event.nAt) + "s names slicing " +
                                           std::to_string(event.nBatchNumber) + " of task " + TaskName(task) +
                                           ", which has had " + std::to_string(task.batchIDs.size()));
        strBatch = task.batchIDs[static_cast<size_t>(event.nBatchNumber) - 1];
    }
    // The number cancelled is worked out from the pending lists before and after, not from the
    // rule's result: 4 before and 1 after are 3 cancelled.
    const int nBefore = task.nPendingInList;
    int nResult = 0;
    if (!CallRule(bCancel ? "CancelOrder" : "RescheduleOrders",
                  [&]
                  {
                      const CString strID(strBatch.c_str());
                      nResult =
                          bCancel ? task.pTask->CancelOrder(strID) : task.pTask->RescheduleOrders(strID);
                  }))
        return false;
    if (bCancel)
    {
        // Has to happen before Refresh. SyncPlan drops surplus slices from the front without
        // regard to their batch, so after cancelling the later of two batches the remaining slices
        // would be left with that batch's due times.
        task.plan.erase(std::remove_if(task.plan.begin(), task.plan.end(),
                                       [&](const CPlanSlice& slice)
                                       { return strBatch.empty() || SameBatch(slice.strBatchID, strBatch); }),
                        task.plan.end());
    }
    else
    {
        Retime(task, strBatch);
    }
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["batchId"] = strBatch;
    fields["result"] = nResult;
    // Still the state of the last Refresh, although the rule has already acted, so it serves as
    // the old status.
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    if (!Refresh(task, false))
        return false;
    const std::string strWhich = strBatch.empty() ? "every slice" : "batch " + ShortID(strBatch);
    if (bCancel)
    {
        fields["cancelled"] = nBefore - task.nPendingInList;
        m_output.Event(tNow, "cancel",
                       TaskName(task) + " " + strWhich + ": " +
                           std::to_string(nBefore - task.nPendingInList) + " slices cancelled, " +
                           std::to_string(task.nPendingInList) + " pending",
                       fields);
    }
    else
    {
        m_output.Event(tNow, "reschedule", TaskName(task) + " " + strWhich + " re-timed from now", fields);
        ShowPlan(task, 0);
    }
    ShowStatus(task, nOldStatus, strOldText);
    return true;
}

// Acts out the terminal closing and opening again: the parameter strings are all that is carried
// over from the plug-in's side, while tasks, rule and library are released and made anew. This
// shows whether a task can go on from its string alone. The host keeps its own task numbers,
// orders and totals.
bool CSimulator::Restart(const char* pszWhy)
{
    const FwTime64 tNow = Now();
    // Take every task's parameter string fresh, keep them, and let the plug-in go entirely.
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        if (pTask->pTask != nullptr && !Refresh(*pTask, false))
            return false;
    json fields = json::object();
    fields["tasks"] = m_tasks.size();
    fields["why"] = pszWhy;
    m_output.Event(tNow, "restart",
                   std::string(pszWhy) + ": " + std::to_string(m_tasks.size()) +
                       (m_tasks.size() == 1 ? " stored string kept" : " stored strings kept") +
                       "; tasks, rule and plug-in library released",
                   fields);
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        m_output.Detail(TaskName(*pTask) + " " + FwCp950ToUtf8(pTask->strParam));
    // Saved while the tasks still exist, so the store file holds the same strings the tasks are
    // re-created from.
    if (!Store())
        return false;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask != nullptr && !CallRule("Release", [&] { pTask->pTask->Release(); }))
            return false;
        pTask->pTask = nullptr;
    }
    // Rule and library go only after every task is released, for the same reason as in Teardown.
    ReleaseRule();
    m_library.Unload();
    if (!LoadRule())
        return false;
    m_output.Event(tNow, "rule", "a new rule object from a fresh load of the plug-in", json::object());
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        // Without a parameter string there is nothing to re-create the task from.
        if (pTask->strParam.empty())
            continue;
        // A copy, because Refresh inside PlaceOrder overwrites the task's own string.
        const std::string strParam = pTask->strParam;
        if (!PlaceOrder(pTask->order, pTask->nNumber, &strParam))
            return false;
    }
    return true;
}

// Asks each sending task whether slices are due at this moment. What a task sends arrives through
// OnBatch during the call itself; state, progress and status are read and shown only after the
// call has returned.
bool CSimulator::CheckSendOrders()
{
    const FwTime64 tNow = Now();
    struct tm calendar = {};
    if (!FwLocalTime(tNow, &calendar))
        return Fail(kExitFailure, "the clock has no local time");
    // Date and time go to the rule as plain decimal numbers: 09:01:30 becomes 90130, and a date is
    // year, month and day in eight digits. tm_year counts from 1900 and tm_mon from 0, hence the
    // additions.
    const int nDate = (calendar.tm_year + 1900) * 10000 + (calendar.tm_mon + 1) * 100 + calendar.tm_mday;
    const int nTime = calendar.tm_hour * 10000 + calendar.tm_min * 100 + calendar.tm_sec;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        // Only a sending task is asked: one that watches or is stopped has nothing due, and the rule marks
        // a task whose list is empty as completed when asked.
        if (task.pTask == nullptr || (task.nStatus & TASK_SENDING) == 0)
            continue;
        int bSent = 0, bFinished = 0;
        const int nBatchesBefore = task.nBatches;
        // Tells OnBatch whose batch it receives, since the batch does not name the task. It is
        // cleared right after the call, also when the call failed, so that no later batch is
        // credited to this task.
        m_pSendingTask = &task;
        const bool bCalled =
            CallRule("CheckSendOrder", [&] { task.pTask->CheckSendOrder(nDate, nTime, &bSent, &bFinished); });
        m_pSendingTask = nullptr;
        if (!bCalled)
            return false;
        // Skips the refresh when nothing happened. The batch count is compared as well, so a batch
        // that reached OnBatch is reported even if the rule leaves bSent at zero.
        if (bSent == 0 && bFinished == 0 && task.nBatches == nBatchesBefore)
            continue;
        const int nOldStatus = task.nStatus;
        const std::string strOldText = task.strStatusText;
        if (!Refresh(task, false))
            return false;
        if (task.nBatches != nBatchesBefore)
            ShowProgress(task);
        ShowStatus(task, nOldStatus, strOldText);
    }
    return true;
}

// Receives a batch from the sender while the rule is still inside CheckSendOrder. It shows the
// batch and counts it, but leaves reading the task back to CheckSendOrders, once the rule has
// finished. A batch that comes outside such a call is shown under "#?" and counted for no task.
void CSimulator::OnBatch(const CSentBatch& batch)
{
    const FwTime64 tNow = Now();
    CTask* pTask = m_pSendingTask;
    int nLots = 0;
    json slices = json::array();
    for (const CSentSlice& slice : batch.slices)
    {
        nLots += slice.nOrderVol;
        json item = json::object();
        item["side"] = std::string(1, static_cast<char>(slice.eBS));
        item["product"] = slice.strProdID;
        item["lots"] = slice.nOrderVol;
        // Widened before the multiplication, so that many lots times the trade unit cannot
        // overflow an int.
        item["units"] = static_cast<long long>(slice.nOrderVol) *
                        m_symbolInfo.GetTradeUnit(slice.eType, slice.eTT, slice.strProdID.c_str());
        item["price"] = slice.fOrderPrice;
        item["batchId"] = slice.strBatchID;
        item["sendTime"] = slice.tSendTime - m_tStart;
        slices.push_back(item);
    }
    json fields = json::object();
    fields["task"] = pTask != nullptr ? pTask->nNumber : 0;
    fields["batch"] = batch.nNumber;
    fields["lots"] = nLots;
    fields["slices"] = slices;
    const std::string strTask = pTask != nullptr ? TaskName(*pTask) : "#?";
    m_output.Event(tNow, "send",
                   strTask + " batch " + std::to_string(batch.nNumber) +
                       " to the exchange: " + std::to_string(batch.slices.size()) +
                       (batch.slices.size() == 1 ? " slice, " : " slices, ") + std::to_string(nLots) +
                       (nLots == 1 ? " lot" : " lots"),
                   fields);
    for (const CSentSlice& slice : batch.slices)
        m_output.Detail(SideWord(slice.eBS) + " " + slice.strProdID + " " +
                        LotsText(slice.strProdID, slice.nOrderVol) + " at " +
                        PriceText(slice.strProdID, slice.fOrderPrice) + ", batch id " +
                        (slice.strBatchID.empty() ? "none (a restored slice)" : slice.strBatchID));
    if (pTask == nullptr)
        return;
    pTask->nBatches += 1;
    pTask->nSlicesSent += static_cast<int>(batch.slices.size());
    pTask->nLotsSent += nLots;
    // The sent slices leave the host's plan: each takes the first planned slice of its batch and lots.
    for (const CSentSlice& slice : batch.slices)
    {
        // Slices are removed by what was sent and not simply from the front, so the due times of
        // the others stay right. One planned slice goes for each one sent: two equal slices in a
        // batch remove two.
        auto it = std::find_if(pTask->plan.begin(), pTask->plan.end(),
                               [&](const CPlanSlice& planned) {
                                   return planned.nLots == slice.nOrderVol &&
                                          SameBatch(planned.strBatchID, slice.strBatchID);
                               });
        // If no planned slice has both the batch and the lots, the first with the same lots is
        // taken. If there is none either, the plan stays as it is and the next SyncPlan shortens
        // it.
        if (it == pTask->plan.end())
            it = std::find_if(pTask->plan.begin(), pTask->plan.end(),
                              [&](const CPlanSlice& planned) { return planned.nLots == slice.nOrderVol; });
        if (it != pTask->plan.end())
            pTask->plan.erase(it);
    }
}

// Reads a task's display data into the host's copy: status, parameter string, sent lots, row text
// and plan. False only when the call fails; if the rule gives no data, the earlier values stay and
// the result is still true. Callers that report a status change themselves save the old one first
// and pass false.
bool CSimulator::Refresh(CTask& task, bool bShowStatus)
{
    TaskDisplayInfo info;
    int nOk = 0;
    // Another product may still be set from an earlier price text, and the rule's texts would then
    // be formatted for that one.
    m_services.SetPriceProduct(task.order.strProduct);
    if (!CallRule("GetDisplayInfo", [&] { nOk = task.pTask->GetDisplayInfo(&info); }))
        return false;
    if (nOk == 0)
        return true;
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    task.nStatus = info.m_nStatus;
    task.strStatusText = Utf8(info.m_strStatusText);
    task.strParam = Bytes(info.m_strParam);
    task.nSentVol = info.m_nSentVol;
    task.strRow = TaskName(task) + " | " + task.strStatusText + " | " + OneLine(Utf8(info.m_strProductText)) +
                  " | " + OneLine(Utf8(info.m_strOrderText)) + " | " + Utf8(info.m_strSpreadText) + " | " +
                  Utf8(info.m_strProgressText) + " | sent " + std::to_string(info.m_nSentVol) + " lots";
    // The pending slices are taken from the parameter string, the same text a restart or a store
    // file would use.
    const std::vector<std::pair<int, double>> pending = PendingOf(task.strParam);
    task.nPendingInList = static_cast<int>(pending.size());
    SyncPlan(task, pending);
    if (bShowStatus)
        ShowStatus(task, nOldStatus, strOldText);
    return true;
}

// Shows a change of status once. An unchanged status gives no line, nor does an old status of -1.
void CSimulator::ShowStatus(CTask& task, int nOldStatus, const std::string& strOldText)
{
    if (nOldStatus == -1 || nOldStatus == task.nStatus)
        return;
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["status"] = task.nStatus;
    fields["statusText"] = task.strStatusText;
    fields["previous"] = nOldStatus;
    m_output.Event(Now(), "status", TaskName(task) + " " + strOldText + " -> " + task.strStatusText, fields);
}

void CSimulator::SyncPlan(CTask& task, const std::vector<std::pair<int, double>>& pending)
{
    // The progress list is the truth of what is pending; the host's plan adds the due times. New slices
    // (a slicing, a restore) are due from now, one interval apart; slices the host did not see go are
    // dropped from the front.
    while (task.plan.size() > pending.size())
        task.plan.erase(task.plan.begin());
    const FwTime64 tNow = Now();
    std::int64_t nOffset = 0;
    // The first slice added is due now, whatever is already in the plan: with an interval of 30
    // and an empty plan, three pending slices become due at now, +30 and +60.
    while (task.plan.size() < pending.size())
    {
        CPlanSlice slice;
        slice.tDue = tNow + nOffset * static_cast<std::int64_t>(task.order.nInterval);
        slice.strBatchID = task.strPlanBatch;
        task.plan.push_back(slice);
        ++nOffset;
    }
    // Both lists have the same length by now and are matched by position. Lots and prices are
    // overwritten, while due time and batch id are the host's own and stay.
    for (size_t i = 0; i < pending.size(); ++i)
    {
        task.plan[i].nLots = pending[i].first;
        task.plan[i].fPrice = pending[i].second;
    }
}

// Sets the slices of a batch, or all of them for an empty id, due from now, one interval apart.
// Slices of other batches keep their time and use up no interval: with A, B, A in the plan and an
// interval of 30, re-timing A gives now and +30 to the two A slices.
void CSimulator::Retime(CTask& task, const std::string& strBatchID)
{
    FwTime64 tDue = Now();
    for (CPlanSlice& slice : task.plan)
    {
        if (!strBatchID.empty() && !SameBatch(slice.strBatchID, strBatchID))
            continue;
        slice.tDue = tDue;
        tDue += task.order.nInterval;
    }
}

void CSimulator::ShowRow(CTask& task)
{
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["row"] = task.strRow;
    m_output.Event(Now(), "row", task.strRow, fields);
}

// Lists the plan from index nFirst on, numbered over the whole plan: from index 2 the first line
// reads "slice 3".
void CSimulator::ShowPlan(CTask& task, size_t nFirst)
{
    for (size_t i = nFirst; i < task.plan.size(); ++i)
    {
        const CPlanSlice& slice = task.plan[i];
        m_output.Detail(
            "slice " + std::to_string(i + 1) + ": " + LotsText(task.order.strProduct, slice.nLots) + " at " +
            PriceText(task.order.strProduct, slice.fPrice) + ", due " + m_output.Stamp(slice.tDue));
    }
}

// Relies on a Refresh just before, since the sent lots are the task's own count, while the batches
// are those the host received.
void CSimulator::ShowProgress(CTask& task)
{
    const int nLot =
        m_symbolInfo.GetTradeUnit(task.order.eType, task.order.eTT, task.order.strProduct.c_str());
    const int nTotal = task.order.nVolume / nLot;
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["lotsSent"] = task.nSentVol;
    fields["lotsTotal"] = nTotal;
    fields["batches"] = task.nBatches;
    fields["pending"] = task.plan.size();
    std::string strNext = "nothing pending";
    if (!task.plan.empty())
    {
        // The first slice of the plan is taken as the next one due, as it is in NextWake.
        fields["nextDue"] = task.plan.front().tDue - m_tStart;
        strNext =
            std::to_string(task.plan.size()) + " pending, next due " + m_output.Stamp(task.plan.front().tDue);
    }
    m_output.Event(Now(), "progress",
                   TaskName(task) + " " + std::to_string(task.nSentVol) + " of " + std::to_string(nTotal) +
                       " lots sent in " + std::to_string(task.nBatches) +
                       (task.nBatches == 1 ? " batch; " : " batches; ") + strNext,
                   fields);
}

// Saves number, order and parameter string of each task that has one. It is called on every pass,
// so it returns early without a store file or without a change.
bool CSimulator::Store()
{
    if (m_options.strStoreFile.empty())
        return true;
    std::vector<CStoredTask> stored;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->strParam.empty())
            continue;
        CStoredTask task;
        task.nNumber = pTask->nNumber;
        task.order = pTask->order;
        task.strParam = pTask->strParam;
        stored.push_back(std::move(task));
    }
    // Written when a stored string changed, as a terminal saves its task list.
    std::string strSignature;
    // Built from task numbers and parameter strings only, so a change elsewhere in an order does
    // not by itself cause a write.
    for (const CStoredTask& task : stored)
        strSignature += std::to_string(task.nNumber) + "\n" + task.strParam + "\n";
    if (strSignature == m_strStoredSignature)
        return true;
    std::string strError;
    if (!SaveStore(m_options.strStoreFile, stored, &strError))
        return Fail(kExitFailure, strError);
    // Remembered only after the file is written, so it stands for what was really saved.
    m_strStoredSignature = strSignature;
    return true;
}

// Chooses when the next pass takes place. With the time at 100, the next event at 160 and a slice
// due at 130, it gives 130; if some sending task has an overdue slice or an empty plan, it gives
// 101.
FwTime64 CSimulator::NextWake(FwTime64 tNow, size_t nNextEvent) const
{
    // A real terminal asks on a timer; the simulated clock may jump to the next moment that matters: the
    // next event or the next slice the host expects. A sending task whose next slice is overdue, or of
    // which the host expects nothing, is asked every second.
    FwTime64 tWake = tNow + 1;
    bool bPoll = false;
    std::optional<FwTime64> tEarliest;
    // Run has already handled the events up to now, so this one lies in the future.
    if (nNextEvent < m_events.size())
        tEarliest = m_tStart + m_events[nNextEvent].nAt;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask == nullptr || (pTask->nStatus & TASK_SENDING) == 0)
            continue;
        if (pTask->plan.empty() || pTask->plan.front().tDue <= tNow)
            bPoll = true;
        else
            tEarliest = std::min(tEarliest.value_or(pTask->plan.front().tDue), pTask->plan.front().tDue);
    }
    // One task that needs asking every second holds back the jump for all of them.
    if (!bPoll && tEarliest && *tEarliest > tWake)
        tWake = *tEarliest;
    // Cuts the jump off at the time limit, so that the run ends there and not at a later event.
    // The inner maximum keeps the result at least a second ahead, as the loop would not move on if
    // the clock stood still.
    return std::min(tWake, std::max(tNow + 1, m_tStart + m_options.nMaxTime));
}

std::string CSimulator::LotsText(const std::string& strProduct, int nLots)
{
    const long long nUnits =
        static_cast<long long>(nLots) * m_symbolInfo.GetTradeUnit(0, 0, strProduct.c_str());
    return std::to_string(nLots) + " " + Utf8(m_symbolInfo.GetUnitName(0, 0, strProduct.c_str(), 0)) + " (" +
           std::to_string(nUnits) + " units)";
}

// Formats a price for the given product and leaves that product set in the services. Code that
// calls the rule afterwards must set the task's product again, as Refresh and PlaceOrder do.
std::string CSimulator::PriceText(const std::string& strProduct, double fPrice)
{
    m_services.SetPriceProduct(strProduct);
    return Bytes(m_services.FormatPrice(fPrice));
}

// Gives null if no task has the number. The pointer stays valid when the list grows, because the
// list holds pointers to the tasks and not the tasks themselves.
CSimulator::CTask* CSimulator::FindTask(int nNumber)
{
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        if (pTask->nNumber == nNumber)
            return pTask.get();
    return nullptr;
}
