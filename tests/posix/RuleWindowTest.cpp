// The rule window on the in-memory window system: hidden child, control id 5000, gone after Release.
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include "WindowSystem.h"

#include <gtest/gtest.h>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);
FW_EXPORT int FW_CDECL ReceiveMsg(MSG* pMsg);

namespace
{
// Each test gets a fresh host window, and the window count must be back at its starting value
// afterwards, so a rule left unreleased by a test shows up in TearDown.
class RuleWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counted before the host window exists, so TearDown must destroy that window before it
        // compares.
        m_nWindowsBefore = FwOsGetWindowCount();
        m_hParent = FwOsCreateWindow("HOST", "host", 0, RECT{0, 0, 800, 600}, nullptr, 0, nullptr, nullptr);
    }
    void TearDown() override
    {
        FwOsDestroyWindow(m_hParent);
        EXPECT_EQ(m_nWindowsBefore, FwOsGetWindowCount());
    }
    CFakeHost m_host;
    HWND m_hParent = nullptr;
    int m_nWindowsBefore = 0;
};
} // namespace

TEST_F(RuleWindow, TwoRulesAreTwoHiddenChildWindowsWithId5000)
{
    ITradeRule* pFirst = GetTradeRule(nullptr, &m_host.ruleHost, 0, m_hParent);
    ITradeRule* pSecond = GetTradeRule(nullptr, &m_host.ruleHost, 0, m_hParent);
    ASSERT_NE(pFirst, pSecond);
    ASSERT_NE(pFirst->GetHwnd(), pSecond->GetHwnd());
    for (ITradeRule* pRule : {pFirst, pSecond})
    {
        FwOsWindowInfo info;
        ASSERT_TRUE(FwOsGetWindowInfo(pRule->GetHwnd(), &info));
        EXPECT_EQ(m_hParent, info.hParent);
        EXPECT_EQ(5000u, info.nID);
        // Compares the whole style word, so one extra bit such as WS_VISIBLE or WS_BORDER fails.
        EXPECT_EQ(static_cast<DWORD>(WS_CHILD), info.dwStyle); // not visible, no border
        EXPECT_EQ(0, info.rect.left);
        EXPECT_EQ(0, info.rect.top);
        EXPECT_EQ(0, info.rect.right);
        EXPECT_EQ(0, info.rect.bottom);
        EXPECT_EQ(pRule->GetHwnd(), pRule->GetWnd()->GetSafeHwnd());
    }
    EXPECT_EQ(2u, FwOsGetChildren(m_hParent).size());
    // The child count goes 2, 1, 0: releasing one rule must leave the other's window standing.
    pFirst->Release();
    EXPECT_EQ(1u, FwOsGetChildren(m_hParent).size());
    pSecond->Release();
    EXPECT_TRUE(FwOsGetChildren(m_hParent).empty());
}

TEST_F(RuleWindow, ReceiveMsgForTheRuleWindowIsNotConsumed)
{
    ITradeRule* pRule = GetTradeRule(nullptr, &m_host.ruleHost, 0, m_hParent);
    MSG msg = {};
    msg.hwnd = pRule->GetHwnd();
    msg.message = WM_KEYDOWN;
    EXPECT_EQ(0, ReceiveMsg(&msg));
    // at(0) throws if the rule window has no children, which fails the test instead of reading
    // past the end.
    msg.hwnd = FwOsGetChildren(pRule->GetHwnd()).at(0); // a label
    EXPECT_EQ(0, ReceiveMsg(&msg));
    pRule->Release();
}

TEST_F(RuleWindow, AParentThatIsNoWindowGivesABoundRuleWithoutWindow)
{
    // A non-null handle that no window was created for, unlike the null hOwner beside it.
    ITradeRule* pRule = GetTradeRule(nullptr, &m_host.ruleHost, 0, reinterpret_cast<HWND>(0x4321));
    ASSERT_NE(nullptr, pRule);
    EXPECT_EQ(nullptr, pRule->GetHwnd());
    // The cast is unchecked and relies on GetTradeRule returning this concrete class; the host's
    // services must be bound even though GetHwnd is null.
    EXPECT_EQ(&m_host.services, static_cast<CdaTradeRule_Orvel_PartTimeAndVol*>(pRule)->PeekServices());
    // Nothing is asserted here: SetDpi and Release only have to get through without a window.
    pRule->SetDpi(120);
    pRule->Release();
}
