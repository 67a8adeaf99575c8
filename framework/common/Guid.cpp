#include "fw/Guid.h"

bool FwCreateGuidText(CString& strOut)
{
    strOut.Empty();
    GUID guid;
    if (CoCreateGuid(&guid) != S_OK)
        return false;
    RPC_CSTR pText = nullptr;
    if (UuidToStringA(&guid, &pText) != RPC_S_OK || pText == nullptr)
        return false;
    strOut = reinterpret_cast<const char*>(pText);
    RpcStringFreeA(&pText);
    return true;
}
