// The run's side of its store: the snapshot of its tasks written when what it says changed, the store
// written ahead of every batch inside SendOrders, and the store's copy of each task's progress held to the
// task's own string. The store itself (store/SimStore.h) opens, reconciles and hands on.
#include "run/Simulator.h"

#include "disk/SimCrashPoints.h"

#include "host/PluginInterfaces.h"

bool CSimulator::OpenStore()
{
    CStoreOpening opening;
    opening.strStoreFile = m_options.strStoreFile;
    opening.strResumeFile = m_options.strResumeFile;
    opening.pResumed = &m_options.resumed;
    opening.bSync = m_options.bSync;
    opening.bReplaceStore = m_options.bReplaceStore;
    opening.bAssumeNotSent = m_options.bAssumeNotSent;
    return m_store.Open(opening) || StoreFailed();
}

bool CSimulator::Reconcile()
{
    const FwTime64 tNow = Now();
    return !m_options.resumed.inFlight ||
           m_store.Reconcile(*m_options.resumed.inFlight, tNow, Market(tNow)) || StoreFailed();
}

bool CSimulator::HandOn(int nTask, const CStoredBatch& batch)
{
    const FwTime64 tNow = Now();
    return m_store.HandOn(nTask, batch, tNow, Market(tNow)) || StoreFailed();
}

bool CSimulator::StoreFailed()
{
    return Fail(m_store.IsRefusal() ? kExitBadInput : kExitFailure, m_store.GetError());
}

bool CSimulator::Store(bool bForce)
{
    if (m_options.strStoreFile.empty())
        return true;
    bool bWrite = bForce || m_bStoreDirty || m_store.Writer().WantsSnapshot();
    for (const std::unique_ptr<CTask>& pTask : m_tasks)
        bWrite = bWrite || pTask->bDirty;
    return !bWrite || WriteSnapshot(nullptr, nullptr);
}

bool CSimulator::WriteSnapshot(const CStoredBatch* pInFlight, const char* pszCrashPoint)
{
    // Each task's string as it gives it now (asked again only where something besides the batches
    // changed it, or where batch records followed it since the last snapshot), its stop, and what the
    // host keeps beside it.
    // The journal first: the snapshot counts every quote passed so far as done.
    if (!m_store.SyncExchange())
        return StoreFailed();
    const FwTime64 tNow = Now();
    CStore store;
    store.tWritten = tNow;
    store.tOrigin = m_tOrigin;
    store.nMarket = Market(tNow);
    store.nSends = m_nSends + (pInFlight != nullptr ? 1 : 0);
    store.quotes = m_quotes;
    // The terminal's close that a scenario gives is one of its events to come; the one of --until is this
    // run's alone (a resume gives its own).
    for (size_t i = m_nNext; i < m_events.size(); ++i)
        if (m_events[i].eKind != ESimEventKind::Quit || !m_events[i].strWhere.empty())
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
    if (!m_store.Writer().WriteSnapshot(store, pszCrashPoint, &strError))
        return Fail(kExitFailure, strError);
    m_bStoreDirty = false;
    m_nPassed = 0;
    m_bPassedCounted = true;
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
            // The record counts the quotes passed since the snapshot as done, so the exchange's journal
            // holds them first: a power cut then leaves the batch in flight after every quote it followed.
            if (!m_store.SyncExchange())
            {
                StoreFailed();
                m_strError += strNotSent;
                return false;
            }
            CStoredBatch recorded = batch;
            if (m_bPassedCounted)
                recorded.nPassed = m_nPassed;
            std::string strError;
            if (!m_store.Writer().AppendBatch(recorded, Now(), "mid-write", &strError))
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
