// The stage about the DLL's life: a host keeps texts that the rule and a task gave it, releases the task
// and the rule, lets the DLL go with FreeLibrary and only then destroys the texts, each through the string
// manager named in its header, which is the plug-in's. Those managers and their code must still be there.
#include "HostSession.h"

namespace
{
// The manager a kept text names: its object and its table must still be readable before it is called.
bool ManagerReachable(const char* pszText, CTextResult* pResult)
{
    const CString& str = pResult->Text();
    const void* pMgr = str.GetData()->pStringMgr;
    const bool bObject = pMgr != nullptr && !IsBadReadPtr(pMgr, sizeof(void*));
    const void* pTable = bObject ? *static_cast<const void* const*>(pMgr) : nullptr;
    const bool bReachable = bObject && pTable != nullptr && !IsBadReadPtr(pTable, 2 * sizeof(void*));
    char szName[96];
    _snprintf(szName, sizeof(szName) - 1, "%s's string manager is still mapped", pszText);
    szName[sizeof(szName) - 1] = '\0';
    if (!Check(szName, bReachable, "manager %p, table %p", pMgr, pTable))
    {
        pResult->Text().Abandon(); // destroying it would crash the host
        return false;
    }
    return true;
}
} // namespace

void StageUnload()
{
    BeginStage("unload");
    CTextResult ruleName;
    CTextResult taskID;
    {
        CSession session;
        if (!session.Open())
            return;
        if (!ruleName.Receive("GetRuleName gives a text", [&] { return session.m_pRule->GetRuleName(); }) ||
            !session.m_rule.Intact("GetRuleName"))
            return;
        CHostOrderRecord record;
        FillTypicalOrder(&record);
        ITradeTask* pTask = nullptr;
        EnterCall("MakeTask");
        const int nMade = session.m_pRule->MakeTask(&record, &pTask);
        if (!session.m_rule.Intact("MakeTask") ||
            !Check("MakeTask gives a task", nMade != 0 && pTask != nullptr, "result %d, task %p", nMade,
                   static_cast<void*>(pTask)))
            return;
        CPluginObject task;
        task.Bind(pTask);
        const bool bID = taskID.Receive("GetTaskID gives a text", [&] { return pTask->GetTaskID(); });
        if (!task.Intact("GetTaskID"))
            return;
        EnterCall("ITradeTask::Release");
        pTask->Release();
        if (!bID)
            return;
    } // the rule released, the host windows gone
    Check("the kept texts are the plug-in's, not the host's",
          !IsHostText(ruleName.Text()) && !IsHostText(taskID.Text()), "managers %p and %p",
          static_cast<void*>(ruleName.Text().GetData()->pStringMgr),
          static_cast<void*>(taskID.Text().GetData()->pStringMgr));

    EnterCall("FreeLibrary");
    const bool bStillLoaded = FreePluginLibrary();
    Check("the DLL stays loaded after FreeLibrary of its one load", bStillLoaded,
          bStillLoaded ? "pinned for the life of the process" : "unloaded");
    CheckText("the rule name kept past the unload", ruleName.Chars(), kRuleName);
    Check("the task id kept past the unload", IsGuidText(taskID.Chars()), "%s", Show(taskID.Chars()));

    const bool bRuleNameReachable = ManagerReachable("the rule name", &ruleName);
    if (!ManagerReachable("the task id", &taskID) || !bRuleNameReachable)
        return;
    const int nReleasedBefore = ForeignStrings().nReleased;
    EnterCall("the rule name's string manager (Free), after FreeLibrary");
    ruleName.Destroy();
    EnterCall("the task id's string manager (Free), after FreeLibrary");
    taskID.Destroy();
    CheckNumber("both texts destroyed through the plug-in's manager after the unload",
                ForeignStrings().nReleased - nReleasedBefore, 2);
}
