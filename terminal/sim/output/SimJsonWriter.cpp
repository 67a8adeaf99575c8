// The JSON event stream: one object per line, each with the stream's version, its kind and, for events
// of the run's clock, the market second and the local clock text; the fields of each kind are those of
// docs/dasim-events.schema.json. Keys come in their sorted order; a plan is written slice by slice as it is
// read, so that a plan of any size costs the stream no memory.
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
        Write(out, line.fields, line.pPlan);
    }
    void WriteDetail(const std::string&) override {}
    void WriteNote(const char* pszEvent, const std::string& strText, const nlohmann::json& fields) override
    {
        nlohmann::json out = nlohmann::json::object();
        out["version"] = kSimEventsVersion;
        out["event"] = pszEvent;
        if (!strText.empty())
            out["text"] = strText;
        Write(out, fields, nullptr);
    }
    void Flush() override { std::fflush(m_pOut); }
    bool Finish(std::string* pError) override { return FinishStream(m_pOut, pError); }

private:
    static std::string Dump(const nlohmann::json& value)
    {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    void Write(nlohmann::json& out, const nlohmann::json& fields, const ISimPlanRows* pPlan)
    {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out[it.key()] = it.value();
        if (pPlan != nullptr)
            out.erase("plan");
        // The object's keys are sorted; the plan goes where its key sorts.
        std::fputc('{', m_pOut);
        bool bFirst = true, bPlanDone = pPlan == nullptr;
        for (auto it = out.begin(); it != out.end(); ++it)
        {
            if (!bPlanDone && it.key() > "plan")
            {
                WritePlan(*pPlan, bFirst);
                bFirst = false;
                bPlanDone = true;
            }
            const std::string strPair = (bFirst ? "" : ",") + Dump(it.key()) + ":" + Dump(it.value());
            std::fputs(strPair.c_str(), m_pOut);
            bFirst = false;
        }
        if (!bPlanDone)
            WritePlan(*pPlan, bFirst);
        std::fputs("}\n", m_pOut);
    }

    void WritePlan(const ISimPlanRows& plan, bool bFirst)
    {
        std::fputs(bFirst ? "\"plan\":[" : ",\"plan\":[", m_pOut);
        const size_t nCount = plan.Count();
        for (size_t i = 0; i < nCount; ++i)
        {
            const CSimPlanRow row = plan.Row(i);
            const std::string strSlice =
                std::string(i == 0 ? "{" : ",{") + "\"due\":" + std::to_string(row.nDue) +
                ",\"lots\":" + std::to_string(row.nLots) + ",\"number\":" + std::to_string(row.nNumber) +
                ",\"price\":" + Dump(nlohmann::json(row.fPrice)) + "}";
            std::fputs(strSlice.c_str(), m_pOut);
        }
        std::fputc(']', m_pOut);
    }

    std::FILE* m_pOut;
};
} // namespace

std::unique_ptr<ISimWriter> MakeJsonWriter(std::FILE* pOut)
{
    return std::make_unique<CJsonWriter>(pOut);
}
