// The host's store of its tasks across runs, kept so that a run killed at any moment leaves what a later run
// needs to go on with each slice handed to the exchange exactly once:
//
//   FILE          the snapshot, one JSON object replaced whole (written beside itself, synced, renamed
//                 over, its folder synced): for each task its order, the parameter string the rule gave
//                 for it and what the host knows that the string does not say (the user's stop, its
//                 batches so far, its slicings' ids); the events still to come (orders not placed yet
//                 among them), the latest quotes, the clock, the send counter, and the batch in flight
//                 when the snapshot was written ahead of one.
//   FILE.batches  the batch records: one JSON line per batch handed on since the snapshot, appended and
//                 synced inside SendOrders before the exchange sees the batch: the task, its sent count with
//                 the batch, its batch and send numbers and the slices (their numbers, ids and fields).
//                 The string after a batch is the one before with the sent count raised and the slices'
//                 progress items gone (StoredProgress.h), so a batch costs what it changed; the snapshot
//                 is written anew now and then and the records start again (a generation number tells
//                 the records of the snapshot from older ones). A record also says how many of the
//                 snapshot's events to come (quotes) the run had passed when it wrote the batch, with the
//                 exchange's journal synced first, so a resume drops those and goes on from the next one.
//
// The last batch written ahead (the last record, else the snapshot's) is the batch in flight: a resume
// hands its slices to the exchange when the exchange's journal lacks them.
#pragma once

#include "disk/DurableFile.h"
#include "order/Scenario.h"
#include "order/SimOrder.h"

#include "fw/Platform.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

// A slice the host handed to the exchange, as the store keeps it.
struct CStoredSlice
{
    long long nNumber = 0; // in its task's order, 1 for the first, counted over restarts
    std::string strID;     // the task's identity, a colon and the number
    int eBS = 'B';
    std::string strProduct;
    int nLots = 0;
    long long nUnits = 0;
    double fPrice = 0.0;
    bool bMarket = false; // priced by the exchange (any price type but limit)
    int eCond = 'R';      // its condition: 'R' rest of day, 'I' IOC, 'F' FOK
    std::string strSlicingID;
    std::int64_t nSendTime = 0; // the slice's send time, market seconds
};

// A slice's fields as the store and the event stream write them (number, id, side, product, lots, units,
// price, market, cond, slicing id, send time).
nlohmann::json StoredSliceFields(const CStoredSlice& slice);

// A batch written ahead of its hand-over.
struct CStoredBatch
{
    int nTask = 0;
    int nSentCount = 0; // the task's sent count with the batch
    int nBatch = 0;     // the task's batch number
    long long nSend = 0;
    std::int64_t nT = 0; // market second
    std::vector<CStoredSlice> slices;
    // In a batch record: how many of the snapshot's events to come the run had carried out when it wrote
    // the batch (quotes alone: any other event writes a snapshot). None in records of older stores, and
    // where the run carried out an event it could not count so.
    std::optional<long long> nPassed;
};

struct CStoredTask
{
    int nNumber = 0;
    CSimOrder order;
    std::string strParam;  // code page 950 bytes, as the rule gave it (after a batch: as it would give it)
    bool bStopped = false; // stopped by the user: stopped again before it sees a quote or a due check
    int nBatches = 0;      // batches handed on, over every run
    // The first slice number the store's exchange journal holds for this task: slices counted before it
    // were sent before the task came under this store and its journal (an earlier format).
    long long nJournalFrom = 1;
    std::vector<std::string> slicingIDs; // the id of each slicing the host saw, in order
};

struct CStore
{
    std::vector<CStoredTask> tasks;
    std::optional<FwTime64> tWritten;     // the clock when written; none in stores of the first format
    std::optional<FwTime64> tOrigin;      // the moment market second 0 stands for; none before format 3
    std::int64_t nMarket = 0;             // the market second when written
    long long nSends = 0;                 // batches handed on, over every run
    std::vector<CSimEvent> events;        // still to come: orders not placed yet, the user's acts, quotes
    std::map<std::string, double> quotes; // the latest quote of each product
    std::optional<CStoredBatch> inFlight;
    long long nGeneration = 0;
    // What reading found: batch records applied, and a last record cut short by a crash (dropped: its
    // batch never reached the exchange).
    size_t nRecords = 0;
    bool bCutRecord = false;
};

// The files of a store beside FILE.
std::string BatchRecordsPathOf(const std::string& strPath);
std::string JournalPathOf(const std::string& strPath);

// Reads the snapshot and its batch records; false with one line naming the file and what is wrong.
bool LoadStore(const std::string& strPath, CStore* pStore, std::string* pError);

// The host's check of a stored parameter string before it hands it to the rule: the version, a creation
// time that is a calendar time, an identity, and a progress list of whole numbers and prices when there
// is one. False with the reason.
bool CheckStoredParam(const std::string& strParam, std::string* pError);
// The identity a stored string carries (F02).
std::string StoredIdentity(const std::string& strParam);

// Writes a store: the snapshot whole, the batch records one by one between snapshots.
class CStoreWriter
{
public:
    // bFresh: a store begun by this run (its records start empty); else the records of nGeneration go on.
    bool Open(const std::string& strPath, bool bSync, long long nGeneration, std::string* pError);
    // Writes the snapshot (its generation the next one) and starts the records again.
    bool WriteSnapshot(CStore& store, const char* pszCrashPoint, std::string* pError);
    // Appends the record of a batch about to be handed on.
    bool AppendBatch(const CStoredBatch& batch, FwTime64 tNow, const char* pszCrashPoint,
                     std::string* pError);
    // The records have grown past the snapshot: writing it anew costs less than reading them on.
    bool WantsSnapshot() const;
    const CDurableCounts& Counts() const { return m_counts; }
    long long Snapshots() const { return m_nSnapshots; }
    long long Records() const { return m_nRecords; }

private:
    std::string m_strPath;
    bool m_bSync = true;
    long long m_nGeneration = 0;
    CAppendFile m_records;
    std::int64_t m_nSnapshotBytes = 0;
    CDurableCounts m_counts;
    long long m_nSnapshots = 0;
    long long m_nRecords = 0;
};
