// The rule object through the library's entry points: identity, binding to the host, release.
#include "fw/Memory.h"
#include "fw/ModuleContext.h"
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Runs a rule obtained from GetTradeRule against a CFakeHost, which supplies the sender and
// services and journals the calls made on it. The tests read the rule through its public
// interfaces and, after a downcast, through the Peek accessors that show what it bound to. A rule
// obtained here is given back with Release while its host is still in scope. ReceiveMsg is tested
// apart, without a rule.
FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);
FW_EXPORT int FW_CDECL ReceiveMsg(MSG* pMsg);

namespace
{
// The cast is unchecked, so it holds only for pointers that came from GetTradeRule; a null pointer
// stays null.
CdaTradeRule_Orvel_PartTimeAndVol* AsRule(ITradeRule* p)
{
    return static_cast<CdaTradeRule_Orvel_PartTimeAndVol*>(p);
}
} // namespace

TEST(RuleObject, IdentityTexts)
{
    CFakeHost host;
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    ASSERT_NE(nullptr, pRule);
    EXPECT_EQ("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Str(pRule->GetRuleID()));
    EXPECT_EQ(Cp950("分時分量"), Str(pRule->GetRuleName()));
    // GetVersion and GetFlag are called through this second interface, reached by way of the
    // concrete class because p is only an ITradeRule.
    IdaTradeRuleDlg* pDlg = AsRule(pRule);
    EXPECT_EQ("1.00", Str(pDlg->GetVersion()));
    EXPECT_EQ(1, pDlg->GetFlag());
    pRule->Release();
}

// Without memory the identity texts raise nothing into the host: each is its text (made before) or empty.
TEST(RuleObject, IdentityTextsWithoutMemory)
{
    CFakeHost host;
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    ASSERT_NE(nullptr, pRule);
    IdaTradeRuleDlg* pDlg = AsRule(pRule);
    // Refuses every size. The rule is made before this, so only the three text calls run without
    // memory.
    FwSetAllocationFilter([](size_t) { return false; });
    std::string strID, strName, strVersion;
    EXPECT_NO_THROW(strID = Str(pRule->GetRuleID()));
    EXPECT_NO_THROW(strName = Str(pRule->GetRuleName()));
    EXPECT_NO_THROW(strVersion = Str(pDlg->GetVersion()));
    // Lifted before the comparisons; the last GetVersion then has to give its text again, so the
    // earlier failure must not stick.
    FwSetAllocationFilter(nullptr);
    EXPECT_TRUE(strID.empty() || strID == "E5206F73-F8E2-4249-A528-A8C55C3B54BF") << strID;
    EXPECT_TRUE(strName.empty() || strName == Cp950("分時分量")) << strName;
    EXPECT_EQ("", strVersion); // made at every call
    EXPECT_EQ("1.00", Str(pDlg->GetVersion()));
    pRule->Release();
}

TEST(RuleObject, BindsToTheHostSenderFirst)
{
    CFakeHost host;
    // A made-up handle, used only for comparison.
    HWND hOwner = reinterpret_cast<HWND>(0x1234);
    ITradeRule* pRule = GetTradeRule(hOwner, &host.ruleHost, 77, nullptr);
    CdaTradeRule_Orvel_PartTimeAndVol* p = AsRule(pRule);
    EXPECT_EQ(hOwner, p->PeekOwner());
    EXPECT_EQ(&host.sender, p->PeekOrderSender());
    EXPECT_EQ(&host.services, p->PeekServices());
    EXPECT_EQ(&host.ruleHost, p->PeekHost());
    EXPECT_EQ(96, p->PeekDpi());
    // Stops the test before the indexing below if calls are missing, and also fails if binding or
    // the Peek calls reached the host a third time.
    ASSERT_EQ(2u, host.journal.calls.size());
    EXPECT_EQ("GetOrderSender", host.journal.calls[0]);
    EXPECT_EQ("GetServices", host.journal.calls[1]);
    pRule->Release();
}

TEST(RuleObject, WithoutHostObjectsEverythingStillAnswers)
{
    CFakeHost host;
    host.ruleHost.pServices = nullptr;
    host.ruleHost.pSender = nullptr;
    // Two cases: a host that has neither object, then no host. The casts give both list elements
    // one type, which the deduction needs.
    for (IRuleHost* pHost : {static_cast<IRuleHost*>(&host.ruleHost), static_cast<IRuleHost*>(nullptr)})
    {
        ITradeRule* pRule = GetTradeRule(nullptr, pHost, 0, nullptr);
        ASSERT_NE(nullptr, pRule);
        EXPECT_EQ(nullptr, AsRule(pRule)->PeekServices());
        EXPECT_EQ(nullptr, AsRule(pRule)->PeekOrderSender());
        EXPECT_EQ(Cp950("分時分量"), Str(pRule->GetRuleName()));
        pRule->Reserved1(1, -2, 0x7fffffff);
        pRule->Reserved2(-1);
        pRule->Release();
    }
}

TEST(RuleObject, ReceiveMsgConsumesNothingAndRefusesNull)
{
    EXPECT_EQ(0, ReceiveMsg(nullptr));
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    EXPECT_EQ(0, ReceiveMsg(&msg)); // no window named: the standard pre-translation, which adds nothing
    msg.hwnd = reinterpret_cast<HWND>(0x7777); // a handle the plug-in has no window for
    EXPECT_EQ(0, ReceiveMsg(&msg));
}

TEST(RuleObject, TextsLoadInThePluginsContextAndTheCallersComesBack)
{
    CFakeHost host;
    ITradeRule* pRule = GetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    // Held by reference so that addresses are compared: the call must bring back the same state
    // object, not an equal one.
    CFwModuleState& before = FwGetModuleState();
    CString strName = pRule->GetRuleName();
    EXPECT_EQ(&before, &FwGetModuleState());
    // Outside the plug-in's context its texts are not found.
    CString strOutside;
    EXPECT_FALSE(strOutside.LoadString(5001));
    EXPECT_TRUE(strOutside.IsEmpty());
    pRule->Release();
}
