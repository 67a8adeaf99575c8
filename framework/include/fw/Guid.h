// A new GUID in its text form: 36 characters, lower-case hexadecimal digits in groups of 8-4-4-4-12 joined
// by hyphens, without braces (CoCreateGuid and UuidToStringA underneath).
#pragma once

#include "fw/CString.h"

// False (and the empty text) when the system gives no GUID.
bool FwCreateGuidText(CString& strOut);
