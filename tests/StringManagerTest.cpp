// Texts of another module's string manager (the host's) meeting the framework's own: every copy, write and
// release goes through the buffer's own manager, a host-owned text keeps its manager, a locked text is
// never shared, and a manager without memory is a memory failure, never a write through null.
#include "fw/CString.h"
#include "host/CallForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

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
