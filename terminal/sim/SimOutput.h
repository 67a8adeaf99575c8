// The simulator's timeline for a person: one line per event, stamped with the market time (seconds
// from the start) and the clock, in UTF-8; or the same events as JSON lines.
#pragma once

#include "fw/Platform.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

class CSimOutput
{
public:
    CSimOutput(std::FILE* pOut, bool bJson) : m_pOut(pOut), m_bJson(bJson) {}

    void SetStart(FwTime64 tStart) { m_tStart = tStart; }
    bool IsJson() const { return m_bJson; }

    // One event: its name, the text a person reads (UTF-8) and the fields of its JSON form.
    void Event(FwTime64 tNow, const char* pszEvent, const std::string& strText, nlohmann::json fields);
    // A line under the last event (text only; its JSON form carries the same in its fields).
    void Detail(const std::string& strText);
    // A line about the run itself, without a time stamp.
    void Note(const std::string& strText, nlohmann::json fields = nlohmann::json::object());

    // "[+90s 09:01:30]"; the date is added when it is not the start's.
    std::string Stamp(FwTime64 tNow) const;
    static std::string LocalText(FwTime64 tTime, const char* pszFormat);

private:
    std::FILE* m_pOut;
    bool m_bJson;
    FwTime64 m_tStart = 0;
};
