// What the host does to tasks: places an order (or re-creates a stored task), passes quotes, stops and
// starts, cancels and re-times slices, restarts the rule from the stored strings, and receives each batch
// a task hands to the order sender: numbered, written ahead in the store, handed to the exchange.
#include "run/Simulator.h"

#include "MarketStore.h"
#include "disk/SimCrashPoints.h"

#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using nlohmann::json;

namespace
{
// Indexed by a product's number of decimals, 0 to 9. DeliverQuote tests that range before it reads
// an entry.
const double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// eBS holds the character code of the side. Any value other than 'B' or 'S' gives "?", so an event
// line can still be written for it.
std::string SideWord(int eBS)
{
    return eBS == 'B' ? "買" : eBS == 'S' ? "賣" : "?";
}

// Cuts one field out of a task's parameter string. The 6 is the length of a marker such as
// "_#F01=", so pszMarker must have exactly six characters. From "_#F01=abc_#F02=x" with the
// markers for 01 and 02 it returns "abc".
std::string FieldOf(const std::string& strParam, const char* pszMarker, const char* pszNext)
{
    const size_t nStart = strParam.find(pszMarker);
    // A missing marker gives an empty string, the same answer as an empty field.
    if (nStart == std::string::npos)
        return std::string();
    // The search begins behind the first marker, so an earlier pszNext cannot end the field. If
    // pszNext does not follow, the field runs to the end of the string.
    const size_t nEnd = strParam.find(pszNext, nStart + 6);
    return strParam.substr(nStart + 6, nEnd == std::string::npos ? std::string::npos : nEnd - nStart - 6);
}

// The order as the event stream gives it: the stream's own key style and numbers as numbers, and the
// second leg's side only for an order of two products (the store keeps it for every order, as the plug-in
// is given it).
json OrderEventFields(const CSimOrder& order)
{
    // The fields are copied one by one because two of them change on the way: "price-type" becomes
    // "priceType", and "side2" is left out when strProduct2 is empty.
    const json orderFields = OrderFields(order);
    json fields = json::object();
    for (auto it = orderFields.begin(); it != orderFields.end(); ++it)
        if (it.key() != "side2" || !order.strProduct2.empty())
            fields[it.key() == "price-type" ? std::string("priceType") : it.key()] = it.value();
    return fields;
}
} // namespace

// With pStored null this places a new order through MakeTask. Otherwise it re-creates a task from
// pStored->strParam through MakeTaskByParam, as Restart does. Both ways then share the same steps:
// Refresh reads the new object's state, ShowRow shows the row, and a watching task gets the latest
// price. strWhere is used just for the error text of a refused new order.
bool CSimulator::PlaceOrder(const CSimOrder& order, int nNumber, const CStoredTask* pStored,
                            const std::string& strWhere)
{
    const FwTime64 tNow = Now();
    // On a restart the number is already in m_tasks. That CTask is used again, so its slicing ids
    // and batch counters live on while the plug-in object behind it is replaced.
    CTask* pTask = FindTask(nNumber);
    if (pTask == nullptr)
    {
        auto pNew = std::make_unique<CTask>();
        pNew->nNumber = nNumber;
        pNew->order = order;
        // The list holds pointers, so a CTask keeps its address when the vector grows, and the
        // pointer taken next stays good.
        m_tasks.push_back(std::move(pNew));
        pTask = m_tasks.back().get();
    }
    CTask& task = *pTask;
    // A text the order already has is kept. Otherwise it is built from the number: task 7 becomes
    // "SIM-0007", and a number of more than four digits simply makes the text longer.
    if (task.order.strRecordText.empty())
    {
        char szRecord[32];
        std::snprintf(szRecord, sizeof(szRecord), "SIM-%04d", nNumber);
        task.order.strRecordText = szRecord;
    }
    // The record is filled from task.order, so this has to follow the step that settles the record
    // text. MakeTask and MakeTaskByParam are both given this record.
    FillOrderRecord(task.order, &task.record);
    // The lot is at least 1 because the volume is divided by it below. An order of 5000 units with
    // a lot of 1000 is shown as 5 lots.
    task.nLot = std::max(1, m_symbolInfo.GetTradeUnit(order.eType, order.eTT, order.strProduct.c_str()));
    m_bStoreDirty = true; // the task list changes
    task.bDirty = true;

    if (pStored == nullptr)
    {
        std::string strPrice;
        // The test for ticks comes first: an order that chases the price has no fixed price to
        // show, whatever its price type is.
        if (order.bTicks)
            strPrice = "chase " + Counted(order.nTicks, "tick", "ticks") + " from the current price";
        else if (order.ePT == 0)
            strPrice = "limit " + PriceText(order.strProduct, order.fPrice);
        else // priced by the market: PrepareOrder gave it the product's current quote as its price
            strPrice = "price type " + DescribeOrder(order)["price-type"] + " at the current quote " +
                       PriceText(order.strProduct, order.fPrice);
        json fields = json::object();
        if (m_output.WantsFields())
        {
            fields = OrderEventFields(task.order);
            fields["task"] = nNumber;
            fields["lot"] = task.nLot;
            fields["lots"] = order.nVolume / task.nLot;
        }
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
        // The plug-in side works with text in code page 950, while the event stream is written in
        // UTF-8. Names and messages from that side are converted before they join a line.
        const std::string strUnit = FwCp950ToUtf8(std::string(
            m_symbolInfo.GetUnitName(order.eType, order.eTT, order.strProduct.c_str(), 0).GetString()));
        m_output.Event(tNow, "order",
                       TaskName(task) + " " + task.order.strRecordText + " account " + order.strAccount +
                           ": " + SideWord(order.eBS) + " " + order.strProduct + " " +
                           (pSymbol != nullptr ? FwCp950ToUtf8(pSymbol->strName) : "") + " " +
                           Counted(order.nVolume, "unit", "units") + " (" +
                           std::to_string(order.nVolume / task.nLot) + " " + strUnit + "), slice " +
                           Counted(order.nSlice, "unit", "units") + " every " +
                           std::to_string(order.nInterval) + " s, " + strPrice,
                       fields);
    }

    m_services.SetPriceProduct(order.strProduct);
    ITradeTask* pNewTask = nullptr;
    int nOk = 0;
    int bSending = 0;
    // The result is dropped on purpose: this empties the collected boxes, so that those taken
    // after the call belong to this call and can explain its refusal.
    SimTakeMessageBoxes();
    const bool bCalled =
        pStored == nullptr ? CallRule("MakeTask", [&] { nOk = m_pRule->MakeTask(&task.record, &pNewTask); })
                           : CallRule("MakeTaskByParam",
                                      [&] {
                                          nOk = m_pRule->MakeTaskByParam(CString(pStored->strParam.c_str()),
                                                                         &task.record, &pNewTask, &bSending);
                                      });
    const std::vector<std::string> boxes = SimTakeMessageBoxes();
    if (!bCalled)
    {
        // For a stored task the failure is put down to the input: the exit code is replaced, and
        // the task's number is put in front of the error already set. For a new order the state
        // left by CallRule stands.
        if (pStored != nullptr)
        {
            m_nExit = kExitBadInput;
            m_strError =
                "the stored string of task #" + std::to_string(nNumber) + " was refused: " + m_strError;
        }
        return false;
    }
    // A zero result and a missing task object both count as a refusal, so nothing below has to
    // deal with a null pNewTask.
    if (nOk == 0 || pNewTask == nullptr)
    {
        // The rule's own error box says why, in its language; the host adds where and what to do.
        std::string strWhy = "the rule refused it";
        if (!boxes.empty())
            strWhy += " (its message: " + FwCp950ToUtf8(boxes.front()) + ")";
        if (pStored != nullptr)
            return Fail(kExitBadInput, "stored task #" + std::to_string(nNumber) + ": " + strWhy);
        // There is no event at hand here, so one is made up to give EventFailed the time and the
        // place of the order for its message.
        CSimEvent event;
        event.eKind = ESimEventKind::Order;
        event.nAt = Market(tNow);
        event.strWhere = strWhere.empty() ? "the order of the command line" : strWhere;
        return EventFailed(event, "order #" + std::to_string(nNumber) + ": " + strWhy);
    }
    task.pTask = pNewTask;
    task.strTaskID = FwCp950ToUtf8(std::string(pNewTask->GetTaskID().GetString()));
    // A CTask that is used again still holds the plan and status of the released object. They are
    // cleared before Refresh reads the new object. The slicing ids are left alone, so slicing
    // numbers go on counting across a restart.
    task.plan.Clear();
    task.strPlanSlicing.clear();
    task.nStatus = -1;
    if (!Refresh(task))
        return false;

    // The creation time in the task's parameter string is the plug-in's reading of the clock.
    if (pStored == nullptr && !m_options.bRealTime &&
        FieldOf(task.strParam, "_#F01=", "_#F02=") != CSimOutput::LocalText(tNow, "%Y-%m-%d %H:%M:%S"))
        return Fail(kExitFailure, "the plug-in does not see the simulated clock (its creation time is '" +
                                      FieldOf(task.strParam, "_#F01=", "_#F02=") +
                                      "'); run with --real-time");

    // A task the user had stopped is stopped again before any quote or due check reaches it.
    const bool bStopAgain = pStored != nullptr && pStored->bStopped && task.nStatus != TASK_STOPPED;
    // The test needs the status that Refresh has just read: a task that comes back stopped is not
    // stopped a second time.
    if (bStopAgain)
    {
        // The second Refresh makes nStatus show the stop. Without it the task could still look
        // like a watching one below and be given a quote.
        if (!CallRule("SetStatusStartStop", [&] { task.pTask->SetStatusStartStop(0); }) || !Refresh(task))
            return false;
    }

    json fields = json::object();
    fields["task"] = nNumber;
    fields["id"] = task.strTaskID;
    fields["status"] = task.nStatus;
    fields["statusText"] = task.strStatusText;
    fields["param"] = FwCp950ToUtf8(task.strParam);
    if (pStored == nullptr)
    {
        m_output.Event(tNow, "task",
                       TaskName(task) + " created, id " + task.strTaskID + ", " + task.strStatusText, fields);
    }
    else
    {
        fields["sending"] = bSending != 0;
        fields["stopped"] = task.nStatus == TASK_STOPPED;
        fields["lot"] = task.nLot;
        fields["lots"] = task.order.nVolume / task.nLot;
        fields["lotsSent"] = task.nSentVol;
        if (m_output.WantsFields())
            fields["order"] = OrderEventFields(task.order);
        const CPlanRows plan = PlanRows(task, 0);
        // bSending is filled in by MakeTaskByParam. Once the host has stopped the task again, the
        // text speaks of the stop instead, though the "sending" field still gives the plug-in's
        // answer.
        std::string strHow = (bSending != 0 && !bStopAgain) ? " (sending)" : "";
        if (bStopAgain)
            strHow = " (stopped again, as the user left it)";
        m_output.Event(tNow, "restore",
                       TaskName(task) + " re-created from its stored string, id " + task.strTaskID + ", " +
                           task.strStatusText + strHow,
                       fields, &plan);
        if (!task.plan.IsEmpty() && task.nStatus != TASK_STOPPED)
            ShowPlan(task, 0);
    }
    if (!ShowRow(task))
        return false;

    // The host passes the product's latest quote to a task that has just subscribed to it.
    if (task.nStatus == TASK_WATCHING)
    {
        // No price means nothing is delivered now, and the task waits for a quote event. A price
        // goes through the same DeliverQuote as a real quote, so it can start a slicing at once.
        const std::optional<double> fPrice = CurrentPrice(task);
        if (fPrice)
            return DeliverQuote(task, WatchedSymbols(task).front(), *fPrice, true);
    }
    return true;
}

std::vector<std::string> CSimulator::WatchedSymbols(const CTask& task) const
{
    return WatchedProducts(task.order);
}

// Finds the price to show a task before a new quote arrives, trying sources in this order: the
// last quote passed in this run, the quote given with the order, then the order's own limit price.
// An empty result means that no price is known yet.
std::optional<double> CSimulator::CurrentPrice(const CTask& task) const
{
    // The products are tried in watching order, and the first one with a quote decides.
    for (const std::string& strSymbol : WatchedSymbols(task))
    {
        auto it = m_quotes.find(strSymbol);
        if (it != m_quotes.end())
            return it->second;
    }
    if (task.order.fQuote)
        return task.order.fQuote;
    // Without a feed the market stands at a limit order's price. A day of quotes is the feed: a product it
    // quotes has no price before its first quote, and a task placed earlier waits for that quote.
    const std::vector<std::string> watched = WatchedSymbols(task);
    // One watched product in the day's quotes is enough to hold back the limit price. Otherwise a
    // limit order at 100 would be checked at 100 before the day's first quote had come.
    if (std::any_of(watched.begin(), watched.end(),
                    [&](const std::string& strSymbol)
                    { return m_options.dayProducts.count(strSymbol) != 0; }))
        return std::nullopt;
    // The order's price stands in for the market just for a plain limit order. One that chases the
    // price by ticks takes its price from the market, so its own price cannot serve as the
    // market's.
    if (!task.order.bTicks && task.order.ePT == 0 && task.order.eType != 6)
        return task.order.fPrice;
    return std::nullopt;
}

// Takes one quote through the host: it is remembered as the product's latest price, reported,
// given to the store with its exchange, and then passed to each live task that watches the
// product. The first failure ends the round, and later tasks do not see the quote.
bool CSimulator::SendQuote(const CSimEvent& event)
{
    const std::string& strProduct = event.strProduct;
    const double fPrice = event.fPrice;
    if (CMarketStore::Get().FindSymbol(strProduct) == nullptr)
        return Fail(kExitBadInput, "a quote names the unknown product '" + strProduct + "'");
    // Set after the product is known to exist, so the map holds no unknown names. CurrentPrice
    // reads this map when a task is placed later.
    m_quotes[strProduct] = fPrice;
    // A resumed run passes again the quotes that came since its store was written: the exchange matched
    // them before the last run ended, and only the tasks see them again.
    const bool bReplay = event.nQuote <= m_store.Exchange().LastQuote();
    json fields = json::object();
    fields["product"] = strProduct;
    fields["price"] = fPrice;
    fields["number"] = event.nQuote;
    if (event.nVolume > 0)
        fields["volume"] = event.nVolume;
    // The field is written just for a repeated quote. If the exchange's last quote is 40, quote 40
    // is a replay and quote 41 is new.
    if (bReplay)
        fields["replay"] = true;
    m_output.Event(Now(), "quote",
                   strProduct + " " + PriceText(strProduct, fPrice) +
                       (event.nVolume > 0 ? ", " + Counted(event.nVolume, "lot", "lots") : std::string()) +
                       " (quote " + std::to_string(event.nQuote) +
                       (bReplay ? ", again: the exchange matched it before the last run ended" : "") + ")",
                   fields);
    CBookQuote quote;
    quote.strProduct = strProduct;
    quote.fPrice = fPrice;
    quote.nVolume = event.nVolume;
    quote.nNumber = event.nQuote;
    const FwTime64 tNow = Now();
    // The store and its exchange take the quote before the tasks do, so a slice that a task sends
    // because of this quote comes after it. bReplay is settled before this call, while LastQuote
    // still gives the earlier state.
    if (!m_store.Quote(quote, tNow, Market(tNow)))
        return StoreFailed();
    // No task may be added to m_tasks during this loop, since a growing vector would invalidate
    // its iterators.
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        const std::vector<std::string> symbols = WatchedSymbols(task);
        // pTask is null for a task whose creation was refused or whose object was released. Such
        // an entry stays in the list but must not be called.
        if (task.pTask != nullptr && std::find(symbols.begin(), symbols.end(), strProduct) != symbols.end())
            if (!DeliverQuote(task, strProduct, fPrice, false))
                return false;
    }
    return true;
}

// Packs the price into the plug-in's record and lets the task decide in CheckTask. A zero result
// means nothing changed. Otherwise a slicing was tried, and bStarted tells whether it gave slices.
// bSnapshot marks the price given to a task on subscribing, which is reported here because no
// quote event has announced it.
bool CSimulator::DeliverQuote(CTask& task, const std::string& strProduct, double fPrice, bool bSnapshot)
{
    const FwTime64 tNow = Now();
    const CMarketStore& store = CMarketStore::Get();
    const MdSymbol* pSymbol = store.FindSymbol(strProduct);
    if (pSymbol == nullptr)
        return Fail(kExitBadInput, "no quotes for the unknown product '" + strProduct + "'");
    const int nExchange = store.FindExchangeNumber(pSymbol->strExchange);
    // Rounding is needed because a decimal price is seldom exact in binary: 1.15 times 100 is
    // 114.99999999999999, which a bare cast would turn into 114. A number of decimals outside the
    // table gives -1, which the next test refuses.
    const double fRaw =
        pSymbol->nDP >= 0 && pSymbol->nDP <= 9 ? std::round(fPrice * kPowersOfTen[pSymbol->nDP]) : -1;
    // The negated form also refuses a price that is not a number, as every comparison with it is
    // false. The upper limit depends on the decimals: with 9 of them, a price above about 2.147 no
    // longer fits the 32-bit field.
    if (nExchange < SHRT_MIN || nExchange > SHRT_MAX || !(fRaw >= 0.0 && fRaw <= INT_MAX))
        return Fail(kExitBadInput, "the price " + ProductPriceText(strProduct, fPrice) + " of " + strProduct +
                                       " does not fit a quote record");

    // The host's quote record, byte-packed: exchange number, symbol code, price times 10^decimals.
    QuoteRecord quote;
    // Clearing the whole record also ends the symbol text: strncpy below fills at most all but the
    // last byte, and that byte stays zero. A longer code is cut.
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
    CString strSlicingID;
    // Cleared before the call, so a reason found afterwards comes from this check and not from an
    // earlier one.
    m_strRuleReason.clear();
    if (!CallRule("CheckTask",
                  [&] { nResult = task.pTask->CheckTask(&quote, &bHandled, &bStarted, &strSlicingID); }))
        return false;
    // The usual answer to a quote: the task did not act, so neither its state nor the store needs
    // an update.
    if (nResult == 0)
        return true;
    task.bDirty = true;
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    // The id is kept even when no slice came of it, so a failed slicing uses up a number too. A
    // later cancel or re-time by number counts along this list.
    task.slicingIDs.push_back(
        std::string(strSlicingID.GetString(), static_cast<size_t>(strSlicingID.GetLength())));
    task.strPlanSlicing = task.slicingIDs.back();
    // The size is taken before Refresh so that the new rows can be told from the old. With 3 rows
    // before and 8 after, the slicing gave 5 slices, rows 3 to 7.
    const size_t nFirst = task.plan.Size();
    if (!Refresh(task))
        return false;
    if (bStarted != 0)
    {
        long long nLots = 0;
        for (size_t i = nFirst; i < task.plan.Size(); ++i)
            nLots += task.plan[i].nLots;
        const size_t nSlices = task.plan.Size() - nFirst;
        json fields = json::object();
        fields["task"] = task.nNumber;
        fields["slicing"] = task.slicingIDs.size();
        fields["slicingId"] = task.slicingIDs.back();
        fields["price"] = fPrice;
        fields["slices"] = nSlices;
        fields["lots"] = nLots;
        fields["lot"] = task.nLot;
        const CPlanRows plan = PlanRows(task, nFirst);
        m_output.Event(tNow, "slicing",
                       TaskName(task) + " at " + PriceText(strProduct, fPrice) + ": " +
                           Counted(static_cast<long long>(nSlices), "slice", "slices") + ", " +
                           LotsText(task, nLots) + ", slicing " + std::to_string(task.slicingIDs.size()) +
                           " (id " + task.slicingIDs.back() + ")",
                       fields, &plan);
        ShowPlan(task, nFirst);
    }
    else
    {
        json fields = json::object();
        fields["task"] = task.nNumber;
        fields["slicing"] = task.slicingIDs.size();
        fields["slices"] = 0;
        // Why, in the plug-in's words from its log (the task's log line of its error order or failed
        // slicing), when it gave one.
        std::string strWhy;
        if (!m_strRuleReason.empty())
        {
            fields["why"] = m_strRuleReason;
            strWhy = " (" + m_strRuleReason + ")";
        }
        m_output.Event(tNow, "slicing",
                       TaskName(task) + " could not slice the order" + strWhy + "; no slice of it is sent",
                       fields);
    }
    ShowStatus(task, nOldStatus, strOldText);
    return true;
}

// Stops or starts one task. A request that would change nothing is reported with "ignored" set and
// counts as a success, so the run goes on.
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
    // A second stop changes nothing in the rule either (the status to come back to stays the first
    // stop's), and says so.
    if (!bStart && task.nStatus == TASK_STOPPED)
    {
        fields["ignored"] = true;
        m_output.Event(tNow, "stop", TaskName(task) + " is stopped already; nothing to stop", fields);
        return true;
    }
    if (!CallRule("SetStatusStartStop", [&] { task.pTask->SetStatusStartStop(bStart ? 1 : 0); }))
        return false;
    // An empty slicing id stands for all slices. Times that passed during the stop are replaced by
    // new ones counted from now at the order's interval.
    if (bStart)
        task.plan.Retime(std::string(), tNow, task.order.nInterval);
    // The old status is saved here because Refresh overwrites it, and ShowStatus needs both to
    // report the change.
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    if (!Refresh(task))
        return false;
    fields["ignored"] = false;
    const CPlanRows plan = PlanRows(task, 0);
    // The plan goes with a start, which has moved its times. A stop passes none.
    m_output.Event(tNow, bStart ? "start" : "stop", TaskName(task), fields, bStart ? &plan : nullptr);
    ShowStatus(task, nOldStatus, strOldText);
    if (bStart && !task.plan.IsEmpty())
        ShowPlan(task, 0);
    return true;
}

// Cancels or re-times the slices of one slicing, or of the whole task when the event names none.
// The rule does it first, then the host makes the same change in its own plan, so that the two
// agree on what is pending.
bool CSimulator::CancelOrReschedule(CTask& task, const CSimEvent& event)
{
    const FwTime64 tNow = Now();
    const bool bCancel = event.eKind == ESimEventKind::Cancel;
    // An empty id from here on means every slice. A slicing number in the event takes precedence
    // and replaces this id.
    std::string strSlicing = event.strSlicingID;
    // A slicing the task never had, by number or by id, cannot be cancelled or re-timed: the run stops,
    // since what the user meant to keep from the exchange would go on being sent.
    if (event.nSlicing > 0)
    {
        if (static_cast<size_t>(event.nSlicing) > task.slicingIDs.size())
            return EventFailed(
                event, "it names slicing " + std::to_string(event.nSlicing) + " of task " + TaskName(task) +
                           ", which has had " +
                           Counted(static_cast<long long>(task.slicingIDs.size()), "slicing", "slicings") +
                           " by then");
        // Numbers in events start at 1, the list at 0: slicing 2 is slicingIDs[1]. The test above
        // has ruled out a number past the end.
        strSlicing = task.slicingIDs[static_cast<size_t>(event.nSlicing) - 1];
    }
    else if (!strSlicing.empty() &&
             std::none_of(task.slicingIDs.begin(), task.slicingIDs.end(),
                          [&](const std::string& strID) { return SameSlicingID(strID, strSlicing); }))
        return EventFailed(
            event, "it names the slicing id " + strSlicing + ", which no slicing of task " + TaskName(task) +
                       " had (it has had " +
                       Counted(static_cast<long long>(task.slicingIDs.size()), "slicing", "slicings") + ")");
    // Restored slices carry no slicing id: a cancel or re-time by slicing passes them by.
    long long nMatching = 0, nRestored = 0;
    // Counted before the rule and the plan are changed, because a cancel removes the rows that are
    // counted here.
    for (size_t i = 0; i < task.plan.Size(); ++i)
    {
        if (task.plan[i].strSlicingID.empty())
            ++nRestored;
        else if (strSlicing.empty() || SameSlicingID(task.plan[i].strSlicingID, strSlicing))
            ++nMatching;
    }
    const size_t nBefore = task.plan.Size();
    int nResult = 0;
    if (!CallRule(bCancel ? "CancelOrder" : "RescheduleOrders",
                  [&]
                  {
                      const CString strID(strSlicing.c_str());
                      nResult =
                          bCancel ? task.pTask->CancelOrder(strID) : task.pTask->RescheduleOrders(strID);
                  }))
        return false;
    // Reached just when the call itself went through. nResult is reported in the event but does
    // not decide whether the plan is changed.
    if (bCancel)
        task.plan.Cancel(strSlicing);
    else
        task.plan.Retime(strSlicing, tNow, task.order.nInterval);
    json fields = json::object();
    fields["task"] = task.nNumber;
    if (!strSlicing.empty())
        fields["slicingId"] = strSlicing;
    fields["result"] = nResult;
    const int nOldStatus = task.nStatus;
    const std::string strOldText = task.strStatusText;
    if (!Refresh(task))
        return false;
    const std::string strWhich = strSlicing.empty() ? "every slice" : SlicingText(task, strSlicing);
    fields["pending"] = task.plan.Size();
    // The plan as it is now: the chart draws it from here on.
    const CPlanRows plan = PlanRows(task, 0);
    std::string strRestored;
    // Explains a request that found nothing: a slicing was named, no pending row carries its id,
    // and restored rows without an id exist. This can happen after a restart, since the task still
    // knows its old slicing ids.
    if (!strSlicing.empty() && nMatching == 0 && nRestored > 0)
    {
        fields["restored"] = nRestored;
        strRestored = "; the " + Counted(nRestored, "pending slice was", "pending slices were") +
                      " restored from the stored string, and restored slices carry no slicing id (name no "
                      "slicing to " +
                      (bCancel ? "cancel" : "re-time") + " every slice)";
    }
    if (bCancel)
    {
        // Both sizes are made signed before the subtraction, which would wrap around if it were
        // done unsigned. 8 rows before and 5 after give 3 cancelled slices.
        const long long nCancelled =
            static_cast<long long>(nBefore) - static_cast<long long>(task.plan.Size());
        fields["cancelled"] = nCancelled;
        m_output.Event(tNow, "cancel",
                       TaskName(task) + " " + strWhich + ": " + Counted(nCancelled, "slice", "slices") +
                           " cancelled, " + std::to_string(task.plan.Size()) + " pending" + strRestored,
                       fields, &plan);
    }
    else
    {
        m_output.Event(tNow, "reschedule",
                       TaskName(task) + " " + strWhich + " re-timed from now" +
                           (strRestored.empty() ? "" : ": none of its slices is pending" + strRestored),
                       fields, &plan);
    }
    ShowPlan(task, 0);
    ShowStatus(task, nOldStatus, strOldText);
    return true;
}

// Proves that the stored strings are enough to carry on: it saves every task, releases the
// plug-in, loads it again and re-creates the tasks through PlaceOrder. The CTask entries stay, and
// just the plug-in objects behind them change.
bool CSimulator::Restart(const char* pszWhy)
{
    const FwTime64 tNow = Now();
    // Take every task's parameter string fresh, keep them with what the host knows of each (stopped or
    // not), and let the plug-in go entirely.
    std::vector<CStoredTask> kept;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        // An entry without an object cannot be refreshed and keeps the string it last had.
        if (pTask->pTask != nullptr && !Refresh(*pTask))
            return false;
        // A separate copy is needed because PlaceOrder resets the status and replaces the string
        // in the CTask while the stored values are still in use.
        CStoredTask stored;
        stored.nNumber = pTask->nNumber;
        stored.order = pTask->order;
        stored.strParam = pTask->strParam;
        stored.bStopped = pTask->nStatus == TASK_STOPPED;
        kept.push_back(stored);
        pTask->bDirty = true;
    }
    json fields = json::object();
    fields["tasks"] = m_tasks.size();
    fields["why"] = pszWhy;
    m_output.Event(tNow, "restart",
                   std::string(pszWhy) + ": " +
                       Counted(static_cast<long long>(m_tasks.size()), "stored string", "stored strings") +
                       " kept; tasks, rule and plug-in library released",
                   fields);
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        m_output.Detail(TaskName(*pTask) + " " + FwCp950ToUtf8(pTask->strParam));
    // The strings are written before anything is released, so a failure while unloading or loading
    // comes after the save.
    if (!Store(true))
        return false;
    // The order matters: first the tasks, then the rule, then the library. Their code lives in the
    // library, so releasing an object after the unload would jump into memory that is gone.
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        if (pTask->pTask != nullptr && !CallRule("Release", [&] { pTask->pTask->Release(); }))
            return false;
        // Cleared at once, so that a task which is not created again is passed over by SendQuote
        // instead of being called through a dead pointer.
        pTask->pTask = nullptr;
    }
    ReleaseRule();
    m_library.Unload();
    if (!LoadRule())
        return false;
    m_output.Event(tNow, "rule", "a new rule object from the plug-in, unloaded and loaded again",
                   json::object());
    // An entry with an empty string has nothing to be created from and stays without an object.
    // For the others PlaceOrder finds the CTask by number, and bStopped has it stop again what was
    // stopped.
    for (const CStoredTask& stored : kept)
        if (!stored.strParam.empty() && !PlaceOrder(stored.order, stored.nNumber, &stored))
            return false;
    return true;
}

// Returns nothing, so a failure is left in m_strError for the code that started the sending.
void CSimulator::OnBatch(const CSentBatch& batch)
{
    // Inside SendOrders: the task has counted the batch and handed its slices out once. Each slice gets its
    // number in the order (the sent count before the batch and its place in it) and its id; the store is
    // written ahead, and only then does the exchange see the batch.
    CTask* pTask = m_pSendingTask;
    // After a failure further batches are dropped, so nothing more reaches the exchange in a run
    // that is already ending.
    if (!m_strError.empty())
        return;
    if (pTask == nullptr)
    {
        Fail(kExitFailure, "the order sender received a batch outside the host's due checks");
        return;
    }
    CTask& task = *pTask;
    // Brings nSentCount up to date before the slices are numbered from it. The numbers below rely
    // on a count that already includes this batch.
    if (!ReadState(task))
        return;
    const FwTime64 tNow = Now();
    CStoredBatch stored;
    stored.nTask = task.nNumber;
    stored.nSentCount = task.nSentCount;
    // The next batch and send numbers are held in the stored batch alone. The task and the host
    // take them over after the hand-over, so a failure before that leaves their counters as they
    // were.
    stored.nBatch = task.nBatches + 1;
    stored.nSend = m_nSends + 1;
    stored.nT = Market(tNow);
    long long nLots = 0;
    for (const CSentSlice& slice : batch.slices)
    {
        CStoredSlice item;
        // With a sent count of 10 that includes a batch of 3 entries, places 0, 1 and 2 give
        // numbers 8, 9 and 10. The id joins this number to the task's id.
        item.nNumber = static_cast<long long>(task.nSentCount) - batch.nEntries + slice.nPlace + 1;
        item.strID = task.strTaskID + ":" + std::to_string(item.nNumber);
        item.eBS = slice.eBS;
        item.strProduct = FwCp950ToUtf8(slice.strProdID);
        item.nLots = slice.nOrderVol;
        // Lots are turned into units with the slice's own product and type: 5 lots of 1000 are
        // 5000 units. The cast comes before the multiplication so that the product is not limited
        // to int.
        item.nUnits = static_cast<long long>(slice.nOrderVol) *
                      m_symbolInfo.GetTradeUnit(slice.eType, slice.eTT, slice.strProdID.c_str());
        item.fPrice = slice.fOrderPrice;
        // As in PlaceOrder, price type 0 is a limit price, and every other type is treated as
        // priced by the market.
        item.bMarket = slice.ePT != 0;
        // Just 'I' and 'F' are passed on as they are. Any other value, an unset one included,
        // becomes 'R'.
        item.eCond = slice.eCond == 'I' || slice.eCond == 'F' ? slice.eCond : 'R';
        item.strSlicingID = slice.strBatchID;
        item.nSendTime = Market(slice.tSendTime);
        stored.slices.push_back(std::move(item));
        nLots += slice.nOrderVol;
    }
    // Has to succeed before HandOn. If the run ends between the two, the store already knows the
    // batch, whereas the other order could leave the exchange with slices that the store has no
    // record of.
    if (!WriteAhead(task, stored))
        return;

    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["batch"] = stored.nBatch;
    fields["send"] = stored.nSend;
    fields["lots"] = nLots;
    if (m_output.WantsFields())
    {
        json slices = json::array();
        for (const CStoredSlice& slice : stored.slices)
            slices.push_back(StoredSliceFields(slice));
        fields["slices"] = slices;
    }
    m_output.Event(tNow, "send",
                   TaskName(task) + " batch " + std::to_string(stored.nBatch) + " to the exchange: " +
                       Counted(static_cast<long long>(stored.slices.size()), "slice", "slices") + ", " +
                       Counted(nLots, "lot", "lots"),
                   fields);
    for (const CStoredSlice& slice : stored.slices)
        m_output.Detail("slice " + std::to_string(slice.nNumber) + ", id " + slice.strID + ": " +
                        SideWord(slice.eBS) + " " + slice.strProduct + " " + LotsText(task, slice.nLots) +
                        " " + SlicePriceText(task, slice.strProduct, slice.fPrice) + ", " +
                        SlicingText(task, slice.strSlicingID));
    // The exchange gets the same stored batch that was written ahead, so numbers, ids and prices
    // agree on both sides.
    if (!HandOn(task.nNumber, stored))
        return;
    // At this point the batch is written and handed on, but the counters in memory and the plan do
    // not show it yet.
    SimCrashPoint("after-batch");
    task.nBatches = stored.nBatch;
    task.nBatchesRun += 1;
    task.nLotsSent += static_cast<int>(nLots);
    m_nSends = stored.nSend;
    // The sent slices leave the host's plan.
    for (const CStoredSlice& slice : stored.slices)
        task.plan.TakeSent(slice.nLots, slice.strSlicingID);
}
