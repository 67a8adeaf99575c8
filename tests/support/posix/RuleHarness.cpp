/*
 * Gives a trade rule two host windows to live in, a frame and a child panel, and holds the rule
 * between GetTradeRule and Release.
 */
#include "support/RuleHarness.h"

#include "WindowSystem.h"

CHostWindows::CHostWindows()
{
    const RECT rcFrame = {0, 0, 800, 600};
    hOwner = FwOsCreateWindow("HostFrame", "terminal", 0, rcFrame, nullptr, 0, nullptr, nullptr);
    const RECT rcPanel = {0, 0, 400, 300};
    hParent =
        FwOsCreateWindow("HostPanel", "", WS_CHILD | WS_VISIBLE, rcPanel, hOwner, 100, nullptr, nullptr);
}

CHostWindows::~CHostWindows()
{
    // The frame takes its children with it.
    FwOsDestroyWindow(hOwner);
}

CRuleUnderTest::CRuleUnderTest(IRuleHost* pHost)
    : m_pRule(GetTradeRule(m_windows.hOwner, pHost, 0, m_windows.hParent))
{
}

CRuleUnderTest::~CRuleUnderTest()
{
    // The destructor body runs before the members are destroyed, so the host windows still exist
    // during Release.
    m_pRule->Release();
}
