// The host's store of its tasks across runs: for each task its order and the parameter string the rule
// gave for it, kept in a JSON file, so that a later run re-creates the tasks where they stopped.
#pragma once

#include "SimOrder.h"

#include <string>
#include <vector>

struct CStoredTask
{
    int nNumber = 0;
    CSimOrder order;
    std::string strParam; // code page 950 bytes, as the rule gave it
};

// Written to a temporary file beside the target and renamed over it, so that a reader never sees half a
// store. False with a one-line reason.
bool SaveStore(const std::string& strPath, const std::vector<CStoredTask>& tasks, std::string* pError);
bool LoadStore(const std::string& strPath, std::vector<CStoredTask>* pTasks, std::string* pError);

// The host's check of a stored parameter string before it hands it to the rule: the version, a creation
// time that is a calendar time, an identity, and a progress list of whole numbers and prices when there
// is one. False with the reason.
bool CheckStoredParam(const std::string& strParam, std::string* pError);
