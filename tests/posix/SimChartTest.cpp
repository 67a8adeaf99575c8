// The chart as a trader sees it: dasim draws a stopped and restarted order into an HTML page, a real
// browser (headless Chromium) renders the page to a PNG picture, and the picture shows the plan and the
// sent lots at the places where the run put them.
#include "SimChart.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{
const char kChromium[] = "/usr/bin/chromium";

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
} // namespace

TEST(SimulatorChart, ABrowserShowsThePlanAndTheSentLotsWhereTheRunPutThem)
{
    if (!std::filesystem::exists(kChromium))
        GTEST_SKIP() << "no " << kChromium << " (scripts/setup-deps linux installs it)";
    // Sent at 0, 30, 70 and 100: the stop at 40 holds the slice planned for 60 until the start at 70.
    const std::string strScenario = WriteFile("stop.json", R"({
        "orders": [{"product": "2330.TW", "volume": 10000, "slice": 3000, "interval": 30, "price": 1050}],
        "events": [{"at": 40, "event": "stop", "task": 1}, {"at": 70, "event": "start", "task": 1}]})");
    const std::string strChart = TempPath("chart.html"), strPng = TempPath("chart.png");
    const std::string strProfile = TempPath("chromium-profile");
    const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;

    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--user-data-dir=" + strProfile,
                                     "--window-size=" + std::to_string(SimChart::kWidth) + "," +
                                         std::to_string(SimChart::kPanelHeight),
                                     "--screenshot=" + strPng,
                                     "file://" + strChart};
    if (getuid() == 0)
        args.insert(args.begin(), "--no-sandbox"); // the browser refuses its sandbox to root
    const CProcessResult browser = RunProcess(kChromium, args);
    ASSERT_EQ(0, browser.nExit) << browser.strErr;
    CPicture picture;
    std::string strError;
    ASSERT_TRUE(DecodePng(ReadFile(strPng), &picture, &strError)) << strError;
    ASSERT_EQ(SimChart::kWidth, picture.nWidth);

    using SimChart::X;
    using SimChart::Y;
    const std::int64_t nTime = SimChart::TimeAxisEnd(100), nLots = SimChart::AxisEnd(10);
    const CRgb plan = Colour(SimChart::kPlanColour), sent = Colour(SimChart::kSentColour),
               mark = Colour(SimChart::kMarkColour), white{255, 255, 255};
    // At +65 s the plan had 9 lots out, the stopped task 6.
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 65), Y(0, nLots, 9), plan));
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 65), Y(0, nLots, 6), sent));
    EXPECT_FALSE(ShowsColourNear(picture, X(nTime, 65), Y(0, nLots, 9), sent));
    // Where the task keeps to its plan the sent line covers it: 3 lots at +15 s, the last lot at +100 s.
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 15), Y(0, nLots, 3), sent));
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 100), Y(0, nLots, 9.5), sent));
    // The stop and the start are marked; the plot is blank where nothing was drawn.
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 40), Y(0, nLots, 1), mark));
    EXPECT_TRUE(ShowsColourNear(picture, X(nTime, 70), Y(0, nLots, 1), mark));
    EXPECT_TRUE(Near(white, picture.At(static_cast<int>(X(nTime, 20)), static_cast<int>(Y(0, nLots, 8)))));

    std::filesystem::remove_all(strProfile);
    for (const std::string& strPath : {strScenario, strChart, strPng})
        std::remove(strPath.c_str());
}

TEST(SimulatorChart, AnSvgChartHasOnePanelPerTask)
{
    const std::string strScenario = WriteFile("two.json", R"({
        "orders": [{"product": "2330.TW", "volume": 3000, "slice": 1000, "interval": 10, "price": 1050},
                   {"product": "2317.TW", "volume": 2000, "slice": 1000, "interval": 10, "price": 150.5}]})");
    const std::string strChart = TempPath("chart.svg");
    const CSimRun run = RunSim({"--scenario", strScenario, "--chart", strChart});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string strSvg = ReadFile(strChart);
    EXPECT_EQ(0u, strSvg.rfind("<svg ", 0));
    EXPECT_NE(std::string::npos,
              strSvg.find("height=\"" + std::to_string(2 * SimChart::kPanelHeight) + "\""));
    EXPECT_NE(std::string::npos, strSvg.find("#1 buy 2330.TW: 3000 units"));
    EXPECT_NE(std::string::npos, strSvg.find("#2 buy 2317.TW: 2000 units"));
    EXPECT_NE(std::string::npos, strSvg.find("units (1000 a lot)"));
    std::remove(strScenario.c_str());
    std::remove(strChart.c_str());
}
