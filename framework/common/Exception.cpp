/*
 * Raises the framework's exceptions and describes their HRESULT with string literals, so what()
 * allocates nothing.
 */
#include "fw/Exception.h"

const char* CFwException::what() const noexcept
{
    switch (m_hrResult)
    {
    case E_INVALIDARG:
        return "invalid argument (E_INVALIDARG)";
    case E_FAIL:
        return "unspecified failure (E_FAIL)";
    default:
        return "framework error";
    }
}

void FwThrowInvalidArg()
{
    throw CInvalidArgException();
}

void FwThrowHResult(HRESULT hr)
{
    // Handlers for CInvalidArgException catch this code whichever function raised it.
    if (hr == E_INVALIDARG)
        throw CInvalidArgException();
    throw CFwException(hr);
}
