// The host's store and the exchange: opened at the start (a resume's store checked against the journal),
// and the batch that was in flight when the last run ended handed to the exchange once.
#include "store/SimStore.h"

#include "disk/SimCrashPoints.h"
#include "disk/SimDisk.h"
#include "disk/SimFiles.h"
#include "order/SimOrder.h"
#include "store/StoreClaim.h"
#include "store/StoredProgress.h"

#include <algorithm>
#include <set>

using nlohmann::json;

namespace
{
// Reads like "slice 4, id X:4"; HandOn's errors and rejects and Reconcile's detail lines share
// this wording.
std::string SliceName(const CStoredSlice& slice)
{
    return "slice " + std::to_string(slice.nNumber) + ", id " + slice.strID;
}

// The sent count a stored string carries (0 for one without a progress list).
int SentCountOf(const std::string& strParam)
{
    // A string that does not load counts as nothing sent, so CheckJournal then refuses a journal
    // that holds even slice 1 of that task, since 1 > 0.
    CStoredProgress progress;
    return progress.Load(strParam) ? progress.GetSentCount() : 0;
}
} // namespace

// Returns false so that a caller can write return Fail(...). bRefusal is true where a resume's
// files are turned down (a missing, unreadable or disagreeing journal) and false where a disk or
// exchange operation failed.
bool CSimStore::Fail(bool bRefusal, const std::string& strError)
{
    m_bRefusal = bRefusal;
    m_strError = strError;
    return false;
}

// Opens in a fixed order: the missing-journal refusal, the removal of a replaced store, the
// reading and checking of the resumed journal, then the run's own journal, then the store writer.
// The notes come last, so they are shown only once the opening has succeeded.
bool CSimStore::Open(const CStoreOpening& opening)
{
    const std::string& strStore = opening.strStoreFile;
    const std::string& strResume = opening.strResumeFile;
    const CStore none;
    // Without a resumed store this refers to the empty one above, so the code below needs no null
    // checks. That object must live as long as the reference.
    const CStore& resumed = opening.pResumed != nullptr ? *opening.pResumed : none;
    // The journal a resume reads: the one beside the resumed store. A store of its own goes on with it
    // (a copy, when the store is kept in another file), else the exchange keeps its account in memory.
    // Everything is checked before a file is made or changed.
    const std::string strJournal = strResume.empty() ? std::string() : JournalPathOf(strResume);
    const bool bJournalThere = !strJournal.empty() && SimDisk().KindOf(strJournal) != ISimDisk::kNone;
    // Only a batch in flight makes a missing journal fatal. With no accepted ids to look up,
    // Reconcile would find every slice of that batch missing and hand all of them on, which is
    // what --assume-not-sent agrees to.
    if (!strResume.empty() && !bJournalThere && resumed.inFlight && !opening.bAssumeNotSent)
        return Fail(true,
                    "--resume: " + strResume + " has a batch in flight (task #" +
                        std::to_string(resumed.inFlight->nTask) + ", " +
                        Counted(static_cast<long long>(resumed.inFlight->slices.size()), "slice", "slices") +
                        ") but its exchange journal " + strJournal +
                        " is missing, so whether the exchange has them is unknown; give --assume-not-sent "
                        "to hand them on anyway (a slice the exchange had is then sent twice)");
    std::string strError;
    // A finished store that a new one replaces goes first (main checked it is finished, under its lock).
    if (opening.bReplaceStore && !RemoveStoreFiles(strStore, opening.bSync, &strError))
        return Fail(false, strError);
    // The journal has to be loaded into the exchange first, because CheckJournal puts its
    // questions to m_exchange and not to the file.
    if (bJournalThere)
    {
        if (!m_exchange.ReadJournal(strJournal, &strError))
            return Fail(true, strError);
        if (!CheckJournal(resumed, strJournal))
            return false;
    }
    if (!strStore.empty())
    {
        // A journal of its own: the resumed one when the store is the same file, else a copy of it (the
        // exchange's account goes on), else a new one.
        const std::string strOwn = JournalPathOf(strStore);
        CDurableCounts counts;
        std::string strText;
        // The copy must be in place before WriteJournal, which is told below that the journal is
        // not new. Resuming store A into store B copies A's journal beside B and goes on from
        // there, while A's own journal is only read.
        if (bJournalThere && strOwn != strJournal &&
            (!ReadWholeFile(strJournal, "exchange journal", &strText, &strError) ||
             !ReplaceFileWhole(strOwn, strText, opening.bSync, "exchange journal", nullptr, &counts,
                               &strError)))
            return Fail(false, strError);
        if (!m_exchange.WriteJournal(strOwn, !bJournalThere, opening.bSync, &strError))
            return Fail(false, strError);
        // The generation goes on only when the run continues in the file it resumed from; a store
        // kept elsewhere starts from 0.
        if (!m_writer.Open(strStore, opening.bSync, strResume == strStore ? resumed.nGeneration : 0,
                           &strError))
            return Fail(false, strError);
    }
    // Set only for a resume that found no journal. A fresh run starts a journal too but leaves
    // this false, as there is no earlier account to miss.
    m_bNewJournal = !strResume.empty() && !bJournalThere;
    if (strResume.empty())
        return true;
    if (m_exchange.DroppedCutLine())
        m_output.Note(strJournal + " ended in a line cut short by the end of the last run; the exchange "
                                   "never acknowledged it and dropped it");
    if (resumed.bCutRecord)
        m_output.Note(BatchRecordsPathOf(strResume) +
                      " ended in a batch record cut short by the end of the last run; that batch never "
                      "reached the exchange, and its slices are pending again");
    if (m_bNewJournal && !resumed.inFlight)
        m_output.Note(strJournal +
                      " is missing; no batch was in flight, so the exchange has every slice the "
                      "store counts as sent, and a new journal begins with the slices from now on");
    // Reached only with bAssumeNotSent, since the check at the top has already refused this
    // combination without it.
    if (m_bNewJournal && resumed.inFlight)
        m_output.Warning("--assume-not-sent: the batch in flight in " + strResume +
                         " is handed on although no journal says whether the exchange has it");
    return true;
}

// Compares in both directions: first each stored task against the journal's lines for it, then
// each identity in the journal against the stored tasks. The first disagreement ends the check.
// Example: a task has sent 10 slices, 3 of them in flight, so 1 to 7 must be in the journal, 8 to
// 10 may be, and 11 may not.
bool CSimStore::CheckJournal(const CStore& resumed, const std::string& strJournal)
{
    // What the journal holds must be what the store handed out: no slice of a task the store does not
    // hold, none numbered above its task's sent count; every slice of the batches before the one in flight,
    // which the exchange acknowledged, must be there; and a task's lines must be one run of numbers (the
    // exchange takes a batch's slices in order, so a line missing before one it holds was lost).
    auto refuse = [&](const std::string& strWhy)
    { return Fail(true, "--resume: " + strJournal + " disagrees with its store: " + strWhy); };
    // Gathered while going through the tasks, for the reverse check after the loop.
    std::set<std::string> identities;
    for (const CStoredTask& task : resumed.tasks)
    {
        const std::string strIdentity = StoredIdentity(task.strParam);
        const std::string strTask = "task #" + std::to_string(task.nNumber);
        identities.insert(strIdentity);
        const long long nSent = SentCountOf(task.strParam);
        const long long nHighest = m_exchange.HighestAccepted(strIdentity);
        if (nHighest > nSent)
            return refuse("it holds slice " + strIdentity + ":" + std::to_string(nHighest) +
                          ", which the store never handed out (" + strTask + " has sent " +
                          std::to_string(nSent) + ")");
        // Only the task that owns the batch in flight has slices whose fate is open; for the
        // others the whole sent count must be in the journal.
        const long long nInFlight = resumed.inFlight && resumed.inFlight->nTask == task.nNumber
                                        ? static_cast<long long>(resumed.inFlight->slices.size())
                                        : 0;
        // The stored count already includes the batch in flight, because the store is written
        // ahead of the hand-over: 10 sent with 3 in flight leaves 7 acknowledged.
        const long long nAcknowledged = nSent - nInFlight;
        // The upper end covers both rules at once. With 7 acknowledged and 9 the highest held, 1
        // to 9 must have no gap; with 7 the highest, nothing of the batch arrived and 1 to 7 is
        // enough. The lower end is nJournalFrom, since a journal begun on a later resume does not
        // hold the earlier slices. A result of 0 means that no number is missing.
        const long long nMissing =
            m_exchange.FirstMissing(strIdentity, task.nJournalFrom, std::max(nAcknowledged, nHighest));
        if (nMissing == 0)
            continue;
        if (nMissing <= nAcknowledged)
        {
            // The size of the range less what the journal holds of it. From 1 to 7 with 5 accepted
            // gives 7 - 1 + 1 - 5 = 2, shown as the first missing slice "and 1 more".
            const long long nLacking =
                nAcknowledged - task.nJournalFrom + 1 -
                m_exchange.CountAccepted(strIdentity, task.nJournalFrom, nAcknowledged);
            return refuse(
                "it lacks slice " + std::to_string(nMissing) + " of " + strTask + " (" + strIdentity + ":" +
                std::to_string(nMissing) + ")" +
                (nLacking > 1 ? " and " + std::to_string(nLacking - 1) + " more" : std::string()) +
                " of the slices numbered " + std::to_string(task.nJournalFrom) + " to " +
                std::to_string(nAcknowledged) +
                ", which the exchange acknowledged before (a journal cut short or of another store)");
        }
        // Here the gap lies above the acknowledged slices, so the range reached up to nHighest and
        // the gap is below it. With 7 acknowledged, holding 9 but not 8 ends here, while holding 8
        // but not 9 passes as a batch cut off partway.
        return refuse("its lines for " + strTask + " skip slice " + std::to_string(nMissing) + " (" +
                      strIdentity + ":" + std::to_string(nMissing) + ") but hold slice " +
                      std::to_string(nHighest) + " of the batch in flight (a line lost from the journal)");
    }
    for (const std::string& strIdentity : m_exchange.TaskIDs())
        if (identities.count(strIdentity) == 0)
            return refuse("it holds slices of " + strIdentity + ", a task the store does not hold");
    if (m_exchange.HasOtherIDs())
        return refuse("it holds slice ids that are no task identity and number");
    return true;
}

// Needs the journal already loaded by Open, since HasAccepted decides each slice. For a batch of
// slices 8, 9 and 10 with 8 in the journal, only 9 and 10 go to HandOn, under the same batch and
// send numbers.
bool CSimStore::Reconcile(const CStoredBatch& batch, FwTime64 tNow, std::int64_t nMarket)
{
    // Each slice of the batch reaches the exchange once: handed on now when the journal lacks it.
    CStoredBatch missing = batch;
    missing.slices.clear();
    // Made as arrays from the start, so a list that stays empty is written as [] and not as null.
    json handedOn = json::array(), accepted = json::array();
    for (const CStoredSlice& slice : batch.slices)
    {
        if (m_exchange.HasAccepted(slice.strID))
            accepted.push_back(slice.strID);
        else
        {
            missing.slices.push_back(slice);
            handedOn.push_back(slice.strID);
        }
    }
    json fields = json::object();
    fields["task"] = batch.nTask;
    fields["batch"] = batch.nBatch;
    fields["send"] = batch.nSend;
    fields["handedOn"] = handedOn;
    fields["accepted"] = accepted;
    m_output.Event(tNow, "reconcile",
                   "#" + std::to_string(batch.nTask) + " batch " + std::to_string(batch.nBatch) + " (send " +
                       std::to_string(batch.nSend) + ") was in flight when the last run ended: " +
                       Counted(static_cast<long long>(handedOn.size()), "slice", "slices") +
                       " handed to the exchange now, " + std::to_string(accepted.size()) + " accepted before",
                   fields);
    // This asks the exchange again, so it must run before HandOn. Afterwards the exchange would
    // hold the slices just handed on, and their lines would say they had been there before.
    for (const CStoredSlice& slice : batch.slices)
        m_output.Detail(SliceName(slice) + (m_exchange.HasAccepted(slice.strID)
                                                ? ": the exchange has it; not handed on again"
                                                : ": handed on now"));
    // When the journal has the whole batch there is nothing to send, and this succeeds without
    // calling HandOn.
    return missing.slices.empty() || HandOn(batch.nTask, missing, tNow, nMarket);
}

// Passes the slices on in batch order and commits once after the last. CheckJournal relies on that
// order: a run that ends partway leaves the first slices of the batch in the journal and no gap.
// True is returned only after the commit.
bool CSimStore::HandOn(int nTask, const CStoredBatch& batch, FwTime64 tNow, std::int64_t nMarket)
{
    const std::string strTask = "#" + std::to_string(nTask);
    const std::string strClock = CSimOutput::LocalText(tNow, "%Y-%m-%d %H:%M:%S");
    std::string strError;
    for (const CStoredSlice& slice : batch.slices)
    {
        CExchangeSlice sent;
        sent.strID = slice.strID;
        sent.nTask = nTask;
        sent.nNumber = slice.nNumber;
        sent.strSide = SideName(slice.eBS);
        sent.strProduct = slice.strProduct;
        sent.nLots = slice.nLots;
        sent.fPrice = slice.fPrice;
        sent.bMarket = slice.bMarket;
        sent.eCond = slice.eCond;
        bool bAccepted = false;
        CBookArrival arrival;
        // A failure here stops the batch at once. Slices before this one may already be with the
        // exchange, and the next resume sorts them out by id through Reconcile.
        if (!m_exchange.Receive(sent, nMarket, strClock, &bAccepted, &strError, &arrival))
            return Fail(false, strError + "; the exchange could not take " + SliceName(slice) + " of " +
                                   strTask + ", and a resume hands it on");
        if (bAccepted)
        {
            for (const CBookFill& fill : arrival.fills)
                ShowFill(fill, slice.strProduct, true, tNow);
            // A slice can be partly filled and partly cancelled on arrival, so this may follow
            // fill events for the same slice.
            if (arrival.nCancelled > 0)
                ShowUnfilled(slice, nTask, arrival, tNow);
            // Sits inside the loop so that a run can be ended with a batch only partly accepted,
            // the state that CheckJournal and Reconcile have to cope with.
            SimCrashPoint("after-slice");
            continue;
        }
        // A duplicate is reported but is no failure: the loop goes on with the next slice, and the
        // batch can still succeed.
        json fields = json::object();
        fields["task"] = nTask;
        fields["number"] = slice.nNumber;
        fields["id"] = slice.strID;
        fields["reason"] = "duplicate";
        m_output.Event(tNow, "reject",
                       strTask + " " + SliceName(slice) +
                           ": the exchange rejects it, a duplicate of a slice it accepted before",
                       fields);
    }
    // One commit covers the whole batch, so durability is paid for once per batch and not per
    // slice.
    if (!m_exchange.Commit(&strError))
        return Fail(false, strError + "; the exchange could not make batch " + std::to_string(batch.nBatch) +
                               " of " + strTask + " durable, and a resume hands on what it lacks");
    return true;
}

// Shows the fills that a new quote brings to resting slices. It does not commit; SyncExchange or
// the commit of a later HandOn does that.
bool CSimStore::Quote(const CBookQuote& quote, FwTime64 tNow, std::int64_t nMarket)
{
    std::vector<CBookFill> fills;
    bool bMatched = false;
    std::string strError;
    if (!m_exchange.MatchQuote(quote, nMarket, CSimOutput::LocalText(tNow, "%Y-%m-%d %H:%M:%S"), &fills,
                               &bMatched, &strError))
        return Fail(false,
                    strError + "; the exchange could not match quote " + std::to_string(quote.nNumber));
    // These slices arrived earlier, hence false for bOnArrival; HandOn passes true for fills made
    // as a slice comes in.
    for (const CBookFill& fill : fills)
        ShowFill(fill, quote.strProduct, false, tNow);
    return true;
}

// Commits outside a batch, for journal changes that no HandOn follows.
bool CSimStore::SyncExchange()
{
    std::string strError;
    return m_exchange.Commit(&strError) ||
           Fail(false, strError + "; the exchange could not make its journal durable");
}

// Used for fills on arrival and for fills by a later quote. The text mentions resting lots only
// when some remain, while the event's "resting" field is written even when it is 0.
void CSimStore::ShowFill(const CBookFill& fill, const std::string& strProduct, bool bOnArrival, FwTime64 tNow)
{
    json fields = json::object();
    fields["task"] = fill.nTask;
    fields["number"] = fill.nNumber;
    fields["id"] = fill.strID;
    fields["product"] = strProduct;
    fields["lots"] = fill.nLots;
    fields["price"] = fill.fPrice;
    fields["quote"] = fill.nQuote;
    fields["resting"] = fill.nResting;
    fields["onArrival"] = bOnArrival;
    m_output.Event(tNow, "fill",
                   "#" + std::to_string(fill.nTask) + " slice " + std::to_string(fill.nNumber) + ": " +
                       Counted(fill.nLots, "lot", "lots") + " filled at " +
                       ProductPriceText(strProduct, fill.fPrice) + " (quote " + std::to_string(fill.nQuote) +
                       (bOnArrival ? ", on arrival" : "") + ")" +
                       (fill.nResting > 0 ? ", " + Counted(fill.nResting, "lot rests", "lots rest") : ""),
                   fields);
}

void CSimStore::ShowUnfilled(const CStoredSlice& slice, int nTask, const CBookArrival& arrival, FwTime64 tNow)
{
    // Why the condition left lots unfilled: no quote yet, a quote that does not reach the limit, or a
    // quote whose volume had less left.
    const char* pszCond = CondName(slice.eCond);
    // The order of the tests matters: without a quote (number 0) there is no price to compare, and
    // the volume left explains the cancelled lots only once the limit was reached.
    std::string strWhy;
    if (arrival.nQuote == 0)
        strWhy = "no quote of " + slice.strProduct + " yet";
    else if (!arrival.bReached)
        strWhy = "quote " + std::to_string(arrival.nQuote) + " at " +
                 ProductPriceText(slice.strProduct, arrival.fQuotePrice) + " does not reach its limit " +
                 ProductPriceText(slice.strProduct, slice.fPrice);
    else
        strWhy = "quote " + std::to_string(arrival.nQuote) + " had " +
                 Counted(arrival.nQuoteLeft, "lot", "lots") + " left";
    json fields = json::object();
    fields["task"] = nTask;
    fields["number"] = slice.nNumber;
    fields["id"] = slice.strID;
    fields["product"] = slice.strProduct;
    // The number of lots cancelled, which can be less than the slice's size when part of it was
    // filled.
    fields["lots"] = arrival.nCancelled;
    fields["cond"] = pszCond;
    fields["quote"] = arrival.nQuote;
    m_output.Event(tNow, "unfilled",
                   "#" + std::to_string(nTask) + " slice " + std::to_string(slice.nNumber) + ": " +
                       Counted(arrival.nCancelled, "lot", "lots") + " cancelled by the exchange (" + pszCond +
                       ": " + strWhy + ")",
                   fields);
}
