/*
 * Hands each event, detail, note, warning and error of a run to the writers in the order they were
 * added, and works out the seconds and local clock text an event carries. Times count from the
 * moment SetStart stored, so that has to be set before the first event. Warnings and errors also
 * go to the error stream, when there is one. Finish ends the writers and reports the first
 * failure.
 */
#include "output/SimOutput.h"

#include "fw/CString.h"
#include "fw/Clock.h"

#include <cerrno>
#include <cstring>

// Minus one takes the singular too: -1 gives "-1 lot", while 0 gives "0 lots".
std::string Counted(long long n, const char* pszOne, const char* pszMany)
{
    return std::to_string(n) + " " + (n == 1 || n == -1 ? pszOne : pszMany);
}

bool FinishStream(std::FILE* pOut, std::string* pError)
{
    // Cleared so that a stale value from some earlier call is not given as the reason. When only
    // ferror reports a failure, from an older write, errno can still be 0 and the general wording
    // is used.
    errno = 0;
    if (std::fflush(pOut) == 0 && std::ferror(pOut) == 0)
        return true;
    if (pError != nullptr)
        *pError = std::string("cannot write the standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "a write to it failed");
    return false;
}

std::string CSimOutput::LocalText(FwTime64 tTime, const char* pszFormat)
{
    struct tm calendar = {};
    // A time that has no local calendar form still yields a text, so callers need no error path.
    if (!FwLocalTime(tTime, &calendar))
        return "?";
    return FwFormatTime(pszFormat, calendar).GetString();
}

std::string CSimOutput::Stamp(FwTime64 tNow) const
{
    // Days are compared as local calendar dates, not as spans of 24 hours: a start at 23:59:30
    // puts the date into the stamp 60 seconds later.
    const bool bSameDay = LocalText(tNow, "%Y%m%d") == LocalText(m_tStart, "%Y%m%d");
    return "[+" + std::to_string(tNow - m_tStart) + "s " +
           LocalText(tNow, bSameDay ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S") + "]";
}

void CSimOutput::AddWriter(std::unique_ptr<ISimWriter> pWriter, bool bWantsFields)
{
    m_writers.push_back(std::move(pWriter));
    // Once one writer wants fields this stays true, whichever writers are added after it.
    m_bWantsFields = m_bWantsFields || bWantsFields;
}

void CSimOutput::Event(FwTime64 tNow, const char* pszEvent, const std::string& strText, nlohmann::json fields,
                       const ISimPlanRows* pPlan)
{
    // The line lives only for this call and the plan is borrowed from the caller, so a writer that
    // needs either later has to copy it.
    CSimEventLine line;
    line.nT = tNow - m_tStart;
    line.strClock = LocalText(tNow, "%Y-%m-%d %H:%M:%S");
    line.pszEvent = pszEvent;
    line.strText = strText;
    line.fields = std::move(fields);
    line.pPlan = pPlan;
    const std::string strStamp = Stamp(tNow);
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->WriteEvent(line, strStamp);
}

void CSimOutput::Detail(const std::string& strText)
{
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->WriteDetail(strText);
}

void CSimOutput::Note(const std::string& strText, nlohmann::json fields, const char* pszEvent)
{
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->WriteNote(pszEvent, strText, fields);
}

void CSimOutput::Warning(const std::string& strText)
{
    if (m_pErr != nullptr)
    {
        std::fprintf(m_pErr, "dasim: warning: %s\n", strText.c_str());
        std::fflush(m_pErr);
    }
    // The message travels as a field and the note's text stays empty, so the JSON stream carries
    // "message" and no "text".
    nlohmann::json fields = nlohmann::json::object();
    fields["message"] = strText;
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->WriteNote("warning", std::string(), fields);
}

void CSimOutput::Error(const std::string& strText, int nExit)
{
    if (m_pErr != nullptr)
    {
        std::fprintf(m_pErr, "dasim: %s\n", strText.c_str());
        std::fflush(m_pErr);
    }
    nlohmann::json fields = nlohmann::json::object();
    fields["message"] = strText;
    fields["exit"] = nExit;
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->WriteNote("error", std::string(), fields);
}

void CSimOutput::Flush()
{
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
        pWriter->Flush();
}

bool CSimOutput::Finish(std::string* pError)
{
    if (m_bFinished)
        return true;
    // Set before the loop, so that no writer is ended twice; a later call returns true at once and
    // leaves pError alone.
    m_bFinished = true;
    bool bOk = true;
    for (const std::unique_ptr<ISimWriter>& pWriter : m_writers)
    {
        std::string strError;
        // Finish stands before bOk in the condition, so the remaining writers are still ended
        // after one has failed, while only the first reason is kept.
        if (!pWriter->Finish(&strError) && bOk)
        {
            bOk = false;
            if (pError != nullptr)
                *pError = strError;
        }
    }
    return bOk;
}
