// The host's text type as the terminal's framework lays it out: one pointer to the characters, with a
// 16-byte header just before them that names the string manager which made the buffer. Copies share a
// buffer when its manager allows it, writes to a shared buffer copy it first, and every release goes
// through the header's own manager, so the host's strings and the plug-in's can meet in one record.
// CHostStringMgr is the host's manager: it counts what it hands out and refuses what it did not.
#pragma once

#include "HostRuntime.h"

class IAtlStringMgr;

struct CStringData
{
    IAtlStringMgr* pStringMgr;
    int nDataLength;
    int nAllocLength;
    long nRefs; // below 0: locked by a writer, never shared
    char* data() { return reinterpret_cast<char*>(this + 1); }
    bool IsShared() const { return nRefs > 1; }
    bool IsLocked() const { return nRefs < 0; }
};
static_assert(sizeof(CStringData) == 16);

// The string manager's table, called by both sides with the member-call convention.
class IAtlStringMgr
{
public:
    virtual CStringData* Allocate(int nAllocLength, int nCharSize) = 0;
    virtual void Free(CStringData* pData) = 0;
    virtual CStringData* Reallocate(CStringData* pData, int nAllocLength, int nCharSize) = 0;
    virtual CStringData* GetNilString() = 0;
    virtual IAtlStringMgr* Clone() = 0;
};

// Counts of the host manager, read by the closing checks.
struct HostStringCounts
{
    int nAllocated;
    int nReallocated;
    int nFreed;
    int nLive;
    int nDoubleFrees;  // Free of a header this manager freed before
    int nForeign;      // Free or Reallocate of a header this manager never made
    int nFreedInUse;   // Free of a header whose count was still above 0
    int nBadArguments; // a character size other than 1, or a negative length
};

class CHostStringMgr final : public IAtlStringMgr
{
public:
    CStringData* Allocate(int nAllocLength, int nCharSize) override;
    void Free(CStringData* pData) override;
    CStringData* Reallocate(CStringData* pData, int nAllocLength, int nCharSize) override;
    CStringData* GetNilString() override;
    IAtlStringMgr* Clone() override { return this; }

    void Start();                              // makes the nil string; before the first string
    bool Owns(const CStringData* pData) const; // made here and not freed
    bool IsNil(const CStringData* pData) const { return pData == &m_nil.header; }
    long NilRefs() const { return m_nil.header.nRefs; }
    const HostStringCounts& Counts() const { return m_counts; }
    const char* LastRefusal() const { return m_szRefusal; }

private:
    enum EntryState : int
    {
        eLive = 1,
        eFreed = 2
    };
    struct Entry
    {
        CStringData* pData;
        int eState;
    };
    struct Nil
    {
        CStringData header;
        char sz[4];
    };
    Entry* Find(const CStringData* pData);
    void Refuse(int* pCounter, const char* pszWhat, const CStringData* pData);

    static constexpr int kMaxEntries = 8192;
    Nil m_nil{};
    Entry m_entries[kMaxEntries]{};
    int m_nEntries = 0;
    HostStringCounts m_counts{};
    char m_szRefusal[128]{};
};

// The one host manager; every host CString comes from it.
CHostStringMgr& HostStringMgr();

class CString
{
public:
    CString();
    CString(const char* psz);
    CString(const char* p, int nLength);
    CString(const char* psz, IAtlStringMgr* pMgr); // an empty string of pMgr, then the text
    CString(const CString& str);
    ~CString();
    CString& operator=(const CString& str);
    CString& operator=(const char* psz);

    int GetLength() const { return GetData()->nDataLength; }
    const char* GetString() const { return m_pszData; }
    bool IsEmpty() const { return GetLength() == 0; }
    bool operator==(const char* psz) const;
    void Append(const char* p, int nLength);
    void Append(const char* psz) { Append(psz, static_cast<int>(strlen(psz))); }
    void Empty();

    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pszData) - 1; }
    // A text that the plug-in gave: a character pointer with a readable, consistent header.
    bool IsSound() const;
    // Forgets a text that is not sound without releasing it: its header cannot be trusted.
    void Abandon() { m_pszData = nullptr; }
    bool IsAbandoned() const { return m_pszData == nullptr; }

private:
    void Attach(CStringData* pData); // the object comes to hold pData's reference
    void SetString(const char* p, int nLength);
    void Reserve(int nLength); // a private buffer of this string's manager for nLength characters

    char* m_pszData;
};
static_assert(sizeof(CString) == 4);

// What the host saw of the plug-in's strings: every one it received, and every one it let go of.
struct ForeignStringCounts
{
    int nTaken;    // a reference to a plug-in string that host code came to hold
    int nReleased; // one it let go of: released through the string's own manager, or handed back
};
const ForeignStringCounts& ForeignStrings();
// Noted by the host when a call hands it a text it did not make (a result, an argument by value), or
// when it works on a CString object of the plug-in's (taken first, handed back after).
void NoteReceived(const CString& str);
void NoteHandedBack(const CString& str);
// Starts the counts afresh: the host's own checks make strings of other managers too.
void ForgetForeignStrings();
