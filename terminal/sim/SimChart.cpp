#include "SimChart.h"

#include "SimFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

using nlohmann::json;

namespace
{
struct CPlanVersion
{
    std::int64_t nFrom = 0;                                 // the moment the plan was made
    long long nBase = 0;                                    // lots sent by then
    std::vector<std::pair<std::int64_t, long long>> slices; // due and lots, in plan order
};

struct CMark
{
    std::int64_t nT = 0;
    std::string strKind;
};

struct CTaskSeries
{
    std::string strTitle;
    long long nLot = 1;
    long long nLotsTotal = 0;
    long long nSent = 0;
    std::vector<std::pair<std::int64_t, long long>> sent; // moment and cumulative lots
    std::vector<CPlanVersion> plans;
    std::vector<CMark> marks;
};

// Works byte by byte, which is sound for UTF-8 because the bytes of a multi-byte character are all
// 0x80 or above and never equal one of these four signs.
std::string EscapeXml(const std::string& strText)
{
    std::string strOut;
    for (char ch : strText)
    {
        switch (ch)
        {
        case '<':
            strOut += "&lt;";
            break;
        case '>':
            strOut += "&gt;";
            break;
        case '&':
            strOut += "&amp;";
            break;
        case '"':
            strOut += "&quot;";
            break;
        default:
            strOut += ch;
        }
    }
    return strOut;
}

// Coordinates get one decimal: 641.6667 becomes "641.7". snprintf cuts a longer number to the
// buffer instead of overrunning it.
std::string Number(double f)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f", f);
    return buffer;
}

// An axis label: whole numbers without decimals.
std::string Label(double f)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer),
                  f == static_cast<double>(static_cast<long long>(f)) ? "%.0f" : "%.1f", f);
    return buffer;
}

class CChartWriter : public ISimWriter
{
public:
    CChartWriter(std::string strPath, bool bHtml) : m_strPath(std::move(strPath)), m_bHtml(bHtml) {}

    void WriteEvent(const CSimEventLine& line, const std::string&) override
    {
        m_nEnd = std::max(m_nEnd, line.nT);
        const std::string strEvent = line.pszEvent;
        const json& fields = line.fields;
        if (strEvent == "restart")
        {
            for (auto& [nTask, series] : m_tasks)
                series.marks.push_back({line.nT, "restart"});
            return;
        }
        if (!fields.contains("task") || !fields["task"].is_number_integer())
            return;
        CTaskSeries& series = m_tasks[fields["task"].get<int>()];
        if (strEvent == "order" || strEvent == "restore")
        {
            series.nLot = std::max<long long>(1, fields.value("lot", 1LL));
            series.nLotsTotal = fields.value("lots", 0LL);
            if (strEvent == "order")
                series.strTitle = "#" + std::to_string(fields["task"].get<int>()) + " " +
                                  fields.value("side", std::string()) + " " +
                                  fields.value("product", std::string()) + ": " +
                                  std::to_string(fields.value("volume", 0LL)) + " units in slices of " +
                                  std::to_string(fields.value("slice", 0LL)) + " every " +
                                  std::to_string(fields.value("interval", 0LL)) + " s";
            else
            {
                series.nSent = fields.value("lotsSent", 0LL);
                series.sent.emplace_back(line.nT, series.nSent);
                series.marks.push_back({line.nT, "restore"});
                if (series.strTitle.empty())
                    series.strTitle = "#" + std::to_string(fields["task"].get<int>()) + " (restored)";
            }
        }
        else if (strEvent == "send")
        {
            if (series.sent.empty())
                series.sent.emplace_back(0, 0);
            series.nSent += fields.value("lots", 0LL);
            series.sent.emplace_back(line.nT, series.nSent);
        }
        else if (strEvent == "stop" || strEvent == "cancel" || strEvent == "reschedule" ||
                 (strEvent == "start" && !fields.value("ignored", false)))
            series.marks.push_back({line.nT, strEvent});
        if (fields.contains("plan") && fields["plan"].is_array())
        {
            CPlanVersion plan;
            plan.nFrom = line.nT;
            plan.nBase = series.nSent;
            for (const json& slice : fields["plan"])
            {
                const std::int64_t nDue = std::max<std::int64_t>(line.nT, slice.value("due", line.nT));
                plan.slices.emplace_back(nDue, slice.value("lots", 0LL));
                m_nEnd = std::max(m_nEnd, nDue);
            }
            series.plans.push_back(std::move(plan));
        }
    }
    void WriteDetail(const std::string&) override {}
    void WriteNote(const char* pszEvent, const std::string&, const json& fields) override
    {
        if (std::string(pszEvent) == "end" && fields.contains("t") && fields["t"].is_number_integer())
            m_nEnd = std::max(m_nEnd, fields["t"].get<std::int64_t>());
    }
    void Flush() override {}
    bool Finish(std::string* pError) override
    {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        const std::string strSvg = Svg();
        if (m_bHtml)
            out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>dasim chart</title>"
                   "<style>body{margin:0;background:#fff}</style></head><body>\n"
                << strSvg << "</body></html>\n";
        else
            out << strSvg;
        out.flush();
        if (!out)
        {
            if (pError != nullptr)
                *pError = "cannot write chart file " + m_strPath;
            return false;
        }
        return true;
    }

private:
    std::string Svg() const
    {
        using namespace SimChart;
        const std::int64_t nTimeEnd = TimeAxisEnd(m_nEnd);
        const int nPanels = std::max<int>(1, static_cast<int>(m_tasks.size()));
        std::string strSvg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
            std::to_string(nPanels * kPanelHeight) +
            "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" "
            "fill=\"#ffffff\"/>\n";
        int nPanel = 0;
        for (const auto& [nTask, series] : m_tasks)
            strSvg += Panel(nPanel++, nTimeEnd, m_nEnd, series);
        return strSvg + "</svg>\n";
    }

    static std::string Panel(int nPanel, std::int64_t nTimeEnd, std::int64_t nRunEnd,
                             const CTaskSeries& series)
    {
        using namespace SimChart;
        long long nMax = std::max(series.nLotsTotal, series.nSent);
        for (const CPlanVersion& plan : series.plans)
        {
            long long n = plan.nBase;
            for (const auto& slice : plan.slices)
                n += slice.second;
            nMax = std::max(nMax, n);
        }
        const std::int64_t nLotsEnd = AxisEnd(nMax);
        const double fLeft = X(nTimeEnd, 0), fRight = X(nTimeEnd, static_cast<double>(nTimeEnd));
        const double fBottom = Y(nPanel, nLotsEnd, 0),
                     fTop = Y(nPanel, nLotsEnd, static_cast<double>(nLotsEnd));
        const double fPanelTop = nPanel * kPanelHeight;
        std::string s;
        s += "<g>\n<text x=\"" + Number(fLeft) + "\" y=\"" + Number(fPanelTop + 20) + "\" font-size=\"14\">" +
             EscapeXml(series.strTitle) + "</text>\n";
        // The legend.
        s += "<line x1=\"" + Number(fLeft) + "\" y1=\"" + Number(fPanelTop + 38) + "\" x2=\"" +
             Number(fLeft + 24) + "\" y2=\"" + Number(fPanelTop + 38) + "\" stroke=\"" + kPlanColour +
             "\" stroke-width=\"8\"/>";
        s += "<text x=\"" + Number(fLeft + 30) + "\" y=\"" + Number(fPanelTop + 42) + "\">planned</text>";
        s += "<line x1=\"" + Number(fLeft + 110) + "\" y1=\"" + Number(fPanelTop + 38) + "\" x2=\"" +
             Number(fLeft + 134) + "\" y2=\"" + Number(fPanelTop + 38) + "\" stroke=\"" + kSentColour +
             "\" stroke-width=\"3\"/>";
        s += "<text x=\"" + Number(fLeft + 140) + "\" y=\"" + Number(fPanelTop + 42) + "\">sent</text>\n";
        // The axes: market seconds below, lots on the left, units on the right, five steps each.
        s += "<rect x=\"" + Number(fLeft) + "\" y=\"" + Number(fTop) + "\" width=\"" +
             Number(fRight - fLeft) + "\" height=\"" + Number(fBottom - fTop) +
             "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        for (int i = 0; i <= 5; ++i)
        {
            const double fT = static_cast<double>(nTimeEnd) * i / 5;
            const double fLots = static_cast<double>(nLotsEnd) * i / 5;
            const double fx = X(nTimeEnd, fT), fy = Y(nPanel, nLotsEnd, fLots);
            s += "<text x=\"" + Number(fx) + "\" y=\"" + Number(fBottom + 16) +
                 "\" text-anchor=\"middle\">+" + Label(fT) + " s</text>";
            s += "<text x=\"" + Number(fLeft - 6) + "\" y=\"" + Number(fy + 4) + "\" text-anchor=\"end\">" +
                 Label(fLots) + "</text>";
            s += "<text x=\"" + Number(fRight + 6) + "\" y=\"" + Number(fy + 4) + "\">" +
                 Label(fLots * static_cast<double>(series.nLot)) + "</text>\n";
        }
        s += "<text x=\"" + Number((fLeft + fRight) / 2) + "\" y=\"" + Number(fBottom + 34) +
             "\" text-anchor=\"middle\">market time (seconds from the start)</text>";
        s += "<text transform=\"translate(" + Number(fLeft - 52) + "," + Number((fTop + fBottom) / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">lots</text>";
        s += "<text transform=\"translate(" + Number(fRight + 72) + "," + Number((fTop + fBottom) / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">units (" + std::to_string(series.nLot) +
             " a lot)</text>\n";
        // The marks under the series.
        for (const CMark& mark : series.marks)
        {
            const double fx = X(nTimeEnd, static_cast<double>(mark.nT));
            s += "<line x1=\"" + Number(fx) + "\" y1=\"" + Number(fTop) + "\" x2=\"" + Number(fx) +
                 "\" y2=\"" + Number(fBottom) + "\" stroke=\"" + kMarkColour +
                 "\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>";
            s += "<text x=\"" + Number(fx + 3) + "\" y=\"" + Number(fTop + 12) + "\" fill=\"" + kMarkColour +
                 "\">" + mark.strKind + "</text>\n";
        }
        // Each plan from its moment to the next plan's, as a cumulative step line.
        for (size_t k = 0; k < series.plans.size(); ++k)
        {
            const CPlanVersion& plan = series.plans[k];
            const std::int64_t nUntil = k + 1 < series.plans.size() ? series.plans[k + 1].nFrom : nTimeEnd;
            long long nLots = plan.nBase;
            std::string strPoints = Number(X(nTimeEnd, static_cast<double>(plan.nFrom))) + "," +
                                    Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            for (const auto& [nDue, nSliceLots] : plan.slices)
            {
                if (nDue > nUntil)
                    break;
                const double fx = X(nTimeEnd, static_cast<double>(nDue));
                strPoints += " " + Number(fx) + "," + Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
                nLots += nSliceLots;
                strPoints += " " + Number(fx) + "," + Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            }
            strPoints += " " + Number(X(nTimeEnd, static_cast<double>(nUntil))) + "," +
                         Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            s += "<polyline fill=\"none\" stroke=\"" + std::string(kPlanColour) +
                 "\" stroke-width=\"8\" stroke-linejoin=\"round\" points=\"" + strPoints + "\"/>\n";
        }
        // What was sent, drawn last and narrower: where it keeps to the plan, the plan shows on both sides.
        if (!series.sent.empty())
        {
            std::string strPoints;
            long long nLots = series.sent.front().second;
            strPoints = Number(X(nTimeEnd, static_cast<double>(series.sent.front().first))) + "," +
                        Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            for (const auto& [nT, nCumulative] : series.sent)
            {
                const double fx = X(nTimeEnd, static_cast<double>(nT));
                strPoints += " " + Number(fx) + "," + Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
                nLots = nCumulative;
                strPoints += " " + Number(fx) + "," + Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            }
            strPoints += " " + Number(X(nTimeEnd, static_cast<double>(nRunEnd))) + "," +
                         Number(Y(nPanel, nLotsEnd, static_cast<double>(nLots)));
            s += "<polyline fill=\"none\" stroke=\"" + std::string(kSentColour) +
                 "\" stroke-width=\"3\" points=\"" + strPoints + "\"/>\n";
        }
        return s + "</g>\n";
    }

    std::string m_strPath;
    bool m_bHtml;
    std::int64_t m_nEnd = 0;
    // Ordered by task number, which sets the order of the panels and of the titles in the page's
    // heading.
    std::map<int, CTaskSeries> m_tasks;
};

bool EndsWith(const std::string& strText, const char* pszEnd)
{
    const std::string strEnd = pszEnd;
    // The size test comes first, as the unsigned subtraction would wrap for a text shorter than
    // the ending. Case matters: ".HTML" does not match ".html".
    return strText.size() >= strEnd.size() &&
           strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}
} // namespace

// The ending alone chooses the format. pError must not be null, since a wrong ending is written
// through it without a test.
std::unique_ptr<ISimWriter> MakeChartWriter(const std::string& strPath, std::string* pError)
{
    const bool bHtml = EndsWith(strPath, ".html") || EndsWith(strPath, ".htm");
    if (!bHtml && !EndsWith(strPath, ".svg"))
    {
        *pError = "the chart file " + strPath + " must end in .html or .svg";
        return nullptr;
    }
    // Finish opens the file only when the run is over, so a path that cannot be written is
    // reported here, before the run's work is done.
    if (!CheckWritableFile(strPath, "chart file", pError))
        return nullptr;
    return std::make_unique<CChartWriter>(strPath, bHtml);
}
