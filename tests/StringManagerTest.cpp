// Texts of another module's string manager (the host's) meeting the framework's own: every copy, write and
// release goes through the buffer's own manager, a host-owned text keeps its manager, a locked text is
// never shared, and a manager without memory is a memory failure, never a write through null.
#include "fw/CString.h"
#include "host/CallForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace
{
// A manager of its own kind, as the host has: counts every call and refuses a header it did not make.
class CCountingMgr : public IFwStringMgr
{
public:
    CCountingMgr() { m_nil.data = {this, 0, 0, 2}; }
    ~CCountingMgr() { EXPECT_TRUE(m_live.empty()) << m_live.size() << " texts of the host still alive"; }

    CFwStringData* Allocate(int nAllocLength, int nCharSize) override
    {
        ++nAllocates;
        if (bFail)
            return nullptr;
        auto* pData = static_cast<CFwStringData*>(
            std::malloc(sizeof(CFwStringData) + static_cast<size_t>(nAllocLength + 1) * nCharSize));
        *pData = {this, 0, nAllocLength, 1};
        pData->GetData()[0] = '\0';
        m_live.insert(pData);
        return pData;
    }
    void Free(CFwStringData* pData) override
    {
        ++nFrees;
        if (m_live.erase(pData) == 0)
        {
            ++nRefused;
            return;
        }
        std::free(pData);
    }
    CFwStringData* Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize) override
    {
        ++nReallocates;
        if (bFail || m_live.count(pData) == 0)
            return nullptr;
        m_live.erase(pData);
        auto* pNew = static_cast<CFwStringData*>(
            std::realloc(pData, sizeof(CFwStringData) + static_cast<size_t>(nAllocLength + 1) * nCharSize));
        pNew->nAllocLength = nAllocLength;
        m_live.insert(pNew);
        return pNew;
    }
    CFwStringData* GetNilString() override
    {
        ++nNils;
        ++m_nil.data.nRefs;
        return &m_nil.data;
    }
    IFwStringMgr* Clone() override { return this; }

    // A text of this manager, as the host would hand it in.
    CString Make(const char* psz)
    {
        CFwStringData* pData = Allocate(static_cast<int>(std::strlen(psz)), 1);
        if (pData == nullptr)
            throw std::bad_alloc();
        std::memcpy(pData->GetData(), psz, std::strlen(psz) + 1);
        pData->nDataLength = static_cast<int>(std::strlen(psz));
        return CString::Attach(pData->GetData());
    }
    CString Nil() { return CString::Attach(GetNilString()->GetData()); }
    LONG NilRefs() const { return m_nil.data.nRefs; }

    int nAllocates = 0, nFrees = 0, nReallocates = 0, nNils = 0, nRefused = 0;
    bool bFail = false;

private:
    struct
    {
        CFwStringData data;
        char szText[4] = {0, 0, 0, 0};
    } m_nil;
    std::set<CFwStringData*> m_live;
};

LONG Refs(const CString& str)
{
    return (reinterpret_cast<const CFwStringData*>(str.GetString()) - 1)->nRefs;
}

void Lock(CString& str)
{
    (reinterpret_cast<CFwStringData*>(const_cast<char*>(str.GetString())) - 1)->nRefs = -1;
}
} // namespace

TEST(StringManager, CopiesOfAHostTextShareItAndTheLastReleaseGoesToTheHost)
{
    CCountingMgr host;
    {
        CString strHost = host.Make("2330.TW");
        {
            CString copy(strHost);
            EXPECT_TRUE(copy.SharesBufferWith(strHost));
            EXPECT_EQ(2, Refs(strHost));
            EXPECT_EQ(&host, copy.GetManager());
        }
        EXPECT_EQ(1, Refs(strHost));
        EXPECT_EQ(7, strHost.GetLength()) << "a count must never land in the length";
        EXPECT_EQ(0, host.nFrees);
    }
    EXPECT_EQ(1, host.nFrees);
    EXPECT_EQ(0, host.nRefused);
}

TEST(StringManager, AHostFieldKeepsItsManagerWhatEverIsAssignedToIt)
{
    CCountingMgr host;
    CString strField = host.Nil(); // a field of a host record, empty as the host made it
    CString strOurs("送單中");
    strField = strOurs;
    EXPECT_EQ(&host, strField.GetManager());
    EXPECT_FALSE(strField.SharesBufferWith(strOurs));
    EXPECT_EQ(strOurs, strField);
    strField = CString("another, longer text than before");
    EXPECT_EQ(&host, strField.GetManager());
    EXPECT_EQ(CString("another, longer text than before"), strField);
    strField = host.Make("the host's own");
    EXPECT_EQ(&host, strField.GetManager());
    strField.Empty();
    EXPECT_EQ(&host, strField.GetManager());
    EXPECT_EQ(FwGetStringMgr(), strOurs.GetManager());
    EXPECT_EQ(0, host.nRefused);
}

TEST(StringManager, OurTextsTakenFromTheHostCopyIntoOurManager)
{
    CCountingMgr host;
    CString strHost = host.Make("9A00-1234567");
    CString strOurs("x");
    strOurs = strHost;
    EXPECT_EQ(FwGetStringMgr(), strOurs.GetManager());
    EXPECT_EQ(strHost, strOurs);
    EXPECT_EQ(1, Refs(strHost)) << "assignment across managers copies, it does not share";
}

TEST(StringManager, ALockedHostTextIsCopiedNeverShared)
{
    CCountingMgr host;
    CString strHost = host.Make("locked");
    Lock(strHost);
    {
        CString copy(strHost);
        EXPECT_FALSE(copy.SharesBufferWith(strHost));
        EXPECT_EQ(CString("locked"), copy);
        EXPECT_EQ(-1, Refs(strHost));
    }
    // Assigning to a locked text writes into its own buffer, which stays locked.
    strHost = CString("lock");
    EXPECT_EQ(-1, Refs(strHost));
    EXPECT_EQ(CString("lock"), strHost);
}

TEST(StringManager, WritesToASharedHostTextTakeAPrivateCopyFromTheHost)
{
    CCountingMgr host;
    CString strHost = host.Make("abc");
    CString copy(strHost);
    int nBefore = host.nAllocates;
    copy += "def";
    EXPECT_EQ(nBefore + 1, host.nAllocates);
    EXPECT_EQ(CString("abc"), strHost);
    EXPECT_EQ(CString("abcdef"), copy);
    EXPECT_EQ(&host, copy.GetManager());
    // Growing a text of its own goes through the host's Reallocate.
    int nReallocs = host.nReallocates;
    for (int i = 0; i < 100; ++i)
        copy += "0123456789";
    EXPECT_GT(host.nReallocates, nReallocs);
    EXPECT_EQ(1006, copy.GetLength());
    EXPECT_EQ(&host, copy.GetManager());
}

TEST(StringManager, AManagerWithoutMemoryIsAMemoryFailure)
{
    CCountingMgr host;
    CString strField = host.Nil();
    host.bFail = true;
    EXPECT_THROW(strField = CString("text"), std::bad_alloc);
    EXPECT_TRUE(strField.IsEmpty());
    CString strShared = host.Nil();
    host.bFail = false;
    strShared = CString("ab");
    CString copy(strShared);
    host.bFail = true;
    EXPECT_THROW(copy += "cd", std::bad_alloc);
    EXPECT_EQ(CString("ab"), copy);
    host.bFail = false;
}

TEST(StringManager, OurEmptyTextSurvivesAnyNumberOfHostReleases)
{
    CCountingMgr host;
    CString strEmpty;
    CFwStringData* pNil = reinterpret_cast<CFwStringData*>(const_cast<char*>(strEmpty.GetString())) - 1;
    LONG nStart = pNil->nRefs;
    EXPECT_GT(nStart, 1);
    // A host that releases our empty text more often than it copied it never brings it to a free.
    for (int i = 0; i < 1000; ++i)
        pNil->nRefs--;
    CString another;
    EXPECT_STREQ("", another.GetString());
    pNil->nRefs = nStart;
}

TEST(StringManager, TextsByValueAndResultsBalanceTheirReferences)
{
    CCountingMgr host;
    CString strHost = host.Make("2317.TW");
    CStringArg arg = FwPassString(strHost);
    EXPECT_EQ(2, Refs(strHost));
    {
        CString taken = FwTakeString(arg);
        EXPECT_TRUE(taken.SharesBufferWith(strHost));
    }
    EXPECT_EQ(1, Refs(strHost));

    CString strResult = FwCallForString([&](CString* pRoom) { FwReturnString(pRoom, strHost); });
    EXPECT_TRUE(strResult.SharesBufferWith(strHost));
    EXPECT_EQ(2, Refs(strHost));
    EXPECT_EQ(nullptr, FwReturnString(nullptr, strHost)) << "no room, no text";
    EXPECT_EQ(2, Refs(strHost));
}

namespace
{
// The texts a field of many records may hold before it is filled: empty ones of either module, texts of
// either module, a locked one, and one that already shares the value.
std::vector<CString> MixedTargets(CCountingMgr& host, const CString& source)
{
    std::vector<CString> targets;
    targets.emplace_back();
    targets.emplace_back();
    targets.push_back(CString("old"));
    targets.push_back(host.Nil());
    targets.push_back(host.Make("old host"));
    CString locked("locked");
    Lock(locked);
    targets.push_back(std::move(locked));
    targets.push_back(source);
    targets.emplace_back();
    return targets;
}

struct ManyCase
{
    const char* pszName;
    int nKind; // 0: ours, 1: the host's, 2: ours locked, 3: our empty text
};

CString MakeSource(CCountingMgr& host, int nKind)
{
    switch (nKind)
    {
    case 1:
        return host.Make("2330.TW");
    case 2:
    {
        CString str("2330.TW");
        Lock(str);
        return str;
    }
    case 3:
        return CString();
    default:
        return CString("2330.TW");
    }
}

void Unlock(CString& str)
{
    CFwStringData* pData = reinterpret_cast<CFwStringData*>(const_cast<char*>(str.GetString())) - 1;
    if (pData->nRefs < 0)
        pData->nRefs = 1;
}
} // namespace

// Filling one field of many records at once leaves every text as assignment one by one leaves it (value,
// manager, sharing, counts), and giving them up at once releases what releasing one by one releases.
TEST(StringManager, ManyTextsAtOnceEndAsOneByOne)
{
    const ManyCase cases[] = {{"ours", 0}, {"host's", 1}, {"locked", 2}, {"empty", 3}};
    for (const ManyCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CCountingMgr host;
        {
            CString sourceOne = MakeSource(host, c.nKind);
            CString sourceMany = MakeSource(host, c.nKind);
            std::vector<CString> one = MixedTargets(host, sourceOne);
            std::vector<CString> many = MixedTargets(host, sourceMany);
            for (CString& target : one)
                target = sourceOne;
            CString::AssignToMany(sourceMany, static_cast<INT_PTR>(many.size()),
                                  [&](INT_PTR i) -> CString& { return many[static_cast<size_t>(i)]; });
            if (c.nKind != 3)
            {
                EXPECT_EQ(Refs(sourceOne), Refs(sourceMany));
            }
            for (size_t i = 0; i < one.size(); ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_STREQ(one[i].GetString(), many[i].GetString());
                EXPECT_EQ(one[i].GetManager(), many[i].GetManager());
                EXPECT_EQ(one[i].SharesBufferWith(sourceOne), many[i].SharesBufferWith(sourceMany));
                if (!one[i].SharesBufferWith(sourceOne))
                {
                    EXPECT_EQ(Refs(one[i]), Refs(many[i]));
                }
            }
            // A locked text has one owner; unlocked, both sets release alike.
            for (CString& target : one)
                Unlock(target);
            for (CString& target : many)
                Unlock(target);
            const int nFreesBefore = host.nFrees;
            one.clear();
            const int nFreesOne = host.nFrees - nFreesBefore;
            CString::ReleaseMany(static_cast<INT_PTR>(many.size()),
                                 [&](INT_PTR i) -> CString& { return many[static_cast<size_t>(i)]; });
            EXPECT_EQ(nFreesOne, host.nFrees - nFreesBefore - nFreesOne);
            for (const CString& target : many)
                EXPECT_TRUE(target.IsEmpty());
            if (c.nKind == 0 || c.nKind == 1)
            {
                EXPECT_EQ(1, Refs(sourceMany));
            }
            Unlock(sourceOne);
            Unlock(sourceMany);
        }
        EXPECT_EQ(0, host.nRefused);
    }
}

// Runs of texts on one buffer give up their references together; the last reference frees the buffer
// through its own manager, once.
TEST(StringManager, ReleasingManyTextsFreesEachBufferOnce)
{
    CCountingMgr host;
    {
        std::vector<CString> texts;
        CString strA = host.Make("A");
        CString strB = host.Make("B");
        for (const CString* p : {&strA, &strA, &strB, &strA, &strB, &strB})
            texts.push_back(*p);
        EXPECT_EQ(4, Refs(strA));
        EXPECT_EQ(4, Refs(strB));
        strA = CString();
        CString::ReleaseMany(3, [&](INT_PTR i) -> CString& { return texts[static_cast<size_t>(i)]; });
        EXPECT_EQ(0, host.nFrees);
        EXPECT_EQ(3, Refs(strB));
        CString::ReleaseMany(6, [&](INT_PTR i) -> CString& { return texts[static_cast<size_t>(i)]; });
        EXPECT_EQ(1, host.nFrees) << "A's last reference went with the fourth text";
        EXPECT_EQ(1, Refs(strB));
    }
    EXPECT_EQ(2, host.nFrees);
    EXPECT_EQ(0, host.nRefused);
}

// A target that cannot get its copy (the host has no memory) stops the fill with a memory failure; the
// targets filled before it hold counted references.
TEST(StringManager, AFillStoppedByAMemoryFailureKeepsTheCountsTrue)
{
    CCountingMgr host;
    {
        CString source("2330.TW");
        std::vector<CString> targets(3);
        targets.push_back(host.Make("x")); // too small for the value: the host must allocate
        targets.emplace_back();
        host.bFail = true;
        EXPECT_THROW(CString::AssignToMany(source, static_cast<INT_PTR>(targets.size()),
                                           [&](INT_PTR i) -> CString&
                                           { return targets[static_cast<size_t>(i)]; }),
                     std::bad_alloc);
        host.bFail = false;
        EXPECT_EQ(4, Refs(source));
        EXPECT_TRUE(targets[4].IsEmpty());
        targets.clear();
        EXPECT_EQ(1, Refs(source));
    }
    EXPECT_EQ(0, host.nRefused);
}

namespace
{
// A text as it may stand before it is written over whole, and what writing it over must do.
struct OverwriteCase
{
    const char* pszName;
    std::function<CString(CCountingMgr&)> make;
    int nLength;       // the new text's length
    int nInPlace;      // written into the buffer it had: 1 yes, 0 no, -1 as the manager's Reallocate decides
    int nAllocates;    // host's Allocate calls
    int nReallocates;  // host's Reallocate calls
    bool bHostManager; // the text stays (or becomes) the host's
    bool bStaysLocked;
};

CString Locked(CString str)
{
    Lock(str);
    return str;
}
} // namespace

// Writing a whole new text over an old one: in place when the buffer is the text's alone and has the
// room; else one fresh buffer of the text's own manager (the old one freed unread, a copy left alone),
// grown as appending grows when the text's own buffer was too small; a locked text keeps its buffer and
// its lock.
TEST(StringManager, AWholeNewTextIsWrittenInPlaceOrIntoOneBufferOfItsOwnManager)
{
    const OverwriteCase cases[] = {
        {"host's, room", [](CCountingMgr& h) { return h.Make("0123456789"); }, 8, 1, 0, 0, true, false},
        {"host's, too small", [](CCountingMgr& h) { return h.Make("0123456789"); }, 15, 0, 1, 0, true, false},
        {"host's empty text", [](CCountingMgr& h) { return h.Nil(); }, 5, 0, 1, 0, true, false},
        {"ours", [](CCountingMgr&) { return CString("0123456789"); }, 4, 1, 0, 0, false, false},
        {"our empty text", [](CCountingMgr&) { return CString(); }, 4, 0, 0, 0, false, false},
        {"locked, room", [](CCountingMgr& h) { return Locked(h.Make("0123456789")); }, 9, 1, 0, 0, true,
         true},
        {"locked, too small", [](CCountingMgr& h) { return Locked(h.Make("0123")); }, 9, -1, 0, 1, true,
         true},
    };
    for (const OverwriteCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CCountingMgr host;
        {
            CString str = c.make(host);
            const char* pBefore = str.GetString();
            const int nOldLength = str.GetLength();
            const int nAllocates = host.nAllocates, nReallocates = host.nReallocates, nFrees = host.nFrees;
            char* pch = str.GetBufferToOverwrite(c.nLength);
            std::memset(pch, 'x', static_cast<size_t>(c.nLength));
            str.ReleaseBuffer(c.nLength);
            EXPECT_EQ(std::string(static_cast<size_t>(c.nLength), 'x'), str.GetString());
            if (c.nInPlace >= 0)
            {
                EXPECT_EQ(c.nInPlace == 1, str.GetString() == pBefore);
            }
            EXPECT_EQ(c.nAllocates, host.nAllocates - nAllocates);
            EXPECT_EQ(c.nReallocates, host.nReallocates - nReallocates);
            EXPECT_EQ(c.bHostManager ? static_cast<IFwStringMgr*>(&host) : FwGetStringMgr(),
                      str.GetManager());
            EXPECT_EQ(c.bStaysLocked, Refs(str) < 0);
            if (c.nAllocates == 1 && nOldLength > 0)
            {
                EXPECT_EQ(nFrees + 1, host.nFrees) << "the old buffer is given back";
                EXPECT_GE(str.GetAllocLength(), 20) << "grown as appending grows";
            }
            Unlock(str);
        }
        EXPECT_EQ(0, host.nRefused);
    }
}

// A copy that shares the text (the host kept it) is left as it was; the text gets a buffer of its own
// from its manager. Without memory the text stays what it was.
TEST(StringManager, AWholeNewTextLeavesACopyAloneAndFailsWithoutMemory)
{
    CCountingMgr host;
    CString str = host.Make("stored string");
    CString kept(str);
    ASSERT_TRUE(kept.SharesBufferWith(str));
    char* pch = str.GetBufferToOverwrite(3);
    std::memcpy(pch, "new", 3);
    str.ReleaseBuffer(3);
    EXPECT_EQ(CString("new"), str);
    EXPECT_EQ(CString("stored string"), kept);
    EXPECT_EQ(1, Refs(kept));
    EXPECT_EQ(&host, str.GetManager());

    host.bFail = true;
    EXPECT_THROW(str.GetBufferToOverwrite(100), std::bad_alloc);
    EXPECT_EQ(CString("new"), str);
    host.bFail = false;
    EXPECT_TRUE((str.GetBufferToOverwrite(0), str.IsEmpty())) << "nothing to write: the empty text";
}

// A host field that has held a longer text takes each shorter one into its own buffer, byte for byte and
// terminated, whatever its length; no call of the host's manager.
TEST(StringManager, AHostFieldWithRoomTakesTextsOfEveryLengthInPlace)
{
    CCountingMgr host;
    CString strField = host.Make(std::string(160, '#').c_str());
    const char* pBuffer = strField.GetString();
    const int nAllocates = host.nAllocates;
    for (int nLength = 140; nLength >= 0; --nLength)
    {
        std::string strText;
        for (int i = 0; i < nLength; ++i)
            strText += static_cast<char>('a' + (i * 7 + nLength) % 26);
        const CString strOurs(strText.c_str());
        strField = strOurs;
        ASSERT_EQ(strText, std::string(strField.GetString(), static_cast<size_t>(strField.GetLength())))
            << nLength;
        ASSERT_EQ('\0', strField.GetString()[nLength]) << nLength;
        ASSERT_EQ(&host, strField.GetManager());
        if (nLength > 0)
        {
            ASSERT_EQ(pBuffer, strField.GetString()) << nLength;
        }
    }
    EXPECT_EQ(nAllocates, host.nAllocates);
}

// A sum is made by the manager a copy of its left text would take, in one allocation of its length; a
// sum with our text on the left, or a join, is ours whatever its pieces are.
TEST(StringManager, ASumIsMadeByTheManagerOfItsLeftText)
{
    CCountingMgr host;
    {
        const CString strHost = host.Make("host");
        const CString strOurs("-ours");
        const CString strSum = strHost + strOurs;
        EXPECT_EQ(&host, strSum.GetManager());
        EXPECT_EQ(2, host.nAllocates); // the host's text and the sum
        EXPECT_EQ(0, host.nReallocates);
        EXPECT_STREQ("host-ours", strSum.GetString());
        EXPECT_EQ(9, strSum.GetAllocLength());
        EXPECT_EQ(FwGetStringMgr(), (strOurs + strHost).GetManager());
        EXPECT_EQ(FwGetStringMgr(), ("x" + strHost).GetManager());
        EXPECT_EQ(FwGetStringMgr(), CString::Join({strHost, strOurs}).GetManager());
        EXPECT_EQ(2, host.nAllocates);
        host.bFail = true;
        EXPECT_THROW(strHost + "!", std::bad_alloc);
        host.bFail = false;
    } // the host's manager checks that none of its texts is left
}
