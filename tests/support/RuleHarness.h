// The rule as a host gets it, for tests that go through the host's road: two host windows (the owner of
// the error boxes and the parent of the rule window), GetTradeRule, and the rule's Release at the end.
#pragma once

#include "host/PluginInterfaces.h"
#include "rule/TradeRule.h"

extern "C" ITradeRule* GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

// A top-level owner window and a parent window for the rule window, destroyed with the object.
class CHostWindows
{
public:
    CHostWindows();
    ~CHostWindows();
    CHostWindows(const CHostWindows&) = delete;
    CHostWindows& operator=(const CHostWindows&) = delete;
    HWND hOwner;
    HWND hParent;
};

class CRuleUnderTest
{
public:
    explicit CRuleUnderTest(IRuleHost* pHost);
    ~CRuleUnderTest();
    CRuleUnderTest(const CRuleUnderTest&) = delete;
    CRuleUnderTest& operator=(const CRuleUnderTest&) = delete;

    ITradeRule* operator->() const { return m_pRule; }
    ITradeRule* Get() const { return m_pRule; }
    CdaTradeRule_Orvel_PartTimeAndVol* Impl() const
    {
        return static_cast<CdaTradeRule_Orvel_PartTimeAndVol*>(m_pRule);
    }
    HWND Owner() const { return m_windows.hOwner; }

private:
    CHostWindows m_windows;
    ITradeRule* m_pRule;
};
