// The simulated process clock: one state for every platform; each platform's SimPlatform.cpp routes the
// clock the plug-in reads to SimNow and supplies SimRealNow.
#include "platform/SimPlatform.h"

namespace
{
bool g_bSimulated = false;
FwTime64 g_tSimulated = 0;
} // namespace

void SimUseSimulatedClock(FwTime64 tNow)
{
    g_tSimulated = tNow;
    g_bSimulated = true;
}

void SimSetSimulatedTime(FwTime64 tNow)
{
    g_tSimulated = tNow;
}

void SimUseRealClock()
{
    g_bSimulated = false;
}

FwTime64 SimNow()
{
    return g_bSimulated ? g_tSimulated : SimRealNow();
}
