// The spread table stand-in as Microsoft's compiler would export it (name in daSpreadTable.def):
// Spread::GetInfo returning Microsoft's std::shared_ptr through the hidden result pointer, which the
// caller passes first and cleans up.
#include "MarketStore.h"
#include "MsvcShared.h"

extern "C" CMsvcSharedPtr<const SpreadInfo>* __cdecl MsvcSpreadGetInfo(
    CMsvcSharedPtr<const SpreadInfo>* pResult, std::int16_t nSpreadType)
{
    *pResult = CMsvcOwner<const SpreadInfo>::Share(Spread::GetInfo(nSpreadType));
    return pResult;
}
