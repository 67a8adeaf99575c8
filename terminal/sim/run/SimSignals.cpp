// Interrupts: Ctrl-C in a terminal window (SIGINT) or a request to end (SIGTERM) sets a flag that the event
// loop reads between steps, so that the log is flushed, the store written and the summary printed before
// the run ends with exit code 130. Standard C signals, the same on every platform.
#include "platform/SimPlatform.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t g_nSignal = 0;

extern "C" void OnInterrupt(int nSignal)
{
    g_nSignal = nSignal;
}
} // namespace

void SimCatchInterrupts()
{
    g_nSignal = 0;
    std::signal(SIGINT, &OnInterrupt);
    std::signal(SIGTERM, &OnInterrupt);
}

int SimInterruption()
{
    return g_nSignal;
}
