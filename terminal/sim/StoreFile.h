// The host's store of its tasks across runs, kept in a JSON file so that a later run re-creates the tasks
// where they were: for each task its order, the parameter string the rule gave for it, and what the host
// knows that the string does not say: whether the user had stopped the task. The store also keeps the
// simulated time at which it was written, from which a resumed run's clock goes on.
#pragma once

#include "SimOrder.h"

#include "fw/Platform.h"

#include <optional>
#include <string>
#include <vector>

struct CStoredTask
{
    int nNumber = 0;
    CSimOrder order;
    std::string strParam;  // code page 950 bytes, as the rule gave it
    bool bStopped = false; // stopped by the user: stopped again before it sees a quote or a due check
};

struct CStore
{
    std::vector<CStoredTask> tasks;
    std::optional<FwTime64> tWritten; // the clock when written; none in stores of the first format
};

// Written to a temporary file beside the target and renamed over it, so that a reader never sees half a
// store. False with a one-line reason.
bool SaveStore(const std::string& strPath, const CStore& store, std::string* pError);
bool LoadStore(const std::string& strPath, CStore* pStore, std::string* pError);

// The host's check of a stored parameter string before it hands it to the rule: the version, a creation
// time that is a calendar time, an identity, and a progress list of whole numbers and prices when there
// is one. False with the reason.
bool CheckStoredParam(const std::string& strParam, std::string* pError);
