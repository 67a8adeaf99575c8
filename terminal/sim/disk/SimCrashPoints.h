// A test aid: DASIM_CRASH_AT=<point>:<n> in the environment ends dasim at once, as a kill would (no handler,
// no flush), the n-th time the run reaches the named point of handing a batch to the exchange, so that a
// test can stop it where a crash costs most and check what a resume makes of it. The points:
//
//   before-write  inside SendOrders, before the store is written ahead of the batch
//   mid-write     in the middle of that write (half of its bytes written)
//   after-write   after the write, before the exchange sees any slice of the batch
//   after-slice   after each slice the exchange accepted (its journal line written)
//   after-batch   after the whole batch, accepted and synced
#pragma once

#include <string>

// Reads the setting (an empty text: none); false with the reason when it is not <point>:<n> with a known
// point and n from 1.
bool SimSetCrashPoint(const std::string& strSetting, std::string* pError);
// Counts one passing of the point and ends the process when it is the one asked for.
void SimCrashPoint(const char* pszPoint);
