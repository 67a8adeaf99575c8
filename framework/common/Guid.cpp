#include "fw/Guid.h"

bool FwCreateGuidText(CString& strOut)
{
    strOut.Empty();
    GUID guid;
    if (CoCreateGuid(&guid) != S_OK)
        return false;
    // The system's text goes back to the system whatever becomes of the copy, which raises
    // std::bad_alloc without memory.
    struct CSystemText
    {
        RPC_CSTR pText = nullptr;
        ~CSystemText()
        {
            if (pText != nullptr)
                RpcStringFreeA(&pText);
        }
    } text;
    if (UuidToStringA(&guid, &text.pText) != RPC_S_OK || text.pText == nullptr)
        return false;
    strOut = reinterpret_cast<const char*>(text.pText);
    return true;
}
