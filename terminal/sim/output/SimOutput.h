// The output part (output/): what a run shows and writes (the timeline, the JSON stream, the chart, the
// plan shown); it keeps nothing across runs and never reads the store or the exchange.
//
// The simulator's output: every event of the run goes to the writers the user chose: the timeline for a
// person (SimTimelineWriter), the JSON event stream (SimJsonWriter, its schema in
// docs/dasim-events.schema.json) and the chart (SimChart). Problems go to stderr as well, one line each.
#pragma once

#include "fw/Platform.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The version of the JSON event stream: every event carries it; a change of meaning or of a type raises it.
constexpr int kSimEventsVersion = 5;

// A slice of a plan as the writers show it: the number it will carry when it is sent, its lots and price,
// and the market second it is due.
struct CSimPlanRow
{
    long long nNumber = 0;
    long long nLots = 0;
    double fPrice = 0.0;
    std::int64_t nDue = 0;
};

// The slices of a plan, read one at a time, so that a writer streams a plan of any size without a copy.
class ISimPlanRows
{
public:
    virtual ~ISimPlanRows() = default;
    virtual size_t Count() const = 0;
    virtual CSimPlanRow Row(size_t n) const = 0;
};

// One event as the writers receive it: the market second, the local clock text, its kind, the line a
// person reads (UTF-8), the fields of its JSON form and the plan the event made, if it made one ("plan"
// among the fields of its JSON form).
struct CSimEventLine
{
    std::int64_t nT = 0;
    std::string strClock;
    const char* pszEvent = "";
    std::string strText;
    nlohmann::json fields;
    const ISimPlanRows* pPlan = nullptr;
};

class ISimWriter
{
public:
    virtual ~ISimWriter() = default;
    virtual void WriteEvent(const CSimEventLine& line, const std::string& strStamp) = 0;
    // Lines under the last event (the JSON form carries the same in its fields).
    virtual void WriteDetail(const std::string& strText) = 0;
    // A line about the run itself, without a time stamp; warnings and errors are also on stderr.
    virtual void WriteNote(const char* pszEvent, const std::string& strText,
                           const nlohmann::json& fields) = 0;
    // Hands what is written so far to the system (a run on the real clock does so after each step).
    virtual void Flush() = 0;
    // Called once when the run ends, whatever its outcome.
    virtual bool Finish(std::string* pError) = 0;
};

// A writer's end on a stream: what is left handed to the system; false with "cannot write the standard
// output: REASON" (a full disk, a closed pipe) when that or an earlier write failed.
bool FinishStream(std::FILE* pOut, std::string* pError);

std::unique_ptr<ISimWriter> MakeTimelineWriter(std::FILE* pOut);
std::unique_ptr<ISimWriter> MakeJsonWriter(std::FILE* pOut);

class CSimOutput
{
public:
    // pErr null: problems reach the writers only (a quiet run of a comparison, which has none).
    explicit CSimOutput(std::FILE* pErr = stderr) : m_pErr(pErr) {}

    void AddWriter(std::unique_ptr<ISimWriter> pWriter, bool bWantsFields);
    // The moment market second 0 stands for: the first run's start, in a resumed run too.
    void SetStart(FwTime64 tStart) { m_tStart = tStart; }
    FwTime64 GetStart() const { return m_tStart; }
    // False when only the timeline is written: callers may skip building fields that no one reads.
    bool WantsFields() const { return m_bWantsFields; }

    // pPlan: the plan the event made, read by the writers before Event returns.
    void Event(FwTime64 tNow, const char* pszEvent, const std::string& strText, nlohmann::json fields,
               const ISimPlanRows* pPlan = nullptr);
    void Detail(const std::string& strText);
    void Note(const std::string& strText, nlohmann::json fields = nlohmann::json::object(),
              const char* pszEvent = "note");
    // A problem that does not stop the run, and one that does: one line on stderr ("dasim: warning: ..."
    // and "dasim: ..."), and an event for the writers.
    void Warning(const std::string& strText);
    void Error(const std::string& strText, int nExit);
    void Flush();
    // Ends every writer; false with the first one's reason.
    bool Finish(std::string* pError);

    // "[+90s 09:01:30]"; the date is added when it is not the start's.
    std::string Stamp(FwTime64 tNow) const;
    static std::string LocalText(FwTime64 tTime, const char* pszFormat);

private:
    std::FILE* m_pErr;
    std::vector<std::unique_ptr<ISimWriter>> m_writers;
    bool m_bWantsFields = false;
    bool m_bFinished = false;
    FwTime64 m_tStart = 0;
};

// "1 lot", "2 lots": a count and its word, for the timeline.
std::string Counted(long long n, const char* pszOne, const char* pszMany);
