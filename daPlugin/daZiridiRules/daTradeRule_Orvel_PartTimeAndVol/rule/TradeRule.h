// The rule object: at once the rule's settings panel (a hidden child window of the host's), the ITradeRule
// that the host holds, and the IdaTradeRuleDlg that the rule calls on itself. The host makes it with
// GetTradeRule and ends it with Release; every call comes on the thread that made the window.
#pragma once

#include "fw/CArray.h"
#include "fw/Window.h"
#include "host/HostCall.h"
#include "host/PluginInterfaces.h"

class CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;

// Where the bodies are: identity, lifetime and Initialize in rule/TradeRule.cpp; task creation in
// rule/TaskCreation.cpp; the parameter-string operations in rule/RuleParam.cpp; the panel, its window
// messages and SetDpi in rule/SettingsPanel.cpp.
class CdaTradeRule_Orvel_PartTimeAndVol : public CWnd, public IdaTradeRuleDlg, public ITradeRule
{
public:
    CdaTradeRule_Orvel_PartTimeAndVol();
    ~CdaTradeRule_Orvel_PartTimeAndVol() override;

    static constexpr UINT kWindowID = 5000;

    // ---- ITradeRule (text results in the host's call form, host/CallForms.h) ----
    using ITradeRule::GetRuleID;
    using ITradeRule::GetRuleName;
    CString* GetRuleID(CString* pResult) override;
    HWND GetHwnd() override;
    CWnd* GetWnd() override;
    int MakeTask(CHostOrderRecord* pRecord, ITradeTask** ppTask) override;
    int MakeTaskByParam(const CString& strParam, CHostOrderRecord* pRecord, ITradeTask** ppTask,
                        int* pbSending) override;
    int SetPanelParam(const CString& strParam) override;
    int GetBaseParam(const CString& strParam, CString* pResult) override;
    void Release() override;
    CString* GetRuleName(CString* pResult) override;
    void Reserved1(int nValue1, int nValue2, int nValue3) override;
    void Reserved2(int nValue) override;
    void SetDpi(int nDpi) override;

    // ---- IdaTradeRuleDlg ----
    CString GetVersion() override;
    int GetFlag() override;
    void Initialize(HWND hOwner, IRuleHost* pHost) override;
    CString MakeParam(std::int64_t tCreateTime, CString strTaskID) override;
    int SetParam(CString strParam) override;
    int CreateControls() override;
    int LayoutControls() override;
    int DestroyControls() override;
    int ApplyFont() override;

    // Task creation for MakeTask (empty string) and MakeTaskByParam (a stored string).
    int MakeTaskCenter(CString strParam, CHostOrderRecord* pRecord, ITradeTask** ppTask, int* pbSending);

    // ---- window messages ----
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnDestroy();
    const FwMessageMap* GetMessageMap() const override;

    // ---- for tests ----
    HWND PeekOwner() const { return m_hOwner; }
    IOrderSender* PeekOrderSender() const { return m_pOrderSender; }
    ITradeServices* PeekServices() const { return m_pServices; }
    IRuleHost* PeekHost() const { return m_pHost; }
    int PeekDpi() const { return m_nDpi; }
    const CUIntArray& PeekControlIDs() const { return m_arCtrlID; }
    HFONT PeekFont() const { return m_font; }
    CStatic* PeekLabels() const { return m_pLabels; }

private:
    // The frame of host-called operations (host/HostCall.h): a Release during one of them (from the
    // message loop of an error box, say) waits for the outermost to return.
    static constexpr const char* kHostCallLogPrefix = "CdaTradeRule_Orvel_PartTimeAndVol::";
    template <class... TPieces> void WriteHostCallLog(const TPieces&... pieces) { WriteRuleLog(pieces...); }
    // Labels, window and the object itself, once no operation of the rule is running.
    void Destroy();
    hostcall::CCount m_hostCalls;
    template <class TOwner> friend class hostcall::CScope;
    template <class TOwner> friend void hostcall::LogFailure(TOwner*, const char*, const char*) noexcept;
    // Writes a rule log line of the pieces (texts and C strings) to the host logger, asked anew for each
    // line; dropped without one. The line is made in one buffer of its length.
    template <class... TPieces> void WriteRuleLog(const TPieces&... pieces)
    {
        if (ITradeLogger* pLogger = GetRuleLogger())
        {
            const CString strLine = CString::Join({CString::CPiece(pieces)...});
            pLogger->WriteLog(1, &strLine);
        }
    }
    // The host's logger for the next line, or null.
    ITradeLogger* GetRuleLogger();

    // The steps of MakeTaskCenter (rule/TaskCreation.cpp). A failing step has released the handles it
    // opened that the task does not hold; MakeTaskCenter then deletes the task with its own.
    bool CheckOrderRecord(CHostOrderRecord* pRecord, const CString& strParam);
    bool OpenTaskSymbols(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask, CHostOrderRecord* pRecord);
    void IdentifyAndInitTask(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask, CString strParam,
                             CHostOrderRecord* pRecord);
    // Makes the panel font at the given height.
    void MakePanelFont(LONG nHeight);

    HWND m_hOwner;
    IOrderSender* m_pOrderSender;
    ITradeServices* m_pServices;
    IRuleHost* m_pHost;
    CFont m_font;
    CUIntArray m_arCtrlID;
    CStatic* m_pLabels;
    int m_nDpi;
};
