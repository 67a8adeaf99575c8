// The timeline for a person: one line per event, stamped with the market time and the clock, and the
// detail lines under it. Warnings and errors are on stderr already, so the timeline leaves them out.
#include "output/SimOutput.h"

#include <cstring>

namespace
{
// The event's column holds the longest kind, "reschedule", and one blank.
constexpr int kEventWidth = 10;

class CTimelineWriter : public ISimWriter
{
public:
    explicit CTimelineWriter(std::FILE* pOut) : m_pOut(pOut) {}

    void WriteEvent(const CSimEventLine& line, const std::string& strStamp) override
    {
        std::fprintf(m_pOut, "%s %-*s %s\n", strStamp.c_str(), kEventWidth, line.pszEvent,
                     line.strText.c_str());
    }
    void WriteDetail(const std::string& strText) override
    {
        std::fprintf(m_pOut, "%*s%s\n", 14, "", strText.c_str());
    }
    void WriteNote(const char* pszEvent, const std::string& strText, const nlohmann::json&) override
    {
        if (std::strcmp(pszEvent, "warning") != 0 && std::strcmp(pszEvent, "error") != 0)
            std::fprintf(m_pOut, "dasim: %s\n", strText.c_str());
    }
    void Flush() override { std::fflush(m_pOut); }
    bool Finish(std::string* pError) override { return FinishStream(m_pOut, pError); }

private:
    std::FILE* m_pOut;
};
} // namespace

std::unique_ptr<ISimWriter> MakeTimelineWriter(std::FILE* pOut)
{
    return std::make_unique<CTimelineWriter>(pOut);
}
