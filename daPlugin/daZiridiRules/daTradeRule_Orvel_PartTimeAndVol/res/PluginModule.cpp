#include "res/PluginModule.h"

#include "fw/CString.h"
#include "fw/Memory.h"

#include <algorithm>
#include <vector>

extern const FwStringEntry g_daTradeRuleStrings[];
extern const int g_daTradeRuleStringsCount;

CFwModuleState& GetPluginModuleState()
{
    static CFwModuleState s_state(g_daTradeRuleStrings, g_daTradeRuleStringsCount, FwModuleInstance());
    return s_state;
}

namespace
{
// Every id of the compiled-in table (sorted by id), with its text as the module loads it: on Windows from
// the module's resources in the process's ANSI code page, which stays what it is for the process's life.
class CPluginTexts
{
public:
    CPluginTexts()
    {
        CModuleContext context(GetPluginModuleState());
        m_arrTexts.resize(static_cast<size_t>(g_daTradeRuleStringsCount));
        for (int i = 0; i < g_daTradeRuleStringsCount; ++i)
            m_arrTexts[static_cast<size_t>(i)].LoadString(g_daTradeRuleStrings[i].nID);
    }

    const CString& Get(UINT nID) const
    {
        const FwStringEntry* pEnd = g_daTradeRuleStrings + g_daTradeRuleStringsCount;
        const FwStringEntry* pHit = std::lower_bound(
            g_daTradeRuleStrings, pEnd, nID, [](const FwStringEntry& e, UINT id) { return e.nID < id; });
        if (pHit == pEnd || pHit->nID != nID)
            return m_strNone;
        return m_arrTexts[static_cast<size_t>(pHit - g_daTradeRuleStrings)];
    }

private:
    std::vector<CString, CFwAllocator<CString>> m_arrTexts;
    const CString m_strNone;
};
} // namespace

const CString& GetPluginString(UINT nID)
{
    // Made once, by the first caller; a first load without memory raises and the next call tries again.
    static const CPluginTexts s_texts;
    return s_texts.Get(nID);
}

CString LoadPluginString(UINT nID)
{
    return GetPluginString(nID);
}
