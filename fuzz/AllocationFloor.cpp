// What libFuzzer and the sanitizers cost on this machine for an input that does nothing but allocate: the
// most executions per second a fuzzer can reach when its input makes that many allocations, whatever the
// plug-in does besides (scripts/run-fuzz --floor). DA_FLOOR_ALLOCATIONS blocks per input (default 100), of
// the sizes the plug-in's texts and records have, each written, at most 64 alive at once, all freed before
// the input ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
long g_nAllocations = 100;
void* g_apAlive[64];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* pszCount = std::getenv("DA_FLOOR_ALLOCATIONS"))
        g_nAllocations = std::strtol(pszCount, nullptr, 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    unsigned nMix = 0;
    for (size_t i = 0; i < nSize; ++i)
        nMix = nMix * 31 + pData[i];
    for (long i = 0; i < g_nAllocations; ++i)
    {
        void*& pSlot = g_apAlive[i % 64];
        std::free(pSlot);
        const size_t nBytes = 16 + (nMix + static_cast<unsigned>(i) * 37) % 200;
        pSlot = std::malloc(nBytes);
        if (pSlot != nullptr)
            std::memset(pSlot, static_cast<int>(i), nBytes < 32 ? nBytes : 32);
    }
    for (void*& pSlot : g_apAlive)
    {
        std::free(pSlot);
        pSlot = nullptr;
    }
    return 0;
}
