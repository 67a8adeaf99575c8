// The built dynamic library, loaded as the terminal loads it: by path, through its two exports.
#include "host/PluginInterfaces.h"
#include "support/DynamicLibrary.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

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

// A host keeps texts of the rule and of a task (results carry the plug-in's string manager), releases
// both, unloads the library and only then destroys the texts: the library must still be there for them.
TEST(PluginLibrary, TextsHandedOutOutliveTheUnloadOfTheLibrary)
{
    if (CDynamicLibrary::IsLoadedNow(DA_PLUGIN_LIBRARY))
        GTEST_SKIP()
            << "an earlier test of this process loaded the library; this one needs a process of its own";
    std::unique_ptr<CString> pRuleName, pTaskID;
    {
        CDynamicLibrary library(DA_PLUGIN_LIBRARY);
        ASSERT_TRUE(library.IsLoaded()) << library.GetError();
        auto pfnGetTradeRule = reinterpret_cast<PFN_GetTradeRule>(library.FindExport("GetTradeRule"));
        ASSERT_NE(nullptr, pfnGetTradeRule);
        CFakeHost host;
        ITradeRule* pRule = pfnGetTradeRule(nullptr, &host.ruleHost, 0, nullptr);
        ASSERT_NE(nullptr, pRule);
        pRuleName = std::make_unique<CString>(pRule->GetRuleName());
        CFakeOrderRecord record;
        FillTypicalOrder(record);
        ITradeTask* pTask = nullptr;
        ASSERT_NE(0, pRule->MakeTask(&record, &pTask));
        ASSERT_NE(nullptr, pTask);
        pTaskID = std::make_unique<CString>(pTask->GetTaskID());
        pTask->Release();
        pRule->Release();
        // The texts are the plug-in's own, not copies in this program's manager.
        EXPECT_NE(FwGetStringMgr(), pRuleName->GetManager());
        EXPECT_NE(FwGetStringMgr(), pTaskID->GetManager());
    }
    EXPECT_TRUE(CDynamicLibrary::IsLoadedNow(DA_PLUGIN_LIBRARY)) << "the library went with its last unload";
    EXPECT_EQ(Cp950("分時分量"), Str(*pRuleName));
    EXPECT_EQ(36, pTaskID->GetLength());
    pRuleName.reset(); // through the plug-in's manager, whose code must still be mapped
    pTaskID.reset();
}
