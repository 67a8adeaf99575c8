// The built dynamic library, loaded as the terminal loads it: by path, through its two exports.
#include "host/PluginInterfaces.h"
#include "support/DynamicLibrary.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

typedef ITradeRule*(FW_CDECL* PFN_GetTradeRule)(HWND, IRuleHost*, int, HWND);
typedef int(FW_CDECL* PFN_ReceiveMsg)(MSG*);

TEST(PluginLibrary, ExportsBothEntryPointsAndMakesABoundRule)
{
    CDynamicLibrary library(DA_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    auto pfnGetTradeRule = reinterpret_cast<PFN_GetTradeRule>(library.FindExport("GetTradeRule"));
    auto pfnReceiveMsg = reinterpret_cast<PFN_ReceiveMsg>(library.FindExport("ReceiveMsg"));
    ASSERT_NE(nullptr, pfnGetTradeRule);
    ASSERT_NE(nullptr, pfnReceiveMsg);
    // Nothing else of the plug-in is reachable by name.
    EXPECT_EQ(nullptr, library.FindExport("GetPluginModuleState"));
    EXPECT_EQ(nullptr, library.FindExport("FwSetTimeSource"));

    CFakeHost host;
    ITradeRule* pRule = pfnGetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
    ASSERT_NE(nullptr, pRule);
    EXPECT_EQ("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Str(pRule->GetRuleID()));
    EXPECT_EQ(Cp950("分時分量"), Str(pRule->GetRuleName()));
    EXPECT_EQ((std::vector<std::string>{"GetOrderSender", "GetServices"}), host.journal.calls);
    EXPECT_EQ(0, pfnReceiveMsg(nullptr));
    pRule->Release();
}
