// The host's copy of one task's stored string, kept true batch by batch without asking the task for its
// whole string (whose progress list grows with the pending slices): the part before the progress list, the
// sent count, and the pending slices' progress items ("3,1050.0000,") as runs of equal items in list order.
//
// A batch takes one item per sent slice. Which pending slice went is not in the batch, only its volume and
// price; when all pending items equal to a sent one lie in one run, the list after the batch is the same
// whichever of them went, and the copy follows. When equal items lie in more than one run the copy cannot
// tell, and the host takes the task's string instead. A batch costs the runs it looks at: one or two for
// the slices of one slicing; a list of more than 64 runs is not searched.
#pragma once

#include <deque>
#include <string>

class CStoredProgress
{
public:
    // From a parameter string with a progress list; false (the copy empty) for one without.
    bool Load(const std::string& strParam);
    bool IsLoaded() const { return m_bLoaded; }

    int GetSentCount() const { return m_nSentCount; }
    long long GetPending() const { return m_nPending; }

    // One sent slice: its progress item leaves the list. False when no pending item is the slice's, or
    // when equal items lie in more than one run; the copy is then unusable until the next Load.
    bool TakeSent(int nLots, double fPrice);
    void SetSentCount(int nSentCount) { m_nSentCount = nSentCount; }

    // The string the task gives for this progress: the base, the sent count, the stamp (the creation time
    // of F01 and an interval per slice sent, as the task writes it) and the items.
    std::string Compose(int nInterval) const;

    // Whether two copies describe the same progress (the base, the sent count and the items).
    bool SameProgress(const CStoredProgress& other) const;

    // A slice's progress item as the task writes it: volume, price with four decimals, each with its comma.
    static std::string ItemOf(int nLots, double fPrice);

private:
    bool Unusable();

    struct CRun
    {
        std::string strItem;
        long long nCount = 0;
    };

    bool m_bLoaded = false;
    std::string m_strBase;  // the string before "_#F03"
    std::string m_strStamp; // the stamp of the string loaded, used when F01 gives no time
    int m_nSentCount = 0;
    long long m_nPending = 0;
    std::deque<CRun> m_runs; // neighbours always differ
};
