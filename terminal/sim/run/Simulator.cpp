// The simulator's event loop: setup and the checks before the run, the clock, the due checks, the end of
// the run and its summary.
#include "run/Simulator.h"

#include "MarketStore.h"
#include "disk/SimFiles.h"

#include "fw/Clock.h"
#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <exception>
#include <set>

using nlohmann::json;

namespace
{
// The reason a log line of the plug-in gives: the text after its operation's name ("<task> Class::Name
// reason"); empty for a line that names only the operation or traces a value ("Name - CurrPrice: ...").
std::string SimLogReason(const std::string& strLine)
{
    const size_t nScope = strLine.find("::");
    const size_t nSpace = nScope == std::string::npos ? std::string::npos : strLine.find(' ', nScope);
    if (nSpace == std::string::npos)
        return std::string();
    const std::string strReason = strLine.substr(nSpace + 1);
    return strReason.rfind("- ", 0) == 0 ? std::string() : strReason;
}
} // namespace

CSimulator::CSimulator(const CSimOptions& options, CSimOutput& output) : m_options(options), m_output(output)
{
    m_sender.SetListener([this](const CSentBatch& batch) { OnBatch(batch); });
    m_logger.SetSink(
        [this](int, const std::string& strLine)
        {
            const std::string strText = FwCp950ToUtf8(strLine);
            if (m_pLog != nullptr)
                std::fprintf(m_pLog, "%s %s\n", m_output.Stamp(Now()).c_str(), strText.c_str());
            const std::string strReason = SimLogReason(strText);
            if (!strReason.empty())
                m_strRuleReason = strReason;
        });
}

CSimulator::~CSimulator()
{
    Teardown();
}

bool CSimulator::Fail(int nExit, const std::string& strError)
{
    if (m_strError.empty())
    {
        m_strError = strError;
        m_nExit = nExit;
    }
    return false;
}

FwTime64 CSimulator::Now() const
{
    return SimNow();
}

int CSimulator::Run()
{
    bool bOk = Setup();
    while (bOk)
    {
        if (const int nSignal = SimInterruption())
        {
            json fields = json::object();
            fields["signal"] = nSignal;
            m_output.Event(Now(), "interrupt",
                           std::string(nSignal == SIGTERM ? "SIGTERM" : "SIGINT") +
                               ": the run ends after its current step",
                           fields);
            m_nExit = kExitInterrupted;
            break;
        }
        const FwTime64 tNow = Now();
        const std::int64_t nMarket = Market(tNow);
        bool bQuit = false;
        while (bOk && m_nNext < m_events.size() && m_events[m_nNext].nAt <= nMarket)
        {
            const CSimEvent& event = m_events[m_nNext++];
            if (event.eKind == ESimEventKind::Quit)
            {
                bQuit = true;
                break;
            }
            // The events to come are fewer by one. A quote alone leaves the snapshot as it is: the next
            // batch record counts it as passed, and a resume passes again only the quotes after the last
            // record (the exchange, whose journal has them, does not match them again); a quote that
            // changes a task makes the task dirty. Any other event writes a snapshot at once.
            if (event.eKind != ESimEventKind::Quote)
            {
                m_bStoreDirty = true;
                m_bPassedCounted = false;
            }
            ++m_nPassed;
            bOk = ProcessEvent(event) && Store();
        }
        // The due checks of a second come before the terminal closes at it: --until 30 sends what is due
        // at +30.
        bOk = bOk && CheckSendOrders() && Store();
        if (!bOk)
            break;
        if (bQuit)
        {
            m_output.Event(tNow, "quit", "the terminal closes", json::object());
            break;
        }
        if (m_options.bRealTime)
        {
            m_output.Flush();
            if (m_pLog != nullptr)
                std::fflush(m_pLog);
        }
        const bool bSending = std::any_of(m_tasks.begin(), m_tasks.end(),
                                          [](const std::unique_ptr<CTask>& p) {
                                              return p->pTask != nullptr && (p->nStatus & TASK_SENDING) != 0;
                                          });
        if (m_nNext >= m_events.size() && !bSending)
            break;
        if (nMarket - Market(m_tStart) >= m_options.nMaxTime)
        {
            m_output.Warning("the run reached its time limit of " + std::to_string(m_options.nMaxTime) +
                             " s (--max-time) with slices or events still to come");
            break;
        }
        const FwTime64 tWake = NextWake(tNow);
        if (m_options.bRealTime)
            SimSleepUntil(tWake);
        else
            SimSetSimulatedTime(tWake);
    }
    // A run that got as far as the rule ends with its task list, its store and its summary, whether it
    // ran out, was quit or was interrupted. A failed one leaves the store as it was last written: what it
    // says is what the exchange may have, and a resume goes on from there.
    if (bOk && m_pRule != nullptr)
        Finish();
    Teardown();
    return m_nExit;
}

bool CSimulator::Setup()
{
    const CStore& resumed = m_options.resumed;
    if (m_options.bRealTime)
    {
        SimUseRealClock();
        m_tStart = SimNow();
    }
    else
    {
        m_tStart = m_options.tStart.value_or(0);
        SimUseSimulatedClock(m_tStart);
    }
    // A resumed run goes on with the market clock of the run it resumes: its market second 0 is that
    // run's start, or lies as far before this start as that run had come.
    m_tOrigin = m_tStart;
    if (!m_options.strResumeFile.empty())
        m_tOrigin = !m_options.bStartGiven && !m_options.bRealTime && resumed.tOrigin
                        ? *resumed.tOrigin
                        : m_tStart - resumed.nMarket;
    m_nSends = resumed.nSends;
    m_quotes = resumed.quotes;
    m_output.SetStart(m_tOrigin);
    if (!CheckInputs())
        return false;
    if (!m_options.strLogFile.empty())
    {
        m_pLog = std::fopen(m_options.strLogFile.c_str(), "w");
        if (m_pLog == nullptr)
        {
            std::string strError;
            CheckWritableFile(m_options.strLogFile, "log file", &strError);
            return Fail(kExitBadInput, "--log: " + strError);
        }
    }
    if (!OpenStore())
        return false;
    NumberQuotes();

    m_hWnd = SimCreateHostWindow();
    if (m_hWnd == nullptr)
        return Fail(kExitFailure, "cannot create the host window (" + SimLastSystemError() +
                                      "); a Windows build needs a display: see scripts/run-sim --windows");
    if (!LoadRule())
        return false;
    json header = json::object();
    header["plugin"] = m_options.strPlugin;
    header["rule"] = FwCp950ToUtf8(std::string(m_pRule->GetRuleName().GetString()));
    header["ruleId"] = FwCp950ToUtf8(std::string(m_pRule->GetRuleID().GetString()));
    header["start"] = CSimOutput::LocalText(m_tStart, "%Y-%m-%d %H:%M:%S");
    header["clockSource"] = m_options.bRealTime ? "real" : "simulated";
    m_output.Note("rule " + header["rule"].get<std::string>() + " (" + header["ruleId"].get<std::string>() +
                      ") from " + m_options.strPlugin,
                  header, "run");
    std::string strFrom = header["start"].get<std::string>();
    if (!m_options.bRealTime && !m_options.strResumeFile.empty() && resumed.tWritten &&
        *resumed.tWritten == m_tStart)
        strFrom += ", the time " + m_options.strResumeFile + " was written";
    if (Market(m_tStart) != 0)
        strFrom += ", market second +" + std::to_string(Market(m_tStart)) + " of the run it resumes";
    m_output.Note(std::string(m_options.bRealTime ? "the computer's clock" : "simulated clock") + " from " +
                  strFrom);

    // The tasks come back from their strings (a string the rule refuses ends the run before anything is
    // sent), the batch that was in flight when the last run ended reaches the exchange once, and the store
    // says so before anything else happens.
    for (const CStoredTask& stored : resumed.tasks)
    {
        auto pTask = std::make_unique<CTask>();
        pTask->nNumber = stored.nNumber;
        pTask->order = stored.order;
        pTask->nBatches = stored.nBatches;
        pTask->nJournalFrom = stored.nJournalFrom;
        // A new journal holds the slices from now on, and the batch in flight that is handed on now.
        if (m_store.NewJournal())
        {
            CStoredProgress progress;
            pTask->nJournalFrom = (progress.Load(stored.strParam) ? progress.GetSentCount() : 0) + 1;
            if (resumed.inFlight && resumed.inFlight->nTask == stored.nNumber)
                pTask->nJournalFrom -= static_cast<long long>(resumed.inFlight->slices.size());
        }
        pTask->slicingIDs = stored.slicingIDs;
        m_tasks.push_back(std::move(pTask));
        if (!PlaceOrder(m_tasks.back()->order, stored.nNumber, &stored))
            return false;
    }
    return Reconcile() && Store(true);
}

void CSimulator::NumberQuotes()
{
    // The quotes of the day in the order they are passed: those the exchange matched before (a resumed
    // run's, numbered at or below its last) keep their numbers; the others, in a resumed run also those the
    // store had still to come, are numbered on from there, so the numbers rise in the order the exchange
    // sees them.
    const long long nLast = m_store.Exchange().LastQuote();
    long long nNext = nLast;
    for (CSimEvent& event : m_events)
        if (event.eKind == ESimEventKind::Quote && !(event.nQuote > 0 && event.nQuote <= nLast))
            event.nQuote = ++nNext;
}

bool CSimulator::CheckInputs()
{
    // Events by time, those of one second in the order given: the events the resumed store still had to
    // come first. Everything the user gave is checked here, before the rule sees any of it: events lie
    // ahead of a resumed clock, task numbers name a task placed before the event, orders and quotes name
    // products of the market at their prices, the store can be written. Every order, whatever its source,
    // is checked and priced here by PrepareOrder, at the quotes the market will have at its moment.
    const std::int64_t nFrom = Market(m_tStart);
    m_events = m_options.resumed.events;
    for (const CSimEvent& event : m_options.events)
    {
        if (event.nAt < nFrom)
        {
            const std::string strWhat =
                event.eKind == ESimEventKind::Quit ? "--until " + std::to_string(event.nAt)
                : event.eKind == ESimEventKind::Restart && event.strWhere.empty()
                    ? "--restart-after " + std::to_string(event.nAt)
                : event.strWhere.empty() ? std::string("the order of the command line")
                                         : event.strWhere + " (" + EventKindName(event.eKind) + " at +" +
                                               std::to_string(event.nAt) + "s)";
            return Fail(kExitBadInput, strWhat + " lies before market second +" + std::to_string(nFrom) +
                                           ", where the resumed run goes on; market seconds count from "
                                           "the start of the run it resumes");
        }
        m_events.push_back(event);
    }
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const CSimEvent& a, const CSimEvent& b) { return a.nAt < b.nAt; });
    std::set<int> numbers;
    COrderMarket market; // the quotes by then, and every product quoted at all
    market.latest = m_quotes;
    for (const auto& [strProduct, fPrice] : m_quotes)
        market.quoted.insert(strProduct);
    for (const CSimEvent& event : m_events)
        if (event.eKind == ESimEventKind::Quote)
            market.quoted.insert(event.strProduct);
    int nLast = 0;
    for (const CStoredTask& task : m_options.resumed.tasks)
    {
        numbers.insert(task.nNumber);
        nLast = std::max(nLast, task.nNumber);
    }
    for (CSimEvent& event : m_events)
    {
        if (event.eKind == ESimEventKind::Order)
        {
            if (nLast == INT_MAX)
                return Fail(kExitBadInput, "too many orders");
            numbers.insert(++nLast);
            // The event keeps the order as priced: the store keeps it so among the events to come.
            std::vector<std::string> warnings;
            std::string strError;
            if (!PrepareOrder(&event.order, event.strWhere, market, &warnings, &strError))
                return Fail(kExitBadInput, strError);
            for (const std::string& strWarning : warnings)
                m_output.Warning(strWarning);
        }
        else if (event.eKind == ESimEventKind::Quote)
        {
            std::string strWhy;
            if (CMarketStore::Get().FindSymbol(event.strProduct) == nullptr)
                return Fail(kExitBadInput, event.strWhere + ": a quote names the unknown product '" +
                                               event.strProduct + "'");
            if (!CheckProductPrice(event.strProduct, event.fPrice, &strWhy))
                return Fail(kExitBadInput, event.strWhere + " " + strWhy);
            market.latest[event.strProduct] = event.fPrice;
        }
        else if (event.nTask != 0 && numbers.count(event.nTask) == 0)
        {
            return Fail(kExitBadInput, (event.strWhere.empty() ? "" : event.strWhere + ": ") + "the " +
                                           EventKindName(event.eKind) + " event at +" +
                                           std::to_string(event.nAt) + "s names task #" +
                                           std::to_string(event.nTask) + ", which is not placed by then");
        }
    }
    std::string strError;
    if (!m_options.strStoreFile.empty())
    {
        for (const std::string& strFile : {m_options.strStoreFile, BatchRecordsPathOf(m_options.strStoreFile),
                                           JournalPathOf(m_options.strStoreFile)})
            if (!CheckWritableFile(strFile, strFile == m_options.strStoreFile ? "store file" : "file",
                                   &strError))
                return Fail(kExitBadInput, "--store: " + strError);
    }
    return true;
}

void CSimulator::Teardown()
{
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask != nullptr)
        {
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

void CSimulator::ReleaseRule()
{
    if (m_pRule != nullptr)
        CallRule("Release", [&] { m_pRule->Release(); });
    m_pRule = nullptr;
}

bool CSimulator::ProcessEvent(const CSimEvent& event)
{
    switch (event.eKind)
    {
    case ESimEventKind::Order:
    {
        int nNumber = 1;
        for (const std::unique_ptr<CTask>& pTask : m_tasks)
            nNumber = std::max(nNumber, pTask->nNumber + 1);
        return PlaceOrder(event.order, nNumber, nullptr, event.strWhere);
    }
    case ESimEventKind::Quote:
        return SendQuote(event);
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
        task.bDirty = true;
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

bool CSimulator::EventFailed(const CSimEvent& event, const std::string& strWhat)
{
    long long nBatches = 0, nLots = 0;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        nBatches += pTask->nBatchesRun;
        nLots += pTask->nLotsSent;
    }
    const std::string strWhere =
        event.strWhere.empty() ? std::string("the ") + EventKindName(event.eKind) + " event" : event.strWhere;
    return Fail(kExitEventFailed,
                strWhere + " (" + EventKindName(event.eKind) + " at +" + std::to_string(event.nAt) + "s): " +
                    strWhat + "; the run stops there, after " + Counted(nBatches, "batch", "batches") + " (" +
                    Counted(nLots, "lot", "lots") + ") sent in it");
}

bool CSimulator::CheckSendOrders()
{
    const FwTime64 tNow = Now();
    struct tm calendar = {};
    if (!FwLocalTime(tNow, &calendar))
        return Fail(kExitFailure, "the clock has no local time");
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
        const int nBatchesBefore = task.nBatchesRun;
        m_pSendingTask = &task;
        const bool bCalled =
            CallRule("CheckSendOrder", [&] { task.pTask->CheckSendOrder(nDate, nTime, &bSent, &bFinished); });
        m_pSendingTask = nullptr;
        // A batch that could not be written ahead or handed on ends the run at once.
        if (!bCalled || !m_strError.empty())
            return false;
        if (bSent == 0 && bFinished == 0 && task.nBatchesRun == nBatchesBefore)
            continue;
        // The task's status record says what changed; its texts and string are asked for only when the
        // status changed and the timeline shows the new one (the store follows the batches on its own).
        const int nOldStatus = task.nStatus;
        const std::string strOldText = task.strStatusText;
        if (!ReadState(task))
            return false;
        if (task.nStatus != nOldStatus && !Refresh(task))
            return false;
        if (task.nBatchesRun != nBatchesBefore)
            ShowProgress(task);
        ShowStatus(task, nOldStatus, strOldText);
    }
    return true;
}

bool CSimulator::Finish()
{
    // The task list at the end (each row that changed since the timeline showed it), the totals, and what
    // the host checks of them.
    const FwTime64 tEnd = Now();
    int nLots = 0, nBatches = 0;
    std::string strStates;
    json states = json::array();
    bool bOk = true;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        if (task.pTask == nullptr)
            continue;
        if (!ShowRow(task, true))
        {
            bOk = false;
            break;
        }
        nLots += task.nLotsSent;
        nBatches += task.nBatchesRun;
        const int nTotal = task.order.nVolume / task.nLot;
        strStates += "; " + TaskName(task) + " " + task.strStatusText + " " + std::to_string(task.nSentVol) +
                     " of " + Counted(nTotal, "lot", "lots");
        json state = json::object();
        state["task"] = task.nNumber;
        state["status"] = task.nStatus;
        state["statusText"] = task.strStatusText;
        state["lotsSent"] = task.nSentVol;
        state["lotsTotal"] = nTotal;
        states.push_back(state);
        // The host's own check: no task may send more than its order, by the task's count or by the
        // batches this run received for it.
        if (task.nSentVol > nTotal || task.nLotsSent > nTotal)
            m_output.Warning(TaskName(task) + " sent more than its order of " +
                             Counted(nTotal, "lot", "lots") + ": the task counts " +
                             std::to_string(task.nSentVol) + ", this run received " +
                             std::to_string(task.nLotsSent));
    }
    bOk = bOk && Store(true);
    if (bOk)
        ShowCosts(tEnd);
    json summary = json::object();
    summary["t"] = Market(tEnd);
    summary["tasks"] = m_tasks.size();
    summary["batches"] = nBatches;
    summary["lots"] = nLots;
    summary["states"] = states;
    summary["exit"] = m_nExit;
    if (!m_options.strStoreFile.empty())
    {
        // What keeping the store cost: its writes (snapshots and batch records), their bytes and syncs, the
        // exchange's journal beside it, and the strings asked of the tasks for it.
        const CDurableCounts& store = m_store.Writer().Counts();
        const CDurableCounts& journal = m_store.Exchange().Counts();
        json cost = json::object();
        cost["snapshots"] = m_store.Writer().Snapshots();
        cost["records"] = m_store.Writer().Records();
        cost["bytes"] = store.nBytes + journal.nBytes;
        cost["syncs"] = store.nSyncs + journal.nSyncs;
        cost["paramBytes"] = m_nParamBytes;
        summary["store"] = cost;
    }
    m_output.Note("run ends at +" + std::to_string(Market(tEnd)) +
                      "s: " + Counted(static_cast<long long>(m_tasks.size()), "task", "tasks") + ", " +
                      Counted(nBatches, "batch", "batches") + ", " + Counted(nLots, "lot", "lots") +
                      " sent in this run" + strStates,
                  summary, "end");
    return bOk;
}

FwTime64 CSimulator::NextWake(FwTime64 tNow) const
{
    // A real terminal asks on a timer; the simulated clock may jump to the next moment that matters: the
    // next event or the next slice the host expects. A sending task whose next slice is overdue, or of
    // which the host expects nothing, is asked every second.
    FwTime64 tWake = tNow + 1;
    bool bPoll = false;
    std::optional<FwTime64> tEarliest;
    if (m_nNext < m_events.size())
        tEarliest = m_tOrigin + m_events[m_nNext].nAt;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask == nullptr || (pTask->nStatus & TASK_SENDING) == 0)
            continue;
        if (pTask->plan.IsEmpty() || pTask->plan.Front().tDue <= tNow)
            bPoll = true;
        else
            tEarliest = std::min(tEarliest.value_or(pTask->plan.Front().tDue), pTask->plan.Front().tDue);
    }
    if (!bPoll && tEarliest && *tEarliest > tWake)
        tWake = *tEarliest;
    return std::min(tWake, std::max(tNow + 1, m_tStart + m_options.nMaxTime));
}

CSimulator::CTask* CSimulator::FindTask(int nNumber)
{
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        if (pTask->nNumber == nNumber)
            return pTask.get();
    return nullptr;
}
