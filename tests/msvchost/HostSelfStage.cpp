// The host's checks of itself before it talks to the plug-in (its string type and manager, its record
// layout), and the closing checks of every string the run made or received.
#include "HostSession.h"

namespace
{
// A second manager of the same kind, so that the refusals can be seen without touching the host's.
constinit CHostStringMgr g_probeMgr;

bool Shares(const CString& a, const CString& b)
{
    return a.GetData() == b.GetData();
}

// Works on addresses inside a live object, because offsetof is not guaranteed for a class with
// virtual functions such as CHostOrderRecord.
int OffsetIn(const void* pBase, const void* pField)
{
    return static_cast<int>(static_cast<const char*>(pField) - static_cast<const char*>(pBase));
}
} // namespace

void StageSelf()
{
    BeginStage("self");
    g_probeMgr.Start();
    CHostStringMgr& host = HostStringMgr();
    // The count on entry is the base for this stage, since empty strings that exist already hold
    // references to the same nil string.
    const long nNilRefs = host.NilRefs();
    {
        CHostOrderRecord record;
        const HostOrderFields& f = record.m_fields;
        Check("host order record layout",
              OffsetIn(&record, &f.m_eType) == 8 && OffsetIn(&record, &f.m_strAccSSID) == 48 &&
                  OffsetIn(&record, &f.m_nVol) == 80 && OffsetIn(&record, &f.m_fPrice) == 96 &&
                  OffsetIn(&record, &f.m_nSpread) == 104,
              "m_eType %d, texts %d, m_nVol %d, m_fPrice %d, m_nSpread %d", OffsetIn(&record, &f.m_eType),
              OffsetIn(&record, &f.m_strAccSSID), OffsetIn(&record, &f.m_nVol),
              OffsetIn(&record, &f.m_fPrice), OffsetIn(&record, &f.m_nSpread));
    }
    {
        CString a("abc");
        CString b(a);
        Check("a copy shares the buffer", Shares(a, b) && a.GetData()->nRefs == 2, "references %ld",
              a.GetData()->nRefs);
        // b shares a's buffer here, so Append has to give b a copy of its own; a keeps its text
        // and each buffer is left with a count of 1.
        b.Append("d");
        Check("a write to a shared string copies it first",
              !Shares(a, b) && a == "abc" && b == "abcd" && a.GetData()->nRefs == 1 &&
                  b.GetData()->nRefs == 1,
              "%s and %s", Show(a.GetString()), Show(b.GetString()));
        CString grown("x");
        // One character and 40 times 10 make 401, so index 400 is the last '9'. Characters lost
        // while the buffer grows would show in the length or in that last one.
        for (int i = 0; i < 40; ++i)
            grown.Append("0123456789");
        Check("growth of an unshared string",
              grown.GetLength() == 401 && grown.GetData()->nAllocLength >= 401 &&
                  grown.GetString()[400] == '9',
              "length %d", grown.GetLength());
    }
    {
        CString strHost("host");
        CString strOther("other", &g_probeMgr);
        CString strShared(strOther);
        Check("a copy shares within another manager too",
              Shares(strOther, strShared) && strShared.GetData()->pStringMgr == &g_probeMgr, "references %ld",
              strOther.GetData()->nRefs);
        // The two managers differ, so sharing would leave strHost with a buffer of the wrong
        // manager. The characters are copied, and strOther's count stays at 2, for itself and
        // strShared.
        strHost = strOther;
        Check("assignment from another manager copies into the target's own",
              strHost.GetData()->pStringMgr == &host && strHost == "other" && !Shares(strHost, strOther) &&
                  strOther.GetData()->nRefs == 2,
              "manager %s", strHost.GetData()->pStringMgr == &host ? "host" : "other");
        strOther = strHost;
        Check("and the other way", strOther.GetData()->pStringMgr == &g_probeMgr && strOther == "other",
              "manager %s", strOther.GetData()->pStringMgr == &g_probeMgr ? "other" : "host");
    }
    {
        CString strEmpty;
        const bool bNil = host.IsNil(strEmpty.GetData());
        CString strFilled("filled");
        // Empty must let go of the buffer and take the nil string, not just write a zero length;
        // together with strEmpty that makes the 2 extra references.
        strFilled.Empty();
        Check("empty strings use the manager's nil string",
              bNil && host.IsNil(strFilled.GetData()) && host.NilRefs() == nNilRefs + 2, "nil references %ld",
              host.NilRefs());
    }
    Check("the nil string's count is back", host.NilRefs() == nNilRefs, "%ld", host.NilRefs());
    {
        CString strLocked("locked");
        // A negative count marks a buffer as locked, as in ATL: its holder may write to it
        // directly and a second owner would see it change, so the copy must have its own.
        strLocked.GetData()->nRefs = -1;
        CString strCopy(strLocked);
        const bool bCopied = !Shares(strLocked, strCopy) && strCopy == "locked";
        // Restored before strLocked goes out of scope, so that its destructor releases an ordinary
        // buffer with one owner.
        strLocked.GetData()->nRefs = 1;
        Check("a locked string is copied, not shared", bCopied, "%s", bCopied ? "copied" : "shared");
    }
    {
        // A copy, not a reference: the earlier blocks freed strings of this manager too, so only
        // the difference in nFreed counts.
        const HostStringCounts before = g_probeMgr.Counts();
        // It names g_probeMgr as its manager but lies on the stack, so the manager must recognise
        // its own blocks by something other than that field.
        CStringData foreign = {&g_probeMgr, 0, 0, 0};
        g_probeMgr.Free(&foreign);
        CStringData* pData = g_probeMgr.Allocate(4, 1);
        g_probeMgr.Free(pData); // still referenced: refused
        pData->nRefs = 0;
        g_probeMgr.Free(pData);
        g_probeMgr.Free(pData); // freed before: refused
        CStringData* pShared = g_probeMgr.Allocate(4, 1);
        pShared->nRefs = 2;
        // The refusal gives null and is counted in nBadArguments; pShared stays valid and is still
        // to be freed.
        const bool bMoved = g_probeMgr.Reallocate(pShared, 8, 1) != nullptr; // shared: refused
        pShared->nRefs = 0;
        g_probeMgr.Free(pShared);
        const HostStringCounts& n = g_probeMgr.Counts();
        Check("the manager refuses foreign headers, double frees, frees in use and moves of shared ones",
              n.nForeign == 1 && n.nFreedInUse == 1 && n.nDoubleFrees == 1 && n.nFreed == before.nFreed + 2 &&
                  n.nLive == 0 && !bMoved && n.nBadArguments == 1,
              "foreign %d, in use %d, double %d, freed %d, live %d", n.nForeign, n.nFreedInUse,
              n.nDoubleFrees, n.nFreed - before.nFreed, n.nLive);
    }
    Check("the host's manager holds nothing after the self-checks", host.Counts().nLive == 0, "%d live",
          host.Counts().nLive);
    // The probe manager's strings are no plug-in strings.
    ForgetForeignStrings();
}

void StageFinal()
{
    BeginStage("final");
    const CHostStringMgr& host = HostStringMgr();
    const HostStringCounts& n = host.Counts();
    // Holds only once no session or other owner of a host text is alive; a text still held would
    // show in nLive.
    Check("no host string leaked", n.nLive == 0, "%d allocated, %d reallocated, %d freed, %d live",
          n.nAllocated, n.nReallocated, n.nFreed, n.nLive);
    CheckNumber("no host string freed twice", n.nDoubleFrees, 0);
    CheckNumber("no foreign header offered to the host's manager", n.nForeign, 0);
    CheckNumber("no host string freed while referenced", n.nFreedInUse, 0);
    CheckNumber("no bad request to the host's manager", n.nBadArguments, 0);
    // An absolute count here, where StageSelf compared with its starting value: an empty string
    // still alive, or a reference released once too often, would move it from 2.
    CheckNumber("the host's nil string keeps its count", host.NilRefs(), 2);
    const ForeignStringCounts& f = ForeignStrings();
    Check("every plug-in string the host received was released through its own manager",
          f.nTaken == f.nReleased, "%d taken, %d released", f.nTaken, f.nReleased);
}
