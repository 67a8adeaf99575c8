// Fuzzer: a stored parameter string, as the host hands it back, into MakeTaskByParam (on the fuzz world's
// rule over its fake host). The task that comes back is described (GetDisplayInfo), re-created from the
// string it gave, driven to its end (CheckSendOrder: the first slices one by one, the rest in one batch)
// and released; every step is
// compared with the reference model of the order: no error may reach the host, the lots received and
// pending never exceed the order, and nothing may stay behind.
//
// Input: an optional first line of up to five decimal numbers "vol divide interval lot flags" (missing
// ones keep 10000 3000 30 1000 0; flags 1: the host offers no symbol information), then the stored
// string: every byte after that line. An input whose first line holds anything else is all string.
#include "FuzzSupport.h"
#include "support/TaskHarness.h"

#include <cstdint>
#include <string>

namespace
{
bool IsHeaderLine(const std::string& strLine)
{
    if (strLine.empty() || strLine.size() > 80)
        return false;
    for (char ch : strLine)
        if (!(ch == ' ' || ch == '-' || (ch >= '0' && ch <= '9')))
            return false;
    return true;
}

// The order of the first line; the stored string is the rest.
HarnessOrder ReadOrder(std::string& strText)
{
    HarnessOrder order;
    const size_t nBreak = strText.find('\n');
    if (nBreak == std::string::npos || !IsHeaderLine(strText.substr(0, nBreak)))
        return order;
    int* const pNumbers[4] = {&order.nVol, &order.nDivide, &order.nInterval, &order.nLot};
    int nFlags = 0;
    size_t nPos = 0;
    const std::string strLine = strText.substr(0, nBreak);
    for (int i = 0; i < 5; ++i)
    {
        while (nPos < strLine.size() && strLine[nPos] == ' ')
            ++nPos;
        if (nPos >= strLine.size())
            break;
        size_t nEnd = strLine.find(' ', nPos);
        if (nEnd == std::string::npos)
            nEnd = strLine.size();
        const int nValue = ModelReadInteger(strLine.substr(nPos, nEnd - nPos));
        if (i < 4)
            *pNumbers[i] = nValue;
        else
            nFlags = nValue;
        nPos = nEnd;
    }
    order.bSymbolInfo = (nFlags & 1) == 0;
    strText.erase(0, nBreak + 1);
    return order;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFuzzWorld::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    if (nSize > 1 << 16)
        return 0;
    CFuzzWorld& world = CFuzzWorld::Get();
    std::string strText(reinterpret_cast<const char*>(pData), nSize);
    const HarnessOrder order = ReadOrder(strText);
    {
        CTaskHarness harness(world.Clock(), world.Host(), world.Rule(), world.Records(),
                             &world.HarnessRoom());
        auto check = [&](bool bOk)
        {
            if (!bOk)
                FuzzFail(harness.Failure() + "\ncalls:\n" + harness.Journal());
        };
        bool bMade = false;
        check(harness.MakeFromParam(order, strText, &bMade));
        if (bMade)
        {
            check(harness.Display());
            if (!harness.LastParam().empty() && harness.CanComeBack())
            {
                world.Clock().Advance(7);
                check(harness.Restart());
            }
            check(harness.SendAllInFew(3));
            check(harness.Display());
            check(harness.State());
        }
        check(harness.Finish());
    }
    world.Finish();
    return 0;
}
