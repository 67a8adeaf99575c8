// The heap's test seam (fw/Memory.h).
#include "fw/Memory.h"

FwAllocationFilter fwdetail::g_pfnAllocationFilter = nullptr;

void FwSetAllocationFilter(FwAllocationFilter pfnFilter) noexcept
{
    fwdetail::g_pfnAllocationFilter = pfnFilter;
}
