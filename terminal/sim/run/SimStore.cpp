// The host's store and the exchange: opened at the start (a resume's store checked against the journal),
// written whole when what it says changed and ahead of every batch inside SendOrders, and the batch that
// was in flight when the last run ended handed to the exchange once.
#include "run/Simulator.h"

#include "disk/SimCrashPoints.h"
#include "disk/SimDisk.h"
#include "disk/SimFiles.h"
#include "store/StoreClaim.h"

#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

#include <algorithm>
#include <set>

using nlohmann::json;

namespace
{
std::string SliceName(const CStoredSlice& slice)
{
    return "slice " + std::to_string(slice.nNumber) + ", id " + slice.strID;
}

// The sent count a stored string carries (0 for one without a progress list).
int SentCountOf(const std::string& strParam)
{
    CStoredProgress progress;
    return progress.Load(strParam) ? progress.GetSentCount() : 0;
}
} // namespace

bool CSimulator::OpenStore()
{
    const std::string& strStore = m_options.strStoreFile;
    const std::string& strResume = m_options.strResumeFile;
    const CStore& resumed = m_options.resumed;
    // The journal a resume reads: the one beside the resumed store. A store of its own goes on with it
    // (a copy, when the store is kept in another file), else the exchange keeps its account in memory.
    // Everything is checked before a file is made or changed.
    const std::string strJournal = strResume.empty() ? std::string() : JournalPathOf(strResume);
    const bool bJournalThere = !strJournal.empty() && SimDisk().KindOf(strJournal) != ISimDisk::kNone;
    if (!strResume.empty() && !bJournalThere && resumed.inFlight && !m_options.bAssumeNotSent)
        return Fail(kExitBadInput,
                    "--resume: " + strResume + " has a batch in flight (task #" +
                        std::to_string(resumed.inFlight->nTask) + ", " +
                        Counted(static_cast<long long>(resumed.inFlight->slices.size()), "slice", "slices") +
                        ") but its exchange journal " + strJournal +
                        " is missing, so whether the exchange has them is unknown; give --assume-not-sent "
                        "to hand them on anyway (a slice the exchange had is then sent twice)");
    std::string strError;
    // A finished store that a new one replaces goes first (main checked it is finished, under its lock).
    if (m_options.bReplaceStore && !RemoveStoreFiles(strStore, m_options.bSync, &strError))
        return Fail(kExitFailure, strError);
    if (bJournalThere)
    {
        if (!m_exchange.ReadJournal(strJournal, &strError))
            return Fail(kExitBadInput, strError);
        if (!CheckJournal(strJournal))
            return false;
    }
    if (!strStore.empty())
    {
        // A journal of its own: the resumed one when the store is the same file, else a copy of it (the
        // exchange's account goes on), else a new one.
        const std::string strOwn = JournalPathOf(strStore);
        CDurableCounts counts;
        std::string strText;
        if (bJournalThere && strOwn != strJournal &&
            (!ReadWholeFile(strJournal, "exchange journal", &strText, &strError) ||
             !ReplaceFileWhole(strOwn, strText, m_options.bSync, "exchange journal", nullptr, &counts,
                               &strError)))
            return Fail(kExitFailure, strError);
        if (!m_exchange.WriteJournal(strOwn, !bJournalThere, m_options.bSync, &strError))
            return Fail(kExitFailure, strError);
        if (!m_store.Open(strStore, m_options.bSync, strResume == strStore ? resumed.nGeneration : 0,
                          &strError))
            return Fail(kExitFailure, strError);
    }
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
    if (m_bNewJournal && resumed.inFlight)
        m_output.Warning("--assume-not-sent: the batch in flight in " + strResume +
                         " is handed on although no journal says whether the exchange has it");
    return true;
}

bool CSimulator::CheckJournal(const std::string& strJournal)
{
    // What the journal holds must be what the store handed out: no slice of a task the store does not
    // hold, none numbered above its task's sent count; every slice of the batches before the one in flight,
    // which the exchange acknowledged, must be there; and a task's lines must be one run of numbers (the
    // exchange takes a batch's slices in order, so a line missing before one it holds was lost).
    const CStore& resumed = m_options.resumed;
    auto refuse = [&](const std::string& strWhy)
    { return Fail(kExitBadInput, "--resume: " + strJournal + " disagrees with its store: " + strWhy); };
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
        const long long nInFlight = resumed.inFlight && resumed.inFlight->nTask == task.nNumber
                                        ? static_cast<long long>(resumed.inFlight->slices.size())
                                        : 0;
        const long long nAcknowledged = nSent - nInFlight;
        const long long nMissing =
            m_exchange.FirstMissing(strIdentity, task.nJournalFrom, std::max(nAcknowledged, nHighest));
        if (nMissing == 0)
            continue;
        if (nMissing <= nAcknowledged)
        {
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

bool CSimulator::Reconcile()
{
    if (!m_options.resumed.inFlight)
        return true;
    const CStoredBatch& batch = *m_options.resumed.inFlight;
    // Each slice of the batch reaches the exchange once: handed on now when the journal lacks it.
    CStoredBatch missing = batch;
    missing.slices.clear();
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
    m_output.Event(Now(), "reconcile",
                   "#" + std::to_string(batch.nTask) + " batch " + std::to_string(batch.nBatch) + " (send " +
                       std::to_string(batch.nSend) + ") was in flight when the last run ended: " +
                       Counted(static_cast<long long>(handedOn.size()), "slice", "slices") +
                       " handed to the exchange now, " + std::to_string(accepted.size()) + " accepted before",
                   fields);
    for (const CStoredSlice& slice : batch.slices)
        m_output.Detail(SliceName(slice) + (m_exchange.HasAccepted(slice.strID)
                                                ? ": the exchange has it; not handed on again"
                                                : ": handed on now"));
    return missing.slices.empty() || HandOn(batch.nTask, missing);
}

bool CSimulator::Store(bool bForce)
{
    if (m_options.strStoreFile.empty())
        return true;
    bool bWrite = bForce || m_bStoreDirty || m_store.WantsSnapshot();
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        bWrite = bWrite || pTask->bDirty;
    return !bWrite || WriteSnapshot(nullptr, nullptr);
}

bool CSimulator::WriteSnapshot(const CStoredBatch* pInFlight, const char* pszCrashPoint)
{
    // Each task's string as it gives it now (asked again only where something besides the batches
    // changed it, or where batch records followed it since the last snapshot), its stop, and what the
    // host keeps beside it.
    const FwTime64 tNow = Now();
    CStore store;
    store.tWritten = tNow;
    store.tOrigin = m_tOrigin;
    store.nMarket = Market(tNow);
    store.nSends = m_nSends + (pInFlight != nullptr ? 1 : 0);
    store.quotes = m_quotes;
    for (size_t i = m_nNext; i < m_events.size(); ++i)
        if (m_events[i].eKind != ESimEventKind::Quit)
            store.events.push_back(m_events[i]);
    if (pInFlight != nullptr)
        store.inFlight = *pInFlight;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
    {
        CTask& task = *pTask;
        if (task.pTask != nullptr &&
            (task.bDirty || task.bRecorded || (pInFlight != nullptr && pInFlight->nTask == task.nNumber)))
        {
            if (!TakeParam(task))
                return false;
            LoadProgress(task, "at a snapshot of the store");
        }
        if (task.strParam.empty())
            continue; // a task the rule refused to make: nothing to keep
        CStoredTask stored;
        stored.nNumber = task.nNumber;
        stored.order = task.order;
        stored.strParam = task.strParam;
        stored.bStopped = task.nStatus == TASK_STOPPED;
        stored.nBatches = task.nBatches + (pInFlight != nullptr && pInFlight->nTask == task.nNumber ? 1 : 0);
        stored.nJournalFrom = task.nJournalFrom;
        stored.slicingIDs = task.slicingIDs;
        store.tasks.push_back(std::move(stored));
    }
    std::string strError;
    if (!m_store.WriteSnapshot(store, pszCrashPoint, &strError))
        return Fail(kExitFailure, strError);
    m_bStoreDirty = false;
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        pTask->bDirty = pTask->bRecorded = false;
    return true;
}

void CSimulator::LoadProgress(CTask& task, const char* pszWhen)
{
    // The copy the batches kept must be what the task says; a difference would have restored the task
    // wrongly from the store, so it is told, and the task's own string is stored at the next step.
    CStoredProgress progress;
    progress.Load(task.strParam);
    task.nSentCount = progress.GetSentCount();
    if (!m_options.strStoreFile.empty() && task.progress.IsLoaded() && !task.bDirty &&
        !progress.SameProgress(task.progress))
    {
        m_output.Warning(
            TaskName(task) + ": the store's copy of its progress (sent count " +
            std::to_string(task.progress.GetSentCount()) + ", " + std::to_string(task.progress.GetPending()) +
            " pending) differs from its string (" + std::to_string(progress.GetSentCount()) + ", " +
            std::to_string(progress.GetPending()) + ") " + pszWhen + "; the store takes the string");
        task.bDirty = true;
    }
    task.progress = std::move(progress);
}

bool CSimulator::WriteAhead(CTask& task, const CStoredBatch& batch)
{
    SimCrashPoint("before-write");
    if (!m_options.strStoreFile.empty())
    {
        // A record says the batch when the store's copy of the task can follow it (the slices' items each
        // in one run of the pending list) and nothing else changed since the last snapshot; else the
        // snapshot is written with the task's string as it gives it now.
        CStoredProgress next = task.progress;
        bool bFollows = next.IsLoaded() &&
                        next.GetSentCount() + static_cast<int>(batch.slices.size()) == batch.nSentCount;
        for (size_t i = 0; bFollows && i < batch.slices.size(); ++i)
            bFollows = next.TakeSent(batch.slices[i].nLots, batch.slices[i].fPrice);
        if (bFollows)
            next.SetSentCount(batch.nSentCount);
        const std::string strNotSent = "; batch " + std::to_string(batch.nBatch) + " of " + TaskName(task) +
                                       " was not handed to the exchange, and a resume sends it";
        task.nSentCount = batch.nSentCount;
        if (bFollows && !task.bDirty)
        {
            std::string strError;
            if (!m_store.AppendBatch(batch, Now(), "mid-write", &strError))
                return Fail(kExitFailure, strError + strNotSent);
            task.progress = std::move(next);
            task.bRecorded = true;
        }
        else
        {
            task.progress = bFollows ? std::move(next) : CStoredProgress();
            if (!WriteSnapshot(&batch, "mid-write"))
            {
                m_strError += strNotSent;
                return false;
            }
        }
    }
    SimCrashPoint("after-write");
    return true;
}

bool CSimulator::HandOn(int nTask, const CStoredBatch& batch)
{
    const std::string strTask = "#" + std::to_string(nTask);
    const FwTime64 tNow = Now();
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
        bool bAccepted = false;
        if (!m_exchange.Receive(sent, Market(tNow), strClock, &bAccepted, &strError))
            return Fail(kExitFailure, strError + "; the exchange could not take " + SliceName(slice) +
                                          " of " + strTask + ", and a resume hands it on");
        if (bAccepted)
        {
            SimCrashPoint("after-slice");
            continue;
        }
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
    if (!m_exchange.Commit(&strError))
        return Fail(kExitFailure, strError + "; the exchange could not make batch " +
                                      std::to_string(batch.nBatch) + " of " + strTask +
                                      " durable, and a resume hands on what it lacks");
    return true;
}
