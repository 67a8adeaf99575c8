// The JSON event stream: one object per line, each with the stream's version, its kind and, for events
// of the run's clock, the market second and the local clock text; the fields of each kind are those of
// docs/dasim-events.schema.json.
#include "output/SimOutput.h"

namespace
{
class CJsonWriter : public ISimWriter
{
public:
    explicit CJsonWriter(std::FILE* pOut) : m_pOut(pOut) {}

    void WriteEvent(const CSimEventLine& line, const std::string&) override
    {
        nlohmann::json out = nlohmann::json::object();
        out["version"] = kSimEventsVersion;
        out["event"] = line.pszEvent;
        out["t"] = line.nT;
        out["clock"] = line.strClock;
        Write(out, line.fields);
    }
    void WriteDetail(const std::string&) override {}
    void WriteNote(const char* pszEvent, const std::string& strText, const nlohmann::json& fields) override
    {
        nlohmann::json out = nlohmann::json::object();
        out["version"] = kSimEventsVersion;
        out["event"] = pszEvent;
        if (!strText.empty())
            out["text"] = strText;
        Write(out, fields);
    }
    void Flush() override { std::fflush(m_pOut); }
    bool Finish(std::string* pError) override { return FinishStream(m_pOut, pError); }

private:
    void Write(nlohmann::json& out, const nlohmann::json& fields)
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out[it.key()] = it.value();
        const std::string strLine = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fprintf(m_pOut, "%s\n", strLine.c_str());
    }

    std::FILE* m_pOut;
};
} // namespace

std::unique_ptr<ISimWriter> MakeJsonWriter(std::FILE* pOut)
{
    return std::make_unique<CJsonWriter>(pOut);
}
