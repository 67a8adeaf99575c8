// The word that the host's task list shows for a task status: the single bits first (sending, awaiting
// confirmation, watching, completed), then the values 0 (not started) and 16 (error); others show nothing.
#pragma once

#include "fw/CString.h"

CString GetTaskStatusWord(int nStatus);
