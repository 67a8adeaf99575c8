#include "res/PluginModule.h"

#include "fw/CString.h"

extern const FwStringEntry g_daTradeRuleStrings[];
extern const int g_daTradeRuleStringsCount;

CFwModuleState& GetPluginModuleState()
{
    static CFwModuleState s_state(g_daTradeRuleStrings, g_daTradeRuleStringsCount, FwModuleInstance());
    return s_state;
}

CString LoadPluginString(UINT nID)
{
    CModuleContext context(GetPluginModuleState());
    CString strText;
    strText.LoadString(nID);
    return strText;
}
