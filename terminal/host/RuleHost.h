// The host object a rule receives from GetTradeRule: it hands out the host's order sender and trade
// services, either of which may be missing (null).
#pragma once

#include "host/HostServices.h"

class CRuleHost : public IRuleHost
{
public:
    CRuleHost(ITradeServices* pServices, IOrderSender* pSender) : m_pServices(pServices), m_pSender(pSender)
    {
    }

    ITradeServices* GetServices() override { return m_pServices; }
    IOrderSender* GetOrderSender() override { return m_pSender; }

private:
    ITradeServices* m_pServices;
    IOrderSender* m_pSender;
};
