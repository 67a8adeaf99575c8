/*
 * Writes the run's timeline to one stream, as aligned text for a person or as one JSON object per
 * line, and flushes after each write so that a reader of a pipe or file follows the run live.
 * Times count from the start given to SetStart, so it must be called before the first event.
 */
#include "SimOutput.h"

#include "fw/CString.h"
#include "fw/Clock.h"

std::string CSimOutput::LocalText(FwTime64 tTime, const char* pszFormat)
{
    struct tm calendar = {};
    if (!FwLocalTime(tTime, &calendar))
        return "?";
    return FwFormatTime(pszFormat, calendar).GetString();
}

std::string CSimOutput::Stamp(FwTime64 tNow) const
{
    // Compared as local calendar days: a run started at 23:59:50 shows the full date from midnight
    // on.
    const bool bSameDay = LocalText(tNow, "%Y%m%d") == LocalText(m_tStart, "%Y%m%d");
    return "[+" + std::to_string(tNow - m_tStart) + "s " +
           LocalText(tNow, bSameDay ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S") + "]";
}

void CSimOutput::Event(FwTime64 tNow, const char* pszEvent, const std::string& strText, nlohmann::json fields)
{
    if (m_bJson)
    {
        nlohmann::json line = nlohmann::json::object();
        line["t"] = tNow - m_tStart;
        line["clock"] = LocalText(tNow, "%Y-%m-%d %H:%M:%S");
        line["event"] = pszEvent;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            line[it.key()] = it.value();
        // With the replace handler, text that is not valid UTF-8 is written with replacement
        // characters; the default handler would throw here.
        std::fprintf(m_pOut, "%s\n",
                     line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    else
    {
        std::fprintf(m_pOut, "%s %-9s %s\n", Stamp(tNow).c_str(), pszEvent, strText.c_str());
    }
    std::fflush(m_pOut);
}

void CSimOutput::Detail(const std::string& strText)
{
    if (m_bJson)
        return;
    std::fprintf(m_pOut, "%*s%s\n", 14, "", strText.c_str());
    std::fflush(m_pOut);
}

void CSimOutput::Note(const std::string& strText, nlohmann::json fields)
{
    if (m_bJson)
    {
        nlohmann::json line = nlohmann::json::object();
        line["event"] = "note";
        line["text"] = strText;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            line[it.key()] = it.value();
        std::fprintf(m_pOut, "%s\n",
                     line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    else
    {
        std::fprintf(m_pOut, "dasim: %s\n", strText.c_str());
    }
    std::fflush(m_pOut);
}
