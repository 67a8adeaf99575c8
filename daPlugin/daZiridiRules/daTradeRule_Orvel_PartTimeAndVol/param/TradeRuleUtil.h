// The stateless helper that the rule object and every task hold: the error box of task creation and the
// two splitters of the parameter string.
#pragma once

#include "fw/CArray.h"
#include "fw/CString.h"

class CTradeRuleUtil
{
public:
    // A modal error box owned by hOwner with caption resource 5053 and flags MB_ICONERROR |
    // MB_SETFOREGROUND; returns when the user has closed it. Runs in the plug-in's module context.
    void ShowErrorBox(HWND hOwner, CString strText) const;

    // The four field values F00..F03 of a parameter string (a field whose marker is missing: empty).
    void SplitParamFields(const CString& strParam, CStringArray& arrFields) const;

    // Every comma-terminated piece after "_#F03=", empty pieces included; nothing without the marker.
    void SplitProgressItems(const CString& strParam, CStringArray& arrItems) const;
};
