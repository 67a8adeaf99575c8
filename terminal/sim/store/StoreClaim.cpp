/*
 * Decides whether a run may resume a store or begin one at a given path, and holds the lock that
 * keeps a second run off it. The two claim functions are the entry points: they take the lock into
 * the caller's object, look at the store, its exchange journal, its batch records and a possible
 * moved mark, and answer with true or a one-line reason. What counts is whether the exchange
 * accepted slices, since beginning anew over those would send them twice. No state is kept between
 * calls; each look reads the disk again, so an answer holds only as long as the lock does.
 */
#include "store/StoreClaim.h"

#include "disk/DurableFile.h"
#include "disk/SimDisk.h"
#include "disk/SimFiles.h"
#include "exchange/SimExchange.h"
#include "output/SimOutput.h"
#include "store/StoreFile.h"
#include "store/StoredProgress.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

// Two spellings of one existing store must meet at one lock file, so the path is resolved first:
// from /data, "./s.json" and "/data/s.json" both give "/data/s.json.lock". The weak form also
// takes a path whose last parts do not exist yet, as a new store needs. If resolving fails, the
// path is used as given.
std::string LockPathOf(const std::string& strPath)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(strPath, error);
    return (error ? strPath : canonical.string()) + ".lock";
}

// On true the lock belongs to the caller's pLock, which must live as long as the store is in use.
// pError is written only on false. pszOption just opens the message, so the user sees which option
// was refused.
bool LockStore(const std::string& strPath, const char* pszOption, CSimFileLock* pLock, std::string* pError)
{
    long long nHolder = 0;
    std::string strReason;
    const std::string strLock = LockPathOf(strPath);
    switch (pLock->Take(strLock, &nHolder, &strReason))
    {
    case CSimFileLock::kTaken:
        return true;
    // nHolder stays 0 when the holder's process is not known, and the message then leaves the
    // number out.
    case CSimFileLock::kHeld:
        *pError = std::string(pszOption) + ": another dasim" +
                  (nHolder != 0 ? " (process " + std::to_string(nHolder) + ")" : std::string()) +
                  " is running with the store " + strPath +
                  ", and one run at a time keeps a store: this one sent nothing and left it as it is. Let "
                  "that run end (Ctrl+C or SIGTERM ends it after its current step), then --resume " +
                  strPath + " goes on";
        return false;
    case CSimFileLock::kFailed:
        break;
    }
    *pError = std::string(pszOption) + ": cannot lock the store " + strPath + " (its lock file " + strLock +
              ": " + strReason + ")";
    return false;
}

namespace
{
bool Exists(const std::string& strPath)
{
    std::error_code error;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // something at that path and the place is not taken for free.
    return std::filesystem::exists(std::filesystem::symlink_status(strPath, error));
}

long long SizeOf(const std::string& strPath)
{
    std::error_code error;
    const std::uintmax_t nSize = std::filesystem::file_size(strPath, error);
    // The -1 for a size that cannot be read is not 0, so ExamineStorePlace treats such batch
    // records as holding something and refuses.
    return error ? -1 : static_cast<long long>(nSize);
}

// What the journal beside a store says the exchange accepted, task by task; empty for none.
std::string AcceptedText(const CSimExchange& exchange)
{
    std::string strText;
    for (const std::string& strTask : exchange.TaskIDs())
    {
        // The count and the highest number can differ when numbers are missing in between: slices
        // 1, 2 and 4 read as 3 slices up to number 4.
        const long long nHighest = exchange.HighestAccepted(strTask);
        strText += (strText.empty() ? "" : "; ") + strTask + ": " +
                   Counted(exchange.CountAccepted(strTask, 1, nHighest), "slice", "slices") +
                   " up to number " + std::to_string(nHighest);
    }
    return strText;
}

// What an unfinished store still has to do, for its message; empty when it is finished.
std::string StillToDo(const CStore& store, const std::string& strJournal)
{
    long long nSlices = 0, nOrders = 0, nUnsliced = 0;
    for (const CStoredTask& task : store.tasks)
    {
        CStoredProgress progress;
        // A task whose progress does not load has no slice count to add, so it is counted as a
        // whole and still keeps the store unfinished.
        if (!progress.Load(task.strParam))
            ++nUnsliced;
        else
            nSlices += progress.GetPending();
    }
    for (const CSimEvent& event : store.events)
        nOrders += event.eKind == ESimEventKind::Order ? 1 : 0;
    bool bInFlight = false;
    if (store.inFlight)
    {
        // The last batch is done when the exchange's journal has every slice of it.
        CSimExchange exchange;
        std::string strError;
        // Without a readable journal nothing proves that the batch arrived, so it counts as in
        // flight. With one, a single missing slice is enough: of three slices with two in the
        // journal, the batch is still in flight.
        bInFlight = !Exists(strJournal) || !exchange.ReadJournal(strJournal, &strError);
        for (const CStoredSlice& slice : store.inFlight->slices)
            bInFlight = bInFlight || !exchange.HasAccepted(slice.strID);
    }
    std::string strText;
    auto add = [&](const std::string& strPart) { strText += (strText.empty() ? "" : ", ") + strPart; };
    if (nSlices != 0)
        add(Counted(nSlices, "slice", "slices") + " still to send");
    if (nUnsliced != 0)
        add(Counted(nUnsliced, "task", "tasks") + " not sliced yet");
    if (nOrders != 0)
        add(Counted(nOrders, "order", "orders") + " still to place");
    if (bInFlight)
        add("a batch in flight that its exchange journal lacks");
    // Only reached when nothing else is left, so the events here are all other than orders. Two
    // orders and three other events give only "2 orders still to place"; the three alone give "3
    // events still to come", and the store is still unfinished.
    if (strText.empty() && !store.events.empty())
        add(Counted(static_cast<long long>(store.events.size()), "event", "events") + " still to come");
    return strText;
}
} // namespace

bool AnyStoreFileAt(const std::string& strPath)
{
    return Exists(strPath) || Exists(JournalPathOf(strPath)) || Exists(BatchRecordsPathOf(strPath));
}

// Sorts a place by what is there and changes nothing. None of the three files means free; files
// without a store mean taken or left over, depending on what may have been sent; a store means
// taken or finished. pWhy is filled for every answer but kFree, and callers put it into their own
// messages.
EStorePlace ExamineStorePlace(const std::string& strPath, std::string* pWhy)
{
    const std::string strJournal = JournalPathOf(strPath), strRecords = BatchRecordsPathOf(strPath);
    const bool bStore = Exists(strPath), bJournal = Exists(strJournal), bRecords = Exists(strRecords);
    const std::string strUnchanged = "; nothing was changed";
    if (!bStore && !bJournal && !bRecords)
        return EStorePlace::kFree;
    if (!bStore)
    {
        // Without a journal this exchange stays empty, so the accepted text below is empty too and
        // the batch records decide.
        CSimExchange exchange;
        std::string strError;
        if (bJournal && !exchange.ReadJournal(strJournal, &strError))
        {
            *pWhy = strPath + " is missing and its exchange journal cannot be read (" + strError +
                    "): give another file" + strUnchanged;
            return EStorePlace::kTaken;
        }
        const std::string strAccepted = AcceptedText(exchange);
        if (!strAccepted.empty())
        {
            *pWhy = MissingStoreText(strPath) + "; or give another file" + strUnchanged;
            return EStorePlace::kTaken;
        }
        // An empty records file holds no batch and does not stand in the way; anything else does,
        // even when the journal shows nothing accepted.
        if (bRecords && SizeOf(strRecords) != 0)
        {
            *pWhy = strPath + " is missing but its batch records " + strRecords +
                    " are there, and no journal says what the exchange has of them: give another file" +
                    strUnchanged;
            return EStorePlace::kTaken;
        }
        *pWhy = (bJournal ? strJournal : strRecords) +
                " is left without its store by a run that ended before "
                "it wrote " +
                strPath + "; the exchange accepted nothing from it";
        return EStorePlace::kLeftOver;
    }
    CStore store;
    std::string strError;
    // A file that does not load is taken, not finished, so --new-store cannot replace something
    // that may not be a store at all.
    if (!LoadStore(strPath, &store, &strError))
    {
        *pWhy = strPath + " exists and is no store this dasim can take up (" + strError +
                "): give a file that does not exist" + strUnchanged;
        return EStorePlace::kTaken;
    }
    // Finished means exactly that this text is empty. A new kind of outstanding work must
    // therefore add its words in StillToDo, or --new-store would be allowed to replace a store
    // that still has it.
    const std::string strToDo = StillToDo(store, strJournal);
    if (!strToDo.empty())
    {
        *pWhy = strPath + " is an unfinished store (" + strToDo + "): --resume " + strPath +
                " goes on with it" + strUnchanged;
        return EStorePlace::kTaken;
    }
    *pWhy = strPath +
            " is a finished store (every order in it sent): give --new-store to begin a new store "
            "in its place (its exchange journal and batch records go with it), or another file" +
            strUnchanged;
    return EStorePlace::kFinished;
}

// An empty result means that no readable journal shows an accepted slice, and ClaimResumedStore
// decides by that. The function does not look whether the store itself is there; its callers do
// that first.
std::string MissingStoreText(const std::string& strPath)
{
    const std::string strJournal = JournalPathOf(strPath);
    CSimExchange exchange;
    std::string strError;
    if (!Exists(strJournal) || !exchange.ReadJournal(strJournal, &strError))
        return std::string();
    const std::string strAccepted = AcceptedText(exchange);
    if (strAccepted.empty())
        return std::string();
    return strPath + " is missing, but its exchange journal " + strJournal +
           " shows slices the exchange accepted (" + strAccepted +
           "): they were sent. Do not place the order again (they would be sent twice); bring " + strPath +
           " back (a copy of it) and --resume it";
}

std::string MovedMarkPathOf(const std::string& strPath)
{
    return strPath + ".moved";
}

bool MarkStoreMoved(const std::string& strFrom, const std::string& strTo, bool bSync, std::string* pError)
{
    std::error_code error;
    // The absolute path keeps the mark true for a later resume started from another folder.
    const std::filesystem::path to = std::filesystem::absolute(strTo, error);
    nlohmann::json mark = nlohmann::json::object();
    mark["movedTo"] = error ? strTo : to.string();
    CDurableCounts counts;
    // The replace handler matters for a path that is not valid UTF-8: with the default one, dump
    // would throw.
    return ReplaceFileWhole(MovedMarkPathOf(strFrom),
                            mark.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", bSync,
                            "moved-store mark", nullptr, &counts, pError);
}

namespace
{
// The slices a journal accepted; 0 without one (or one that cannot be read).
long long AcceptedIn(const std::string& strJournal)
{
    CSimExchange exchange;
    std::string strError;
    return Exists(strJournal) && exchange.ReadJournal(strJournal, &strError) ? exchange.Accepted() : 0;
}

// A store a resume moved elsewhere: refused while the store it moved to exists or its journal shows slices
// sent from there; a mark of a move that never made its store goes (nothing was sent from there).
bool CheckMovedMark(const std::string& strPath, std::string* pNote, std::string* pError)
{
    const std::string strMark = MovedMarkPathOf(strPath);
    if (!Exists(strMark))
        return true;
    std::string strText, strError;
    if (!ReadWholeFile(strMark, "moved-store mark", &strText, &strError))
    {
        *pError = "--resume: " + strError;
        return false;
    }
    // With exceptions off, broken text gives a discarded value, which is no object, so it ends in
    // the same refusal as a mark without the key.
    const nlohmann::json mark = nlohmann::json::parse(strText, nullptr, false);
    if (!mark.is_object() || !mark.contains("movedTo") || !mark["movedTo"].is_string())
    {
        *pError = "--resume: " + strMark + " is no mark of a moved store (\"movedTo\"): remove it only if " +
                  strPath + " was never moved";
        return false;
    }
    const std::string strTo = mark["movedTo"].get<std::string>();
    const std::string strTold = "--resume: " + strPath + " was moved to " + strTo +
                                " by an earlier resume (--store " + strTo + "), which goes on from there: ";
    if (Exists(strTo))
    {
        *pError = strTold + "resuming " + strPath + " would send again what that run sent. --resume " +
                  strTo + " instead; nothing was sent";
        return false;
    }
    // The new place must show more than the old one to prove sending from there. With 5 accepted
    // in both, the move sent nothing and the mark may go; with 7 against 5, two slices exist only
    // there and the resume is refused.
    if (AcceptedIn(JournalPathOf(strTo)) > AcceptedIn(JournalPathOf(strPath)))
    {
        *pError = strTold + MissingStoreText(strTo);
        return false;
    }
    std::error_code error;
    std::filesystem::remove(strMark, error);
    if (error)
    {
        *pError = "--resume: cannot remove " + strMark + ": " + error.message();
        return false;
    }
    *pNote = strPath + " was to be moved to " + strTo +
             ", but that run made no store there and sent nothing "
             "from it: " +
             strPath + " goes on, and the mark " + strMark + " is removed";
    return true;
}
} // namespace

// True means only that nothing forbids the resume. For a missing store, or a path that is no
// regular file, it returns true without the lock, so the caller must still handle a store that
// does not load.
bool ClaimResumedStore(const std::string& strPath, CSimFileLock* pLock, std::string* pNote,
                       std::string* pError)
{
    std::error_code error;
    if (!Exists(strPath))
    {
        const std::string strSent = MissingStoreText(strPath);
        if (!strSent.empty())
            *pError = "--resume: " + strSent;
        // With slices accepted, pError is already set and the mark is not looked at.
        return strSent.empty() && CheckMovedMark(strPath, pNote, pError);
    }
    // The mark is read under the lock: a run that moves the store holds it until it ends.
    return !std::filesystem::is_regular_file(strPath, error) ||
           (LockStore(strPath, "--resume", pLock, pError) && CheckMovedMark(strPath, pNote, pError));
}

bool ClaimNewStore(const std::string& strPath, bool bMove, bool bReplaceFinished, CSimFileLock* pLock,
                   bool* pbReplace, std::string* pNote, std::string* pError)
{
    // The lock comes before anything there is read, except where no run of this dasim ever held one (files
    // but no lock file: that look only refuses, or is made again once the lock is taken).
    const std::string strOption = bMove ? "--store (where --resume would move the store)" : "--store";
    // A move never replaces anything, so bReplaceFinished has no effect with bMove.
    const bool bReplace = bReplaceFinished && !bMove;
    *pbReplace = false;
    if (!CheckWritableFile(strPath, "store file", pError))
    {
        *pError = "--store: " + *pError;
        return false;
    }
    // A new store may begin at a free place, over left-over files, or over a finished store if
    // replacing was asked for; a move goes only to a free place.
    auto goesOn = [bMove, bReplace](EStorePlace e)
    {
        return e == EStorePlace::kFree ||
               (!bMove && (e == EStorePlace::kLeftOver || (e == EStorePlace::kFinished && bReplace)));
    };
    if ((!AnyStoreFileAt(strPath) || Exists(LockPathOf(strPath))) &&
        !LockStore(strPath, strOption.c_str(), pLock, pError))
        return false;
    std::string strWhy;
    EStorePlace ePlace = ExamineStorePlace(strPath, &strWhy);
    if (!pLock->IsTaken() && goesOn(ePlace))
    {
        if (!LockStore(strPath, strOption.c_str(), pLock, pError))
            return false;
        // The first look was made without the lock, and another run may have changed the place
        // since, so only this second answer counts.
        ePlace = ExamineStorePlace(strPath, &strWhy);
    }
    if (!goesOn(ePlace))
    {
        *pError = strOption + ": " +
                  (bMove ? "a store moves only to a place where none of its files is; " : "") + strWhy +
                  (bReplaceFinished && ePlace == EStorePlace::kTaken
                       ? " (--new-store replaces only a finished store)"
                       : "");
        return false;
    }
    if (ePlace == EStorePlace::kLeftOver)
        *pNote = strWhy + "; it begins anew";
    // A store begins here: a mark of an earlier store of this name, moved away, is no longer true of it.
    std::error_code error;
    // Removing a mark that is not there is no error. This comes after every refusal, so a refused
    // claim leaves the mark as it was.
    std::filesystem::remove(MovedMarkPathOf(strPath), error);
    if (error)
    {
        *pError = strOption + ": cannot remove " + MovedMarkPathOf(strPath) + ": " + error.message();
        return false;
    }
    *pbReplace = ePlace == EStorePlace::kFinished;
    // The store's own files are still there at this point; pbReplace only tells the caller that a
    // finished store has to make way, and it stays false on every refusal.
    return true;
}

bool RemoveStoreFiles(const std::string& strPath, bool bSync, std::string* pError)
{
    // The store goes first and the journal last. Were the journal to go first and the run to end
    // there, a finished store with a recorded last batch would look as if that batch were still in
    // flight, and a resume could send it again.
    for (const std::string& strFile : {strPath, BatchRecordsPathOf(strPath), JournalPathOf(strPath)})
    {
        std::error_code error;
        std::filesystem::remove(strFile, error);
        std::string strReason = error.message();
        // The folder is synced after each file, so the order of removal also holds on the disk. A
        // file that is already gone is no error, so the call can be repeated after a failure.
        if (error || (bSync && !SimSyncFolderOf(strPath, &strReason)))
        {
            *pError = "cannot remove the finished store's file " + strFile + ": " + strReason;
            return false;
        }
    }
    return true;
}
