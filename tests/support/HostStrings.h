// The fake host's texts: a string manager of the host's own, as a terminal built on MFC has for its texts,
// and the host's records with their texts in it. The plug-in never shares a buffer with such a text (a
// text assigned into one is copied, byte for byte) and must give each back through this manager, so the
// tests and the benchmarks see what a terminal's texts cost and demand.
#pragma once

#include "fw/CString.h"
#include "host/TradeRecords.h"

class CHostStringMgr final : public IFwStringMgr
{
public:
    CHostStringMgr();
    CHostStringMgr(const CHostStringMgr&) = delete;
    CHostStringMgr& operator=(const CHostStringMgr&) = delete;

    CFwStringData* Allocate(int nAllocLength, int nCharSize) override;
    // A buffer this manager did not make is counted as refused and left alone.
    void Free(CFwStringData* pData) override;
    CFwStringData* Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize) override;
    CFwStringData* GetNilString() override;
    IFwStringMgr* Clone() override { return this; }

    // A text of this manager, as the host makes its own.
    CString Make(const char* psz);
    CString Make(const char* pch, int nLength);
    // The host's empty text.
    CString Nil();

    // Buffers made and not freed yet.
    long long GetLive() const { return nAllocates - nFrees; }

    long long nAllocates = 0;
    long long nReallocates = 0;
    long long nFrees = 0;
    long long nRefused = 0; // Free of a buffer of another manager, or of the empty text
    // Allocate and Reallocate answer null, as a manager without memory does.
    bool bFail = false;

private:
    struct CNil
    {
        CFwStringData data;
        char szText[4];
    } m_nil;
};

// The one manager of the fake host's texts, for the life of the process (a terminal's module has one).
CHostStringMgr& HostStrings();

// Makes a text field of a record the host's: an empty text of the host's manager, as the host's own
// constructor of the record leaves it (the field's old text is released).
void SeatHostText(CString& strField);
// The same with a text of the host's.
void SeatHostText(CString& strField, const char* psz);
// Whether a text lives in a buffer of the host's manager.
bool IsHostText(const CString& str);

// The host's records, their texts the host's from the start.
// The host's records, their texts the host's from the start. Reuse makes a kept record what its constructor
// makes, every text empty in the buffer it has: a terminal's task list writes its rows again.
struct CHostDisplayInfo : TaskDisplayInfo
{
    CHostDisplayInfo();
    void Reuse();
};

struct CHostTaskState : TaskState
{
    CHostTaskState();
    void Reuse();
};
