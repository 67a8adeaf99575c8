// The framework's error type: an exception carrying an HRESULT. Out-of-range container indexes raise the
// invalid-argument form; time conversions of the plug-in raise E_FAIL or E_INVALIDARG through it.
#pragma once

#include "fw/Platform.h"

#include <exception>

class CFwException : public std::exception
{
public:
    explicit CFwException(HRESULT hr) noexcept : m_hrResult(hr) {}
    HRESULT GetResult() const noexcept { return m_hrResult; }
    const char* what() const noexcept override;

private:
    HRESULT m_hrResult;
};

class CInvalidArgException : public CFwException
{
public:
    CInvalidArgException() noexcept : CFwException(E_INVALIDARG) {}
};

[[noreturn]] void FwThrowInvalidArg();
[[noreturn]] void FwThrowHResult(HRESULT hr);
