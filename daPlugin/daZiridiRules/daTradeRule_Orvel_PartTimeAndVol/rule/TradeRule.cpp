// The rule object's identity, its binding to the host and its end.
#include "rule/TradeRule.h"

#include "host/HostCall.h"
#include "res/PluginModule.h"
#include "res/Resource.h"

namespace
{
const char kRuleID[] = "E5206F73-F8E2-4249-A528-A8C55C3B54BF";
const char kVersion[] = "1.00";
} // namespace

CdaTradeRule_Orvel_PartTimeAndVol::CdaTradeRule_Orvel_PartTimeAndVol()
    : m_hOwner(nullptr), m_pOrderSender(nullptr), m_pServices(nullptr), m_pHost(nullptr), m_pLabels(nullptr),
      m_nDpi(96)
{
}

// Members go in reverse order of declaration (the id array, then the font), then the window base.
CdaTradeRule_Orvel_PartTimeAndVol::~CdaTradeRule_Orvel_PartTimeAndVol() = default;

ITradeLogger* CdaTradeRule_Orvel_PartTimeAndVol::GetRuleLogger()
{
    return m_pServices != nullptr ? m_pServices->GetLogger() : nullptr;
}

CString* CdaTradeRule_Orvel_PartTimeAndVol::GetRuleID(CString* pResult)
{
    // One text for the process, handed out as shared copies; made at the first call that finds the memory
    // (without it the host gets an empty text, not an exception).
    return FwReturnString(pResult, hostcall::Run(this, "GetRuleID", CString(),
                                                 [&]
                                                 {
                                                     static const CString s_strRuleID(kRuleID);
                                                     return s_strRuleID;
                                                 }));
}

HWND CdaTradeRule_Orvel_PartTimeAndVol::GetHwnd()
{
    CModuleContext context(GetPluginModuleState());
    return GetSafeHwnd();
}

CWnd* CdaTradeRule_Orvel_PartTimeAndVol::GetWnd()
{
    CModuleContext context(GetPluginModuleState());
    return this;
}

CString* CdaTradeRule_Orvel_PartTimeAndVol::GetRuleName(CString* pResult)
{
    return FwReturnString(pResult, hostcall::Run(this, "GetRuleName", CString(),
                                                 [&] { return GetPluginString(IDS_RULE_NAME); }));
}

void CdaTradeRule_Orvel_PartTimeAndVol::Reserved1(int, int, int) {}

void CdaTradeRule_Orvel_PartTimeAndVol::Reserved2(int) {}

CString CdaTradeRule_Orvel_PartTimeAndVol::GetVersion()
{
    return hostcall::Run(this, "GetVersion", CString(), [&] { return CString(kVersion); });
}

int CdaTradeRule_Orvel_PartTimeAndVol::GetFlag()
{
    return 1;
}

void CdaTradeRule_Orvel_PartTimeAndVol::Initialize(HWND hOwner, IRuleHost* pHost)
{
    m_hOwner = hOwner;
    // The order sender is asked first, then the services; later uses test each for null.
    m_pOrderSender = pHost != nullptr ? pHost->GetOrderSender() : nullptr;
    m_pServices = pHost != nullptr ? pHost->GetServices() : nullptr;
    m_pHost = pHost;
}

void CdaTradeRule_Orvel_PartTimeAndVol::Release()
{
    // Carried out when the outermost running operation returns (at once when none runs).
    hostcall::Run(this, "Release", 0,
                  [&]
                  {
                      m_hostCalls.Release();
                      return 0;
                  });
}

void CdaTradeRule_Orvel_PartTimeAndVol::Destroy()
{
    CModuleContext context(GetPluginModuleState());
    // Deleting a label whose window still exists destroys that window.
    delete[] m_pLabels;
    m_pLabels = nullptr;
    DestroyWindow();
    delete this;
}
