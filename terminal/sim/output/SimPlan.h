// The host's own view of a task's pending slices: the lots and price of each, as the task's progress
// list gives them, and the moment the host expects it to go, from what it knows of the rule (the first
// due at a slicing, restore or start, each next one interval later). The simulator wakes on these moments
// and draws them; the task's list stays the truth of what is pending.
//
// Kept in a deque so that a slice sent from the front leaves in constant time; every operation is linear
// in the slices it touches.
#pragma once

#include "fw/Platform.h"

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct CPlanSlice
{
    int nLots = 0;
    double fPrice = 0.0;
    FwTime64 tDue = 0;
    std::string strSlicingID; // the id the rule gave the slices of one slicing; empty for restored ones
};

class CSimPlan
{
public:
    using CPending = std::vector<std::pair<int, double>>; // lots and price of each pending slice

    size_t Size() const { return m_slices.size(); }
    bool IsEmpty() const { return m_slices.empty(); }
    const CPlanSlice& Front() const { return m_slices.front(); }
    const CPlanSlice& operator[](size_t n) const { return m_slices[n]; }
    void Clear() { m_slices.clear(); }

    // Makes the plan match the task's progress list: slices the host did not see go leave from the
    // front, new ones (a slicing, a restore) join at the back due from tFirst, nInterval apart, with
    // strSlicingID; the lots and prices are the list's.
    void Sync(const CPending& pending, FwTime64 tFirst, int nInterval, const std::string& strSlicingID);
    // A slice the task handed to the sender: the first planned one of its slicing and lots, else the
    // first of its lots. Usually the front, so a send in plan order costs one step.
    void TakeSent(int nLots, const std::string& strSlicingID);
    // The slices of one slicing (every slice for an empty id) leave the plan.
    void Cancel(const std::string& strSlicingID);
    // The slices of one slicing (every slice for an empty id) are due again from tFirst, nInterval apart.
    void Retime(const std::string& strSlicingID, FwTime64 tFirst, int nInterval);

private:
    std::deque<CPlanSlice> m_slices;
};

// Slicing ids compare without regard to case, as the rule compares them.
bool SameSlicingID(const std::string& a, const std::string& b);
