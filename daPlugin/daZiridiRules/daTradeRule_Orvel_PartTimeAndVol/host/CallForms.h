// How texts cross the host boundary. The host is a 32-bit Windows program built with Microsoft's
// compiler, whose C++ calls pass texts in two forms that another compiler would not choose by itself:
// - a text result: the caller passes room for it right after `this` (the first stack argument); the callee
//   constructs the text there and returns the room's address;
// - a text by value: one pointer to the characters in the argument area, one reference that the caller
//   made and the callee releases.
// The interfaces in this folder declare their slots in exactly these forms (a CString* first parameter and
// result, a CStringArg parameter), so every compiler makes the host's machine calls. Each interface adds
// the plain C++ forms beside them for the plug-in's own code and for hosts written with these headers.
#pragma once

#include "fw/CString.h"

#include <new>
#include <utility>

// A text by value: trivially copyable, so it travels as the bare pointer.
struct CStringArg
{
    char* m_pszData;
};

// Caller: one new reference to str, handed to the callee.
inline CStringArg FwPassString(const CString& str)
{
    return CStringArg{CString(str).Detach()};
}

// Callee: takes over the reference the caller handed over; the text is released with the result.
inline CString FwTakeString(CStringArg arg) noexcept
{
    return CString::Attach(arg.m_pszData);
}

// Callee: constructs the result in the caller's room. A call without room gets no text.
inline CString* FwReturnString(CString* pResult, CString str) noexcept
{
    return pResult == nullptr ? nullptr : ::new (static_cast<void*>(pResult)) CString(std::move(str));
}

// Caller: room for a text result, and the text the callee constructed there.
template <class TCall> CString FwCallForString(TCall&& fnCall)
{
    alignas(CString) unsigned char aRoom[sizeof(CString)];
    CString* pRoom = reinterpret_cast<CString*>(aRoom);
    fnCall(pRoom);
    CString str(std::move(*pRoom));
    pRoom->~CString();
    return str;
}
