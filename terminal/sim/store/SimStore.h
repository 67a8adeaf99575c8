// The store part: what the host keeps of its tasks across runs (the snapshot, the batch records written
// ahead of each batch, the lock a run holds on them) and the one object a run keeps them through, with the
// exchange it hands batches to. The store reads the exchange's journal to check a resume against it and to
// hand on once the batch that was in flight; it never calls the plug-in, and it never runs the clock: the
// run gives it the moments and the tasks' strings.
#pragma once

#include "exchange/SimExchange.h"
#include "output/SimOutput.h"
#include "store/StoreFile.h"

#include <cstdint>
#include <string>

// How a run meets its store: where it keeps it and what it resumes.
struct CStoreOpening
{
    std::string strStoreFile;  // keep the tasks here (and the exchange's journal beside it); empty: nowhere
    std::string strResumeFile; // where resumed tasks came from; empty: a run of its own
    const CStore* pResumed = nullptr; // what strResumeFile held (a run of its own: nothing)
    bool bSync = true;                // sync the store and the journal to the disk
    bool bReplaceStore = false;       // strStoreFile is a finished store that a new one replaces
    bool bAssumeNotSent = false;      // the journal is lost: hand the batch in flight on anyway
};

class CSimStore
{
public:
    explicit CSimStore(CSimOutput& output) : m_output(output) {}
    CSimStore(const CSimStore&) = delete;
    CSimStore& operator=(const CSimStore&) = delete;

    // Opens the store and the exchange of a run: a resume's journal read and checked against its store
    // (a journal that disagrees is refused), the run's own journal and store begun or gone on with. Nothing
    // is made or changed before everything is checked.
    bool Open(const CStoreOpening& opening);
    // The batch that was in flight when the last run ended, handed to the exchange once: each slice the
    // journal lacks now, none it has.
    bool Reconcile(const CStoredBatch& inFlight, FwTime64 tNow, std::int64_t nMarket);
    // A batch to the exchange, slice by slice, then made durable as a whole; a duplicate is rejected and
    // shown, and so is what a slice filled on arrival and what its condition cancelled.
    bool HandOn(int nTask, const CStoredBatch& batch, FwTime64 tNow, std::int64_t nMarket);
    // A quote of the day to the exchange, which fills what rests; each fill shown. A quote the exchange
    // matched before the last run ended is not matched again.
    bool Quote(const CBookQuote& quote, FwTime64 tNow, std::int64_t nMarket);
    // The exchange's journal made durable: before the store is written, so that a store never counts a
    // quote as passed that the journal lacks.
    bool SyncExchange();

    // A resume whose journal is lost (--assume-not-sent): a new journal begins.
    bool NewJournal() const { return m_bNewJournal; }
    CStoreWriter& Writer() { return m_writer; }
    const CStoreWriter& Writer() const { return m_writer; }
    const CSimExchange& Exchange() const { return m_exchange; }
    // After a false: the one-line reason, and whether the input was refused (else the disk failed).
    const std::string& GetError() const { return m_strError; }
    bool IsRefusal() const { return m_bRefusal; }

private:
    bool Fail(bool bRefusal, const std::string& strError);
    bool CheckJournal(const CStore& resumed, const std::string& strJournal);
    void ShowFill(const CBookFill& fill, const std::string& strProduct, bool bOnArrival, FwTime64 tNow);
    void ShowUnfilled(const CStoredSlice& slice, int nTask, const CBookArrival& arrival, FwTime64 tNow);

    CSimOutput& m_output;
    CSimExchange m_exchange;
    CStoreWriter m_writer;
    bool m_bNewJournal = false;
    bool m_bRefusal = false;
    std::string m_strError;
};
