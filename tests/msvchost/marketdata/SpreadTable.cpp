// A spread table as the terminal's might be, built by clang for the MSVC ABI: Spread::GetInfo returns
// std::shared_ptr by value, which this ABI passes back through a hidden result pointer. Knows the stock
// table of the exchange (type 1).
#include "MiniStd.h"

struct SpreadInfo
{
    short m_nWord0;
    short m_nDecimals;
    short m_nFixedTick;
    short m_nWord6;
    struct
    {
        int m_nLower;
        int m_nUpper;
        short m_nTick;
        short m_nWord;
    } m_aBands[16];
};
static_assert(sizeof(SpreadInfo) == 200);

namespace Spread
{
__declspec(dllexport) std::shared_ptr<const SpreadInfo> GetInfo(short nSpreadType)
{
    standin::RecordNumber("Spread::GetInfo(", nSpreadType, ")");
    if (nSpreadType != 1)
        return std::shared_ptr<const SpreadInfo>();
    SpreadInfo info;
    memset(&info, 0, sizeof(info));
    info.m_nDecimals = 2;
    const int aBounds[] = {0, 1000, 5000, 10000, 50000, 100000, 2147483647};
    const short aTicks[] = {1, 5, 10, 50, 100, 500};
    for (int i = 0; i < 6; ++i)
        info.m_aBands[i] = {aBounds[i], aBounds[i + 1], aTicks[i], 0};
    return std::shared_ptr<const SpreadInfo>::Make(info);
}
} // namespace Spread
