// Fuzzer: the input read as a sequence of host calls on one order, the host calling the task back from
// inside any of its services (support/HostCallModel.h): which call comes next, its arguments, the
// clock's moves, and which service calls back with what, each from the next two bytes. After every call,
// the nested ones included, the model's invariants must hold: no lot lost or sent twice, no slice handed
// out while in flight, a stored string listing exactly what is pending, a stop never undone, a released
// task neither carried out nor calling the host and gone once its last call returns.
//
// Input: any bytes; the order, the start of the clock and the number of steps come first, then the
// calls. A sequence ends with the input (or when the task is released).
#include "FuzzSupport.h"
#include "support/HostCallModel.h"

#include <cstdint>

namespace
{
// A sequence is at most this long; an input that runs out ends it sooner.
constexpr int kMaxSteps = 16;
// The models' trace and lists, kept from one input to the next.
CHostCallModel::Room s_room;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFuzzWorld::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    if (nSize > 1 << 12)
        return 0;
    CFuzzWorld& world = CFuzzWorld::Get();
    {
        CByteChoices choices(pData, nSize);
        world.Clock().Set(ChooseStart(choices));
        const HarnessOrder order = ChooseOrder(choices);
        const int nSteps = static_cast<int>(choices.Between(1, kMaxSteps));
        CHostCallModel model(choices, world.Clock(), world.Host(), world.Rule(), world.Records(), s_room);
        if (!model.Run(order, nSteps))
            FuzzFail(model.Failure());
    }
    world.Finish();
    return 0;
}
