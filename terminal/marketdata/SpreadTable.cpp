// The spread table stand-in.
#include "MarketStore.h"

namespace Spread
{
std::shared_ptr<const SpreadInfo> GetInfo(std::int16_t nSpreadType)
{
    CMarketStore& store = CMarketStore::Get();
    const SpreadInfo* pInfo = store.FindSpread(nSpreadType);
    // Recorded after the lookup, since the line tells its outcome.
    store.RecordMade(
        [&] {
            return "Spread::GetInfo(" + std::to_string(nSpreadType) +
                   ")=" + (pInfo != nullptr ? "table" : "none");
        });
    if (pInfo == nullptr)
        return nullptr;
    // A copy of its own, so the caller's table stays valid when the store changes.
    return std::make_shared<const SpreadInfo>(*pInfo);
}
} // namespace Spread
