// The store a run takes as its own before it reads anything of it: one run at a time keeps a store (it
// holds the lock file FILE.lock beside it for its whole life), and a new store never takes the place of
// one that is still going on, of the remains of one that sent slices, or of a file that is no store.
#pragma once

#include "platform/SimPlatform.h"

#include <string>

// The lock file of the store at strPath: beside the file the path names, links followed.
std::string LockPathOf(const std::string& strPath);

// Takes the lock of the store at strPath for as long as *pLock holds it; false with the refusal (another
// dasim holds it, with its process id where the system tells it, and what to do) or the system's reason.
// pszOption names the option that gave the store, for the message.
bool LockStore(const std::string& strPath, const char* pszOption, CSimFileLock* pLock, std::string* pError);

// What is at the place of a store that a run would begin.
enum class EStorePlace
{
    kFree,     // none of its files
    kLeftOver, // no store, an exchange journal that accepted nothing, no batch records: a run that ended
               // before it wrote its first store left them, and they begin anew
    kFinished, // a store whose orders were all sent and whose last batch the exchange has
    kTaken     // anything else: an unfinished store, a file that is no store, or slices sent without a store
};

// Whether the store at strPath, its exchange journal or its batch records exist.
bool AnyStoreFileAt(const std::string& strPath);

// Looks at the place; for kTaken, *pWhy says what is there and what to do (for kLeftOver, what is left).
EStorePlace ExamineStorePlace(const std::string& strPath, std::string* pWhy);

// For a store to resume that is missing: what its exchange journal shows was sent, and what not to do;
// empty when the journal holds no accepted slice.
std::string MissingStoreText(const std::string& strPath);

// Removes a finished store's files so that a new one begins in its place: the store first, so that a crash
// in between leaves no store that a resume would take for this one; false with the system's reason.
bool RemoveStoreFiles(const std::string& strPath, bool bSync, std::string* pError);

// The mark FILE.moved beside a store that a resume moved elsewhere (--resume FILE --store OTHER): it names
// OTHER, which goes on from there, so that FILE, left as it was, is never resumed again (the slices sent
// since are not in its journal, and a resume of it would send them twice).
std::string MovedMarkPathOf(const std::string& strPath);
// Writes the mark, durably, before the moved run makes anything at strTo; false with the system's reason.
bool MarkStoreMoved(const std::string& strFrom, const std::string& strTo, bool bSync, std::string* pError);

// Takes the store a run resumes: refused with what its journal shows was sent when it is missing beside a
// journal of accepted slices, or when a resume moved it to a store that went on (its mark names it), else
// locked when it is a file (one that is not is refused by reading it); false with the refusal. A mark of a
// move that never made its store is removed, and *pNote says so.
bool ClaimResumedStore(const std::string& strPath, CSimFileLock* pLock, std::string* pNote,
                       std::string* pError);

// Takes the place of a new store at strPath, or of a resumed store that moves there (bMove: only a place
// where none of its files is), under its lock: false with the refusal, "--store: ..." (nothing was changed).
// A moved mark left at a free place belongs to a store that is gone: it is removed.
// bReplaceFinished (--new-store): a finished store there is replaced, and *pbReplace says it is there;
// *pNote: what a run left there that begins anew, empty else.
bool ClaimNewStore(const std::string& strPath, bool bMove, bool bReplaceFinished, CSimFileLock* pLock,
                   bool* pbReplace, std::string* pNote, std::string* pError);
