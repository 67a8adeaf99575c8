// The stages about the rule object: its window and binding, its texts, GetBaseParam, the error box.
#include "HostSession.h"

namespace
{
} // namespace

// The checks follow the rule's life: Open, then the window, then the reserved slots, and Release
// last, since nothing may be called on the rule after it.
void StageLoad()
{
    BeginStage("load");
    CSession session;
    if (!session.Open())
        return;
    // CRuleHost appends one letter per request, so strcmp against "OS" tests order and number
    // together: a second request for the services would give "OSS" and fail.
    Check("Initialize asks GetOrderSender, then GetServices, once each",
          strcmp(session.m_host.m_szAsked, "OS") == 0, "asked %s (O: order sender, S: services)",
          session.m_host.m_szAsked);
    EnterCall("GetHwnd");
    const HWND hRule = session.m_pRule->GetHwnd();
    if (!session.m_rule.Intact("GetHwnd"))
        return;
    // Kept for the last check as well: a rule that gave no window has already failed here and is
    // not reported again after Release.
    const bool bWindow = hRule != nullptr && IsWindow(hRule);
    Check("GetHwnd gives the rule window", bWindow, "%p", static_cast<void*>(hRule));
    if (bWindow)
    {
        // The WS_VISIBLE bit of the window's own style. IsWindowVisible would also depend on the
        // parent's visibility, so the bit itself is read.
        constexpr long kVisible = 0x10000000;
        const long nStyle = GetWindowLongA(hRule, GWL_STYLE);
        Check("the rule window is a hidden child of the parent with control id 5000",
              GetParent(hRule) == session.m_hParent && GetWindowLongA(hRule, GWL_ID) == 5000 &&
                  (nStyle & WS_CHILD) != 0 && (nStyle & kVisible) == 0,
              "parent %p (expected %p), id %ld, style 0x%08lx", static_cast<void*>(GetParent(hRule)),
              static_cast<void*>(session.m_hParent), GetWindowLongA(hRule, GWL_ID), nStyle);
    }
    session.m_pRule->Reserved1(1, 2, 3);
    session.m_pRule->Reserved2(4);
    if (!session.m_rule.Intact("Reserved1 and Reserved2"))
        return;
    session.m_pRule->Release();
    session.m_rule.Bind(nullptr);
    Check("Release destroys the rule window", !bWindow || !IsWindow(hRule), "IsWindow = %d",
          bWindow ? IsWindow(hRule) : 0);
}

void StageTexts()
{
    BeginStage("texts");
    const struct
    {
        const char* pszCall;
        CString (ITradeRule::*pSlot)();
        const char* pszExpected;
    } kTexts[] = {
        {"GetRuleID", &ITradeRule::GetRuleID, kRuleID},
        {"GetRuleName", &ITradeRule::GetRuleName, kRuleName},
    };
    // Each text on a rule of its own, so that a call which breaks one rule does not hide the next.
    for (const auto& text : kTexts)
    {
        CSession session;
        if (!session.Open())
            return;
        char szName[64];
        _snprintf(szName, sizeof(szName) - 1, "%s gives a text", text.pszCall);
        szName[sizeof(szName) - 1] = '\0';
        CTextResult result;
        const bool bText = result.Receive(szName, [&] { return (session.m_pRule->*text.pSlot)(); });
        // Intact stands first in the condition so that it runs even when no text came back; the
        // characters are compared only if both hold.
        if (session.m_rule.Intact(text.pszCall) && bText)
            CheckText(text.pszCall, result.Chars(), text.pszExpected);
    }
}

void StageBaseParam()
{
    BeginStage("baseparam");
    CSession session;
    if (!session.Open())
        return;
    const CString strStored(kStoredWithProgress);
    const TextSnapshot stored = SnapshotOf(strStored);
    CString strResult("old text");
    // The address must be saved now, because the call is expected to put another buffer behind
    // strResult. Afterwards it is only looked up with Owns and printed, not dereferenced, as its
    // block should be gone.
    CStringData* pOldResult = strResult.GetData();
    const int nFaults = BoundaryFaults();
    EnterCall("GetBaseParam");
    const int nFound = session.m_pRule->GetBaseParam(strStored, &strResult);
    if (!session.m_rule.Intact("GetBaseParam"))
        return;
    Check("GetBaseParam finds the progress field", nFound != 0, "%d", nFound);
    // A result that is no host text is abandoned, because strResult's destructor would otherwise
    // release it through a header that cannot be relied on.
    if (Check("GetBaseParam's result is a host text", IsHostText(strResult), "characters %p",
              static_cast<const void*>(strResult.GetString())))
        CheckText("GetBaseParam's result", strResult.GetString(), kStoredBase);
    else
        strResult.Abandon();
    Check("GetBaseParam released the result's old text", !HostStringMgr().Owns(pOldResult),
          "the old header %p is %s", static_cast<void*>(pOldResult),
          HostStringMgr().Owns(pOldResult) ? "still held" : "freed");
    CheckUnchanged("GetBaseParam leaves its input as it was", strStored, stored, kStoredWithProgress);

    // Without a progress field the result is left alone.
    const CString strBase(kStoredBase);
    const TextSnapshot base = SnapshotOf(strBase);
    // Starts non-empty so that a call which clears the result is seen as well as one which fills
    // it.
    CString strKept("kept");
    const TextSnapshot kept = SnapshotOf(strKept);
    EnterCall("GetBaseParam");
    const int nNone = session.m_pRule->GetBaseParam(strBase, &strKept);
    if (!session.m_rule.Intact("GetBaseParam"))
        return;
    Check("GetBaseParam without a progress field gives 0", nNone == 0, "%d", nNone);
    CheckUnchanged("GetBaseParam without a progress field leaves the result alone", strKept, kept, "kept");
    CheckUnchanged("GetBaseParam without a progress field leaves its input as it was", strBase, base,
                   kStoredBase);
    session.NoFaultsSince(nFaults, "GetBaseParam's calls into the host");
}

void StageErrorBox()
{
    BeginStage("errorbox");
    CSession session;
    if (!session.Open())
        return;
    CHostOrderRecord record;
    FillTypicalOrder(&record);
    // Set after the typical fill so that the zero stands, in an order that is otherwise filled as
    // usual.
    record.m_fields.m_nVolDivide = 0;
    // Has to come before MakeTask: a modal box keeps the call from returning until it is answered.
    session.ExpectBoxes();
    // A marker address that is never dereferenced. Since it is not null, the check can tell a task
    // pointer left alone from one that MakeTask set to null.
    ITradeTask* const pUntouched = reinterpret_cast<ITradeTask*>(0x7A5C);
    ITradeTask* pTask = pUntouched;
    const int nFaults = BoundaryFaults();
    EnterCall("MakeTask");
    const int nMade = session.m_pRule->MakeTask(&record, &pTask);
    const BoxSeen& box = session.Boxes();
    if (!session.m_rule.Intact("MakeTask"))
        return;
    Check("MakeTask with slice size 0 fails and hands out no task", nMade == 0 && pTask == pUntouched,
          "result %d, task pointer %p", nMade, static_cast<void*>(pTask));
    Check("one modal box, owned by the owner window", box.nBoxes == 1 && box.hOwner == session.m_hOwner,
          "%d boxes, owner %p (expected %p)", box.nBoxes, static_cast<void*>(box.hOwner),
          static_cast<void*>(session.m_hOwner));
    CheckText("the box's caption", box.szCaption, "\xb0T\xae\xa7"); // 訊息
    CheckText("the box's text", box.szText,
              "\xa1u\xa9\xee\xb3\xe6\xa1v\xa4\xa3\xb1o\xac\xb0\xb9s"); // 「拆單」不得為零
    // A fixed prefix followed by the same bytes as the box's text. Has compares whole lines, so a
    // change to either part of the message must be made here too.
    constexpr const char* kLine = "CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskCenter error "
                                  "\xa1u\xa9\xee\xb3\xe6\xa1v\xa4\xa3\xb1o\xac\xb0\xb9s";
    Check("the error is logged after the box", session.Log().Has(kLine), "%d lines, looked for %s",
          session.Log().m_nLines, Show(kLine));
    session.NoFaultsSince(nFaults, "MakeTask's calls into the host");
}
