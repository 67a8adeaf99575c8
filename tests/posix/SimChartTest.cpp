// The chart as a trader reads it: dasim draws an order that is stopped, started, restarted, re-timed and
// cancelled into an HTML page; a real browser (headless Chromium) renders the page to a PNG picture, lays
// it out for its boxes, and prints it to PDF; the picture shows the plan the task had at each moment and
// the sent lots where the run put them, the labels of the marks lie apart, and every send is a point
// with its tooltip.
#include "output/SimChart.h"
#include "output/SimChartLabels.h"
#include "output/SimSweepChart.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace
{
const char kChromium[] = "/usr/bin/chromium";
const char kPdfToPng[] = "/usr/bin/pdftoppm";

struct CRgb
{
    int r = 0, g = 0, b = 0;
};

// An 8-bit RGB or RGBA PNG picture without interlacing, as Chromium writes its screenshots.
struct CPicture
{
    int nWidth = 0, nHeight = 0;
    std::vector<CRgb> pixels;

    CRgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + x]; }
};

std::uint32_t BigEndian(const std::string& s, size_t n)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[n])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[n + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[n + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[n + 3]));
}

bool DecodePng(const std::string& strFile, CPicture* pPicture, std::string* pError)
{
    if (strFile.size() < 8 || strFile.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return *pError = "not a PNG file", false;
    int nChannels = 0;
    std::string strData;
    for (size_t n = 8; n + 12 <= strFile.size();)
    {
        const std::uint32_t nLength = BigEndian(strFile, n);
        const std::string strType = strFile.substr(n + 4, 4);
        if (n + 12 + nLength > strFile.size())
            return *pError = "a chunk runs past the end", false;
        const std::string strChunk = strFile.substr(n + 8, nLength);
        if (strType == "IHDR")
        {
            pPicture->nWidth = static_cast<int>(BigEndian(strChunk, 0));
            pPicture->nHeight = static_cast<int>(BigEndian(strChunk, 4));
            if (strChunk[8] != 8 || (strChunk[9] != 2 && strChunk[9] != 6) || strChunk[12] != 0)
                return *pError = "not an 8-bit RGB or RGBA picture without interlacing", false;
            nChannels = strChunk[9] == 6 ? 4 : 3;
        }
        else if (strType == "IDAT")
            strData += strChunk;
        n += 12 + nLength;
    }
    const size_t nStride = static_cast<size_t>(pPicture->nWidth) * nChannels;
    std::vector<unsigned char> raw((nStride + 1) * static_cast<size_t>(pPicture->nHeight));
    uLongf nRaw = static_cast<uLongf>(raw.size());
    if (nChannels == 0 ||
        uncompress(raw.data(), &nRaw, reinterpret_cast<const Bytef*>(strData.data()), strData.size()) !=
            Z_OK ||
        nRaw != raw.size())
        return *pError = "its image data does not inflate to its size", false;
    // Undo the filter of each row (none, sub, up, average, Paeth).
    std::vector<unsigned char> previous(nStride, 0), row(nStride);
    for (int y = 0; y < pPicture->nHeight; ++y)
    {
        const unsigned char* pRow = &raw[static_cast<size_t>(y) * (nStride + 1)];
        for (size_t i = 0; i < nStride; ++i)
        {
            const int a = i >= static_cast<size_t>(nChannels) ? row[i - nChannels] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<size_t>(nChannels) ? previous[i - nChannels] : 0;
            int nPredicted = 0;
            switch (pRow[0])
            {
            case 1:
                nPredicted = a;
                break;
            case 2:
                nPredicted = b;
                break;
            case 3:
                nPredicted = (a + b) / 2;
                break;
            case 4:
            {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                nPredicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            row[i] = static_cast<unsigned char>(pRow[1 + i] + nPredicted);
        }
        for (int x = 0; x < pPicture->nWidth; ++x)
        {
            const size_t i = static_cast<size_t>(x) * nChannels;
            pPicture->pixels.push_back(CRgb{row[i], row[i + 1], row[i + 2]});
        }
        previous = row;
    }
    return true;
}

CRgb Colour(const char* pszHex)
{
    const unsigned long n = std::strtoul(pszHex + 1, nullptr, 16);
    return CRgb{static_cast<int>((n >> 16) & 0xff), static_cast<int>((n >> 8) & 0xff),
                static_cast<int>(n & 0xff)};
}

bool Near(const CRgb& a, const CRgb& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 40;
}

// Whether a pixel of the colour lies within 3 pixels of (x, y): lines are 3 pixels wide and smoothed.
bool ShowsColourNear(const CPicture& picture, double fx, double fy, const CRgb& colour)
{
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
        {
            const int x = static_cast<int>(fx) + dx, y = static_cast<int>(fy) + dy;
            if (x >= 0 && y >= 0 && x < picture.nWidth && y < picture.nHeight &&
                Near(picture.At(x, y), colour))
                return true;
        }
    return false;
}

// Chromium as a test runs it: headless, without the network, with a profile of its own; as root without
// its sandbox, which it refuses to root.
CProcessResult RunChromium(const std::string& strProfile, std::vector<std::string> args)
{
    const std::vector<std::string> common = {"--headless",
                                             "--disable-gpu",
                                             "--disable-quic",
                                             "--no-first-run",
                                             "--disable-background-networking",
                                             "--disable-component-update",
                                             "--disable-sync",
                                             "--hide-scrollbars",
                                             "--force-device-scale-factor=1",
                                             "--user-data-dir=" + strProfile};
    args.insert(args.begin(), common.begin(), common.end());
    if (getuid() == 0)
        args.insert(args.begin(), "--no-sandbox");
    return RunProcess(kChromium, args);
}

// examples/all-acts.json: stopped at 30 (2 of its 10 slices sent), started at 50, restarted at 80, every
// slice re-timed at 95, every slice cancelled at 120; sent at 0, 20, 50, 70, 80, 95 and 115, 2 lots each.
const std::string kActs = std::string(DA_EXAMPLES_DIR) + "/all-acts.json";
constexpr std::int64_t kActsTime = SimChart::TimeAxisEnd(120), kActsLots = SimChart::AxisEnd(20);

class SimulatorChart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kChromium))
            GTEST_SKIP() << "no " << kChromium << " (scripts/setup-deps linux installs it)";
        m_strProfile = TempPath("chromium-profile");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_strProfile);
        for (const std::string& strPath : m_files)
            std::remove(strPath.c_str());
    }
    std::string Keep(const std::string& strPath)
    {
        m_files.push_back(strPath);
        return strPath;
    }
    // The chart of the scenario file, as an HTML page.
    std::string Chart(const std::string& strScenario)
    {
        const std::string strChart = Keep(TempPath("chart.html"));
        const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
        EXPECT_EQ(0, run.process.nExit) << run.process.strErr;
        return strChart;
    }
    CPicture Screenshot(const std::string& strPage, int nWidth, int nHeight)
    {
        const std::string strPng = Keep(TempPath("chart.png"));
        const CProcessResult browser = RunChromium(
            m_strProfile, {"--window-size=" + std::to_string(nWidth) + "," + std::to_string(nHeight),
                           "--screenshot=" + strPng, "file://" + strPage});
        EXPECT_EQ(0, browser.nExit) << browser.strErr;
        CPicture picture;
        std::string strError;
        EXPECT_TRUE(DecodePng(ReadFile(strPng), &picture, &strError)) << strError;
        return picture;
    }
    // The page laid out by the browser at the width given: one line per measured element, "KIND LEFT
    // TOP RIGHT BOTTOM TEXT", from a script added to a copy of the page.
    std::vector<std::string> Layout(const std::string& strPage, int nWidth)
    {
        std::string strHtml = ReadFile(strPage);
        const char kScript[] = R"(<script>
const box = (e) => { const b = e.getBoundingClientRect();
  return [b.left, b.top, b.right, b.bottom].map((v) => v.toFixed(1)).join(' '); };
const lines = [];
const add = (kind, selector, text) => { for (const e of document.querySelectorAll(selector))
  lines.push(kind + ' ' + box(e) + ' ' + text(e)); };
add('label', 'text.mark-label', (e) => e.textContent);
add('plot', 'rect.plot', (e) => '');
add('point', 'circle.send-point', (e) => e.querySelector('title').textContent);
add('clock', 'text.clock', (e) => e.textContent);
add('title', 'text.title', (e) => e.textContent);
add('page', 'body', (e) => '');
const out = document.createElement('pre'); out.id = 'measured'; out.textContent = lines.join('\n');
document.body.appendChild(out);
</script>)";
        strHtml.insert(strHtml.rfind("</body>"), kScript);
        const std::string strMeasured = Keep(WriteFile("measured.html", strHtml));
        const CProcessResult browser =
            RunChromium(m_strProfile, {"--window-size=" + std::to_string(nWidth) + ",900", "--dump-dom",
                                       "file://" + strMeasured});
        EXPECT_EQ(0, browser.nExit) << browser.strErr;
        const size_t nFrom = browser.strOut.find("<pre id=\"measured\">"),
                     nTo = browser.strOut.find("</pre>");
        EXPECT_NE(std::string::npos, nFrom) << browser.strOut;
        std::vector<std::string> lines;
        if (nFrom == std::string::npos || nTo == std::string::npos)
            return lines;
        std::string strText = browser.strOut.substr(nFrom + 19, nTo - nFrom - 19);
        for (const auto& [strEntity, strChar] : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
            for (size_t n = 0; (n = strText.find(strEntity, n)) != std::string::npos; n += strChar.size())
                strText.replace(n, strEntity.size(), strChar);
        std::istringstream in(strText);
        for (std::string strLine; std::getline(in, strLine);)
            lines.push_back(strLine);
        return lines;
    }

    std::string m_strProfile;
    std::vector<std::string> m_files;
};

struct CBox
{
    double fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
    std::string strText;
};

std::vector<CBox> BoxesOf(const std::vector<std::string>& lines, const std::string& strKind)
{
    std::vector<CBox> boxes;
    for (const std::string& strLine : lines)
    {
        std::istringstream in(strLine);
        std::string strLineKind;
        CBox box;
        in >> strLineKind >> box.fLeft >> box.fTop >> box.fRight >> box.fBottom;
        if (strLineKind != strKind)
            continue;
        std::getline(in >> std::ws, box.strText);
        boxes.push_back(box);
    }
    return boxes;
}

bool Intersect(const CBox& a, const CBox& b)
{
    return a.fLeft < b.fRight && b.fLeft < a.fRight && a.fTop < b.fBottom && b.fTop < a.fBottom;
}
} // namespace

TEST_F(SimulatorChart, ThePlanLineIsThePlanTheTaskHadAtEachMoment)
{
    const CPicture picture = Screenshot(Chart(kActs), SimChart::kWidth, SimChart::kPanelHeight);
    ASSERT_EQ(SimChart::kWidth, picture.nWidth);

    using SimChart::X;
    using SimChart::Y;
    const CRgb plan = Colour(SimChart::kPlanColour), sent = Colour(SimChart::kSentColour),
               point = Colour(SimChart::kPointColour), mark = Colour(SimChart::kMarkColour);
    const auto shows = [&](double fT, double fLots, const CRgb& colour)
    { return ShowsColourNear(picture, X(kActsTime, fT), Y(0, kActsLots, fLots), colour); };
    // Stopped: the plan goes on to 6 lots at +40 s, the task stays at 4.
    EXPECT_TRUE(shows(45, 6, plan));
    EXPECT_TRUE(shows(45, 4, sent));
    EXPECT_FALSE(shows(45, 6, sent));
    // The start re-timed the slices from +50 s: 6 lots at +65 s, where the first plan had 8.
    EXPECT_TRUE(shows(65, 6, plan));
    EXPECT_FALSE(shows(65, 8, plan));
    // The restore made its slices due from +80 s: 10 lots at +86 s, where the start's plan had 8.
    EXPECT_TRUE(shows(86, 10, plan));
    EXPECT_FALSE(shows(86, 8, plan));
    // The re-timing at +95 s moved the slice due at +100 s to +95 s.
    EXPECT_TRUE(shows(98, 12, plan));
    EXPECT_FALSE(shows(98, 10, plan));
    // The cancel at +120 s took the last 3 slices out of the plan: it stays at 14, never climbs to 16.
    EXPECT_TRUE(shows(128, 14, plan));
    EXPECT_FALSE(shows(128, 16, plan));
    EXPECT_FALSE(shows(128, 18, plan));
    for (int x = static_cast<int>(X(kActsTime, 121)); x < static_cast<int>(X(kActsTime, 135)); ++x)
        for (int y = static_cast<int>(Y(0, kActsLots, 20)); y < static_cast<int>(Y(0, kActsLots, 15)); ++y)
            ASSERT_FALSE(Near(picture.At(x, y), plan)) << "the plan climbs after the cancel at x " << x;
    // Each send is a point at its moment and the lots sent by then; the marks stand at the acts.
    for (const auto& [nT, nLots] :
         std::vector<std::pair<int, int>>{{0, 2}, {20, 4}, {50, 6}, {70, 8}, {80, 10}, {95, 12}, {115, 14}})
        EXPECT_TRUE(shows(nT, nLots, point)) << "the send at +" << nT << " s";
    EXPECT_FALSE(shows(40, 6, point));
    for (const int nT : {30, 50, 80, 95, 120})
        EXPECT_TRUE(shows(nT, 1, mark)) << "the mark at +" << nT << " s";
}

TEST_F(SimulatorChart, LabelsLieApartAndEverySendHasItsTooltip)
{
    const std::string strChart = Chart(kActs);
    // A wider page: the chart fills its width, and its labels still lie apart.
    const int nPage = 1600;
    const std::vector<std::string> lines = Layout(strChart, nPage);
    const std::vector<CBox> plots = BoxesOf(lines, "plot"), labels = BoxesOf(lines, "label");
    ASSERT_EQ(1u, plots.size());
    const double fScale = static_cast<double>(nPage) / SimChart::kWidth;
    EXPECT_NEAR(SimChart::kLeft * fScale, plots[0].fLeft, 2.0);
    EXPECT_NEAR((SimChart::kWidth - SimChart::kRight) * fScale, plots[0].fRight, 2.0);

    // One label per moment, restart and restore at one; none covers another or the plot; the title fits.
    std::vector<std::string> texts;
    for (const CBox& label : labels)
        texts.push_back(label.strText);
    EXPECT_EQ((std::vector<std::string>{"stop", "start", "restart + restore", "reschedule", "cancel"}),
              texts);
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_LE(labels[i].fBottom, plots[0].fTop) << labels[i].strText;
        EXPECT_GE(labels[i].fLeft, 0.0);
        EXPECT_LE(labels[i].fRight, nPage);
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Intersect(labels[i], labels[j]))
                << labels[i].strText << " and " << labels[j].strText;
    }
    const std::vector<CBox> titles = BoxesOf(lines, "title");
    ASSERT_EQ(1u, titles.size());
    EXPECT_EQ("#1 buy 2330.TW 台積電: 20000 units (20 lots of 1000), slices of 2000 units every 20 s, limit "
              "1050.00",
              titles[0].strText);
    EXPECT_LE(titles[0].fRight, nPage);

    // Each batch a point with its tooltip, in the order sent; the batches and the slices' numbers go on
    // counting over the restart.
    const std::vector<CBox> points = BoxesOf(lines, "point");
    ASSERT_EQ(7u, points.size());
    EXPECT_EQ("batch 1, slice 1: 2 lots at 1050.00, 09:00:00 (+0 s)", points[0].strText);
    EXPECT_EQ("batch 3, slice 3: 2 lots at 1050.00, 09:00:50 (+50 s)", points[2].strText);
    EXPECT_EQ("batch 7, slice 7: 2 lots at 1050.00, 09:01:55 (+115 s)", points[6].strText);
    // The time axis: the market clock at each step, from the start to the axis' end.
    const std::vector<CBox> clocks = BoxesOf(lines, "clock");
    ASSERT_FALSE(clocks.empty());
    EXPECT_EQ("09:00:00", clocks.front().strText);
    EXPECT_EQ("09:02:15", clocks.back().strText);
    for (size_t i = 1; i < clocks.size(); ++i)
        EXPECT_LT(clocks[i - 1].fRight, clocks[i].fLeft) << clocks[i].strText;
}

TEST_F(SimulatorChart, APrintedChartFillsThePageWidthInItsColours)
{
    if (!std::filesystem::exists(kPdfToPng))
        GTEST_SKIP() << "no " << kPdfToPng << " (scripts/setup-deps linux installs it)";
    const std::string strChart = Chart(kActs);
    const std::string strPdf = Keep(TempPath("chart.pdf")), strPages = TempPath("page");
    const CProcessResult browser = RunChromium(
        m_strProfile, {"--no-pdf-header-footer", "--print-to-pdf=" + strPdf, "file://" + strChart});
    ASSERT_EQ(0, browser.nExit) << browser.strErr;
    const CProcessResult render =
        RunProcess(kPdfToPng, {"-r", "100", "-png", "-singlefile", strPdf, strPages});
    ASSERT_EQ(0, render.nExit) << render.strErr;
    CPicture page;
    std::string strError;
    ASSERT_TRUE(DecodePng(ReadFile(Keep(strPages + ".png")), &page, &strError)) << strError;
    ASSERT_GT(page.nWidth, page.nHeight) << "a landscape page";

    // The plan runs from the start to the axis' end: in print it spans the chart's share of the page's
    // width inside the page's margins (10 mm of 297 on each side), in its own colour.
    const CRgb plan = Colour(SimChart::kPlanColour);
    int nLeftmost = page.nWidth, nRightmost = -1;
    for (int y = 0; y < page.nHeight; ++y)
        for (int x = 0; x < page.nWidth; ++x)
            if (Near(page.At(x, y), plan))
                nLeftmost = std::min(nLeftmost, x), nRightmost = std::max(nRightmost, x);
    ASSERT_GE(nRightmost, 0) << "the plan is printed in its colour";
    const double fPrinted = page.nWidth * 277.0 / 297.0;
    EXPECT_NEAR(fPrinted * (SimChart::kWidth - SimChart::kLeft - SimChart::kRight) / SimChart::kWidth,
                nRightmost - nLeftmost, 0.02 * page.nWidth);
}

TEST(SimulatorChartLabels, NoLabelCoversAnotherWhereverTheMarksFall)
{
    struct CCase
    {
        const char* pszWhat;
        std::vector<std::pair<double, double>> marks; // x and width
    };
    const std::vector<CCase> cases = {
        {"apart", {{100, 40}, {300, 40}, {500, 40}}},
        {"at one moment", {{100, 60}, {100, 60}, {100, 60}}},
        {"close together, more than the rows hold", {{100, 80}, {110, 80}, {120, 80}, {130, 80}, {140, 80}}},
        {"at the right edge", {{990, 70}, {995, 70}, {1000, 70}}},
        {"more than the rows and the width hold", {{900, 90}, {900, 90}, {900, 90}, {900, 90}, {900, 90}}},
    };
    const double fMin = 4, fMax = 1000, fGap = 8;
    for (const CCase& c : cases)
    {
        const std::vector<SimChart::CLabelBox> boxes = SimChart::PlaceLabels(c.marks, fMin, fMax, 3, fGap);
        ASSERT_EQ(c.marks.size(), boxes.size()) << c.pszWhat;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_GE(boxes[i].fLeft, fMin) << c.pszWhat;
            EXPECT_LE(boxes[i].fLeft + boxes[i].fWidth, fMax) << c.pszWhat;
            for (size_t j = 0; j < i; ++j)
                if (boxes[i].nRow == boxes[j].nRow)
                {
                    EXPECT_TRUE(boxes[i].fLeft >= boxes[j].fLeft + boxes[j].fWidth + fGap ||
                                boxes[j].fLeft >= boxes[i].fLeft + boxes[i].fWidth + fGap)
                        << c.pszWhat << ": labels " << j << " and " << i;
                }
        }
    }
    // A label goes just right of its mark, in the lowest row free there.
    const std::vector<SimChart::CLabelBox> apart = SimChart::PlaceLabels(cases[0].marks, fMin, fMax, 3, fGap);
    EXPECT_EQ(303.0, apart[1].fLeft);
    EXPECT_EQ(0, apart[1].nRow);
    const std::vector<SimChart::CLabelBox> close = SimChart::PlaceLabels(cases[2].marks, fMin, fMax, 3, fGap);
    EXPECT_EQ(1, close[1].nRow);
    EXPECT_EQ(2, close[2].nRow);
    EXPECT_EQ(0, close[3].nRow) << "after the first label, which ends first";
    // Only when no row has room before the edge is a row added.
    const std::vector<SimChart::CLabelBox> full = SimChart::PlaceLabels(cases[4].marks, fMin, fMax, 3, fGap);
    EXPECT_EQ(3, full[3].nRow);
}

TEST(SimulatorChartSvg, AnSvgChartHasOnePanelPerTask)
{
    const std::string strScenario = WriteFile("two.json", R"({
        "orders": [{"product": "2330.TW", "volume": 3000, "slice": 1000, "interval": 10, "price": 1050},
                   {"product": "2317.TW", "volume": 2000, "slice": 1000, "interval": 10, "ticks": 1, "quote": 150.5}]})");
    const std::string strChart = TempPath("chart.svg");
    const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string strSvg = ReadFile(strChart);
    EXPECT_EQ(0u, strSvg.rfind("<svg ", 0));
    EXPECT_NE(std::string::npos,
              strSvg.find("height=\"" + std::to_string(2 * SimChart::kPanelHeight) + "\""));
    EXPECT_NE(
        std::string::npos,
        strSvg.find("#1 buy 2330.TW 台積電: 3000 units (3 lots of 1000), slices of 1000 units every 10 s, "
                    "limit 1050.00"));
    EXPECT_NE(std::string::npos,
              strSvg.find("#2 buy 2317.TW 鴻海: 2000 units (2 lots of 1000), slices of 1000 units "
                          "every 10 s, 1 tick from the quote, sliced at 150.50"));
    EXPECT_NE(std::string::npos, strSvg.find("units (1000 a lot)"));
    std::remove(strScenario.c_str());
    std::remove(strChart.c_str());
}

TEST(SimulatorChartSvg, FillsArePointsOnAPriceLineOfTheQuotesUnderTheLotsFilled)
{
    // One lot fills on arrival at +0, one rests until the quote of 1 lot at +50, the last two fill at +100.
    const std::string strScenario = WriteFile("fills.json", R"({
        "orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30, "price": 1050}],
        "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                   {"at": 10, "event": "quote", "product": "2330.TW", "price": 1055},
                   {"at": 50, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
                   {"at": 100, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 2}]})");
    const std::string strChart = TempPath("chart.svg");
    const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string strSvg = ReadFile(strChart);
    EXPECT_NE(
        std::string::npos,
        strSvg.find("height=\"" + std::to_string(SimChart::kPanelHeight + SimChart::kPriceStrip) + "\""));
    EXPECT_NE(std::string::npos, strSvg.find("class=\"price-plot\""));
    EXPECT_NE(std::string::npos, strSvg.find("class=\"fill-line\""));
    // The price line steps at each quote: 1050 from +0, 1055 from +10, 1045 from +50 on.
    const size_t nLine = strSvg.find("class=\"price-line\"");
    ASSERT_NE(std::string::npos, nLine);
    const std::string strPoints = strSvg.substr(strSvg.find("points=\"", nLine) + 8);
    EXPECT_EQ(7,
              std::count(strPoints.begin(), strPoints.begin() + static_cast<long>(strPoints.find('"')), ' '));
    for (const char* pszTip : {"slice 1: 1 lot filled at 1050.00 (quote 1, on arrival), 09:00:00 (+0 s)",
                               "slice 2: 1 lot filled at 1050.00 (quote 3), 09:00:50 (+50 s)",
                               "slice 3: 1 lot filled at 1050.00 (quote 4), 09:01:40 (+100 s)",
                               "slice 4: 1 lot filled at 1050.00 (quote 4), 09:01:40 (+100 s)"})
        EXPECT_NE(std::string::npos, strSvg.find("<title>" + std::string(pszTip) + "</title>")) << pszTip;
    EXPECT_EQ(4,
              [&]
              {
                  int n = 0;
                  for (size_t i = 0; (i = strSvg.find("class=\"fill-point\"", i)) != std::string::npos; ++i)
                      ++n;
                  return n;
              }());
    std::remove(strScenario.c_str());
    std::remove(strChart.c_str());
}

// A comparison's panel below the task's (with its strip of quotes): a bar per setting, down and green for a
// saving, labelled with the setting (the day of SimCompareTest: as given 1.33 ticks saved, 2000 every 40 s
// half a tick in all, 6000 nothing).
TEST(SimulatorChartSvg, AComparisonIsAPanelOfItsOwnBelowTheTasks)
{
    const std::string strScenario =
        WriteFile("day.json", R"({"orders": [{"product": "2330.TW", "volume": 6000,
        "slice": 2000, "interval": 20, "price": 1050}],
        "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                   {"at": 20, "event": "quote", "product": "2330.TW", "price": 1060},
                   {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045},
                   {"at": 60, "event": "quote", "product": "2330.TW", "price": 1055}],
        "compare": {"slice": [2000, 6000], "interval": [20, 40]}})");
    const std::string strChart = TempPath("chart.svg");
    const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string strSvg = ReadFile(strChart);
    EXPECT_NE(std::string::npos, strSvg.find("height=\"" +
                                             std::to_string(SimChart::kPanelHeight + SimChart::kPriceStrip +
                                                            SimSweepChart::kHeight) +
                                             "\""));
    const size_t nPanel = strSvg.find("<g class=\"compare\">");
    ASSERT_NE(std::string::npos, nPanel);
    const std::string strPanel = strSvg.substr(nPanel);
    std::vector<std::string> labels, fills;
    std::vector<double> heights;
    for (size_t n = 0; (n = strPanel.find("class=\"setting\"", n)) != std::string::npos; ++n)
    {
        const size_t nText = strPanel.find('>', n) + 1;
        labels.push_back(strPanel.substr(nText, strPanel.find('<', nText) - nText));
    }
    for (size_t n = 0; (n = strPanel.find("class=\"cost-bar\"", n)) != std::string::npos; ++n)
    {
        const size_t nFill = strPanel.find("fill=\"", n) + 6;
        fills.push_back(strPanel.substr(nFill, 7));
        heights.push_back(std::stod(strPanel.substr(strPanel.find("height=\"", n) + 8)));
    }
    EXPECT_EQ((std::vector<std::string>{"as given", "2000 / 40 s", "6000 / 20 s", "6000 / 40 s"}), labels);
    EXPECT_EQ((std::vector<std::string>{SimSweepChart::kSavingColour, SimSweepChart::kSavingColour,
                                        SimSweepChart::kEvenColour, SimSweepChart::kEvenColour}),
              fills);
    // A bar is the whole task's cost: 2000 every 40 s saved a tick on its 4 fills, but its 2 resting lots
    // cost half a tick each, half a tick a unit of the 6 lots in all, against 1.33 as given.
    ASSERT_EQ(4u, heights.size());
    EXPECT_NEAR(0.5 / ((6290.0 / 6 - 1055) / -5), heights[1] / heights[0], 0.01);
    EXPECT_NE(std::string::npos,
              strPanel.find("unfilled 2 lots +0.50 ticks, +5000.00 in money; total -0.50 ticks"))
        << strPanel;
    std::remove(strScenario.c_str());
    std::remove(strChart.c_str());
}
