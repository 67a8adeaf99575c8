// The kept text of the pending slices' progress items: each item as "%d,%.4f," writes it in the C locale,
// the text after any run of appends, sends, cancels and rewrites equal to a fresh formatting of what is
// left, and the composed parameter string byte for byte the task's own.
#include "param/ProgressText.h"

#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What the C run-time's snprintf writes for one item.
std::string PrintedItem(int nVolume, double fPrice)
{
    char sz[512];
    const int n = std::snprintf(sz, sizeof(sz), "%d,%.4f,", nVolume, fPrice);
    return std::string(sz, static_cast<size_t>(n));
}

std::string FormattedItem(int nVolume, double fPrice)
{
    char sz[CProgressText::kMaxItemLength];
    return std::string(sz, static_cast<size_t>(CProgressText::FormatItem(sz, nVolume, fPrice)));
}

std::string KeptText(const CProgressText& text)
{
    return std::string(text.GetText(), text.GetLength());
}

struct ItemCase
{
    int nVolume;
    double fPrice;
};

TEST(ProgressText, ItemsAreWrittenAsTheCLocalePrintsThem)
{
    const ItemCase cases[] = {
        {1, 101.5},
        {3, 99.0},
        {0, 0.0},
        {-1, -0.0},
        {INT_MIN, -123.45675},
        {INT_MAX, 1e15 + 0.3},
        {7, 0.00005},
        {7, 0.00015},
        {7, 0.03125},
        {7, 0.96875},
        {7, 2.5e-5},
        {7, -2.5e-5},
        {7, 123456789.98765},
        {7, 1e300},
        {7, DBL_MAX},
        {7, -DBL_MAX},
        {7, DBL_TRUE_MIN},
        {7, 9999.99995},
        {7, 0.1 + 0.2},
        {12, 1e22},
    };
    for (const ItemCase& c : cases)
        EXPECT_EQ(PrintedItem(c.nVolume, c.fPrice), FormattedItem(c.nVolume, c.fPrice))
            << c.nVolume << " " << c.fPrice;
    // The largest item fits the room the callers give it.
    EXPECT_LE(FormattedItem(INT_MIN, -DBL_MAX).size(), static_cast<size_t>(CProgressText::kMaxItemLength));
}

// Prices as quotes give them (ticks of every size), halfway cases between two multiples of 10^-4 and
// their neighbours one step of the double away, on both sides of zero and of the magnitudes where the
// writing changes its method.
TEST(ProgressText, PricesOfEveryKindAreWrittenAsTheCLocalePrintsThem)
{
    std::mt19937_64 random(20241224);
    std::vector<double> prices;
    const double arrTicks[] = {1.0, 0.5, 0.1, 0.05, 0.01, 0.005, 0.001, 0.0005, 0.0001, 0.00001};
    for (int i = 0; i < 20000; ++i)
    {
        const double fTick = arrTicks[random() % std::size(arrTicks)];
        prices.push_back(static_cast<double>(random() % 10000000) * fTick);
    }
    for (double fMagnitude = 1e-6; fMagnitude < 1e14; fMagnitude *= 7.3)
    {
        for (int i = 0; i < 200; ++i)
        {
            const double fUnits =
                std::floor(std::ldexp(static_cast<double>(random() >> 11), -53) * fMagnitude * 10000.0);
            const double fHalfway = (fUnits + 0.5) / 10000.0;
            prices.push_back(fHalfway);
            prices.push_back(std::nextafter(fHalfway, 0.0));
            prices.push_back(std::nextafter(fHalfway, INFINITY));
            prices.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * fMagnitude);
        }
    }
    prices.push_back(1e9);
    prices.push_back(std::nextafter(1e9, 0.0));
    // Where the units of 10^-4 outgrow 32 bits.
    for (double fPrice : {429496.7294, 429496.7295, 429496.72955, 429496.7296, 429496.7297})
        prices.push_back(fPrice);
    prices.push_back(-1e-5);
    prices.push_back(-4.9e-5);
    prices.push_back(-5e-5);
    int nWrong = 0;
    for (double fPrice : prices)
    {
        for (double fSigned : {fPrice, -fPrice})
        {
            if (PrintedItem(1, fSigned) != FormattedItem(1, fSigned) && ++nWrong <= 10)
                ADD_FAILURE() << std::hexfloat << fSigned << std::defaultfloat << ": printed "
                              << PrintedItem(1, fSigned) << ", formatted " << FormattedItem(1, fSigned);
        }
    }
    EXPECT_EQ(0, nWrong);
}

// A stored item is kept as it is only when it is what writing its volume and price gives: every item
// said to be so is, checked on prices of every length up to ten integer digits, and texts written any
// other way are not taken for it.
TEST(ProgressText, StoredItemsAreKeptOnlyWhenWrittenAsTheyWouldBe)
{
    struct StoredCase
    {
        const char* pszVolume;
        int nVolume;
        const char* pszPrice;
        bool bAsWritten;
    };
    const StoredCase cases[] = {
        {"3", 3, "101.5000", true},
        {"12", 12, "0.0001", true},
        {"1", 1, "-0.0000", true},
        {"1", 1, "-12.3400", true},
        {"1", 1, "9999999999.9999", true},
        {"2147483647", INT_MAX, "1.0000", true},
        {"03", 3, "101.5000", false},
        {"+3", 3, "101.5000", false},
        {" 3", 3, "101.5000", false},
        {"3", 4, "101.5000", false},
        {"3", 0, "101.5000", false},
        {"0", 0, "101.5000", false},
        {"3", 3, "101.5", false},
        {"3", 3, "101.50000", false},
        {"3", 3, "0101.5000", false},
        {"3", 3, "+101.5000", false},
        {"3", 3, "1.0150e2", false},
        {"3", 3, "10000000000.0000", false},
        {"3", 3, ".5000", false},
        {"3", 3, "101.50a0", false},
        {"3", 3, "", false},
        {"3", 3, "-", false},
        {"3", 3, "101x5000", false},
        {"3", 3, "-101x5000", false},
        {"", 3, "101.5000", false},
        {"99999999999", 3, "1.0000", false},
    };
    for (const StoredCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.pszVolume) + "," + c.pszPrice);
        EXPECT_EQ(c.bAsWritten, CProgressText::IsItemAsWritten(
                                    c.pszVolume, static_cast<int>(std::strlen(c.pszVolume)), c.nVolume,
                                    c.pszPrice, static_cast<int>(std::strlen(c.pszPrice))));
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i)
    {
        const int nDigits = 1 + static_cast<int>(random() % 10);
        std::string strPrice = random() % 4 == 0 ? "-" : "";
        strPrice += static_cast<char>(nDigits == 1 ? '0' + random() % 10 : '1' + random() % 9);
        for (int k = 1; k < nDigits; ++k)
            strPrice += static_cast<char>('0' + random() % 10);
        strPrice += '.';
        for (int k = 0; k < 4; ++k)
            strPrice += static_cast<char>('0' + random() % 10);
        const int nVolume = 1 + static_cast<int>(random() % 100000);
        const std::string strVolume = std::to_string(nVolume);
        ASSERT_TRUE(CProgressText::IsItemAsWritten(strVolume.c_str(), static_cast<int>(strVolume.size()),
                                                   nVolume, strPrice.c_str(),
                                                   static_cast<int>(strPrice.size())))
            << strPrice;
        ASSERT_EQ(strVolume + "," + strPrice + ",",
                  FormattedItem(nVolume, std::strtod(strPrice.c_str(), nullptr)));
    }
}

TEST(ProgressText, NonFinitePricesAreWrittenAsTheCLocaleNamesThem)
{
    EXPECT_EQ("2,nan,", FormattedItem(2, std::nan("")));
    EXPECT_EQ("2,-nan,", FormattedItem(2, -std::nan("")));
    EXPECT_EQ("2,inf,", FormattedItem(2, HUGE_VAL));
    EXPECT_EQ("2,-inf,", FormattedItem(2, -HUGE_VAL));
}

// A slice the list should hold; an empty entry lists nothing.
struct ModelItem
{
    bool bEmpty;
    int nVolume;
    double fPrice;
};

// The slices a list should hold, formatted afresh.
std::string ModelText(const std::vector<ModelItem>& model)
{
    std::string strText;
    for (const ModelItem& item : model)
        if (!item.bEmpty)
            strText += PrintedItem(item.nVolume, item.fPrice);
    return strText;
}

// A fixed run of every operation, mixed as a task's life mixes them (appends in batches, empty entries,
// sends of the first few, cancels of every third or of a run from the first, within a range or to the
// end, rewritten volumes and prices of different lengths, clears), held after each against the same
// slices formatted afresh, and composed.
TEST(ProgressText, EveryChangeLeavesTheTextOfWhatIsLeft)
{
    CProgressText text;
    std::vector<ModelItem> model;
    std::uint32_t nSeed = 12345;
    auto next = [&nSeed](std::uint32_t nRange)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 8) % nRange;
    };
    for (int nStep = 0; nStep < 4000; ++nStep)
    {
        const std::uint32_t nOp = next(100);
        if (nOp < 40)
        {
            const int nBatch = static_cast<int>(next(20)) + 1;
            if (next(2) == 0)
                text.Reserve(nBatch, next(3) * 11u * static_cast<size_t>(nBatch)); // room guessed, or none
            for (int i = 0; i < nBatch; ++i)
            {
                if (next(30) == 0)
                {
                    text.AppendEmpty();
                    model.push_back({true, 0, 0.0});
                    continue;
                }
                const int nVolume = static_cast<int>(next(100000)) - 100;
                const double fPrice = static_cast<double>(next(2000000)) / 1000.0 - 10.0;
                text.Append(nVolume, fPrice);
                model.push_back({false, nVolume, fPrice});
            }
        }
        else if (nOp < 65)
        {
            const INT_PTR nCount = static_cast<INT_PTR>(next(8));
            text.DropFront(nCount);
            model.erase(model.begin(), model.begin() + std::min<std::ptrdiff_t>(nCount, model.size()));
        }
        else if (nOp < 80)
        {
            // Within a range (or to the end): every n-th, or a run from the range's start (a start before
            // the first slice is the first).
            const INT_PTR nSize = static_cast<INT_PTR>(model.size());
            const INT_PTR nFrom = next(3) == 0
                                      ? -static_cast<INT_PTR>(next(3))
                                      : static_cast<INT_PTR>(next(static_cast<std::uint32_t>(nSize) + 1));
            const INT_PTR nThrough = next(3) == 0 ? std::numeric_limits<INT_PTR>::max()
                                                  : nFrom + static_cast<INT_PTR>(next(12)) - 2;
            const std::uint32_t nEvery = next(4) + 1;
            const INT_PTR nRun = static_cast<INT_PTR>(next(6));
            const bool bRun = next(2) == 0;
            auto removed = [&](INT_PTR i) { return bRun ? i < nFrom + nRun : i % nEvery == 0; };
            text.RemoveIf(removed, nFrom, nThrough);
            std::vector<ModelItem> kept;
            for (INT_PTR i = 0; i < nSize; ++i)
                if (!(i >= nFrom && i <= nThrough && removed(i)))
                    kept.push_back(model[static_cast<size_t>(i)]);
            model = kept;
        }
        else if (nOp < 97)
        {
            if (model.empty())
                continue;
            const size_t nIndex = next(static_cast<std::uint32_t>(model.size()));
            // Lengths that grow, shrink or stay.
            const int nVolume =
                next(2) != 0 ? static_cast<int>(next(10)) : INT_MIN + static_cast<int>(next(5));
            const double fPrice = next(2) != 0 ? 1.5 : 1e12 + next(1000);
            text.Set(static_cast<INT_PTR>(nIndex), nVolume, fPrice);
            model[nIndex] = {false, nVolume, fPrice};
        }
        else
        {
            text.Clear();
            model.clear();
        }
        ASSERT_EQ(static_cast<INT_PTR>(model.size()), text.GetCount()) << "step " << nStep;
        ASSERT_EQ(ModelText(model), KeptText(text)) << "step " << nStep;
        // The composed string follows every change, whether or not its header changed too.
        const int nSent = nStep / 7;
        const char* pszStamp = nStep % 11 < 5 ? "2024/03/05_09:30:00" : "2024/03/05_09:31:00";
        CString strParam;
        ASSERT_TRUE(text.ComposeParam("base", nSent, pszStamp, strParam));
        ASSERT_EQ("base_#F03=" + std::to_string(nSent) + "," + pszStamp + "," + ModelText(model),
                  Str(strParam))
            << "step " << nStep;
    }
}

// The parameter string is written straight into the caller's text, the host's: into its own buffer while
// that is the text's alone and large enough, so a host refreshing the same record makes its manager do
// nothing; a text the host kept a copy of is left to the copy, and the record's text gets one buffer of the
// host's manager. The text stays the host's throughout.
TEST(ProgressText, WritesIntoTheHostsTextAndLeavesItsCopiesAlone)
{
    CHostStringMgr& host = HostStrings();
    CProgressText text;
    for (int i = 0; i < 8; ++i)
        text.Append(i + 1, 100.0 + i);
    auto expected = [](int nSent)
    {
        std::string str = "base_#F03=" + std::to_string(nSent) + ",stamp,";
        for (int i = nSent; i < 8; ++i)
            str += FormattedItem(i + 1, 100.0 + i);
        return str;
    };
    CString strField = host.Nil();
    long long nAllocates = host.nAllocates;
    ASSERT_TRUE(text.ComposeParam("base", 0, "stamp", strField));
    EXPECT_EQ(expected(0), Str(strField));
    EXPECT_EQ(nAllocates + 1, host.nAllocates) << "the host's empty text gets one buffer of the host's";
    EXPECT_TRUE(IsHostText(strField));

    // Refreshed after every send (the list shrinks): always the same buffer, no call of the manager.
    const char* pBuffer = strField.GetString();
    nAllocates = host.nAllocates;
    const long long nFrees = host.nFrees;
    for (int nSent = 1; nSent < 4; ++nSent)
    {
        text.DropFront(1);
        ASSERT_TRUE(text.ComposeParam("base", nSent, "stamp", strField));
        EXPECT_EQ(expected(nSent), Str(strField));
        EXPECT_EQ(pBuffer, strField.GetString());
        ASSERT_TRUE(text.ComposeParam("base", nSent, "stamp", strField)) << "nothing changed";
        EXPECT_EQ(expected(nSent), Str(strField));
    }
    EXPECT_EQ(nAllocates, host.nAllocates);
    EXPECT_EQ(nFrees, host.nFrees);

    // The host stores what it was shown by sharing it; the next refresh leaves the stored one as it was.
    const CString strStored(strField);
    text.DropFront(1);
    ASSERT_TRUE(text.ComposeParam("base", 4, "stamp", strField));
    EXPECT_EQ(expected(3), Str(strStored));
    EXPECT_EQ(expected(4), Str(strField));
    EXPECT_FALSE(strField.SharesBufferWith(strStored));
    EXPECT_TRUE(IsHostText(strField));
    EXPECT_EQ(nAllocates + 1, host.nAllocates);
}

// A list that outgrows the host's buffer grows it once, through the host's manager, as appending grows a
// text; the string is whole afterwards. A base or stamp that is the result itself is read before it is
// written over.
TEST(ProgressText, GrowsTheHostsTextOnceAndReadsItsOwnSources)
{
    CHostStringMgr& host = HostStrings();
    CProgressText text;
    text.Append(1, 1.0);
    CString strField = host.Make("x");
    ASSERT_TRUE(text.ComposeParam("base", 0, "stamp", strField));
    const int nAlloc = strField.GetAllocLength();
    const long long nAllocates = host.nAllocates;
    for (int i = 0; i < 200; ++i)
        text.Append(2, 2.0);
    ASSERT_TRUE(text.ComposeParam("base", 0, "stamp", strField));
    EXPECT_EQ(nAllocates + 1, host.nAllocates);
    EXPECT_GT(strField.GetAllocLength(), nAlloc);
    std::string strExpected = "base_#F03=0,stamp,1,1.0000,";
    for (int i = 0; i < 200; ++i)
        strExpected += "2,2.0000,";
    EXPECT_EQ(strExpected, Str(strField));

    CString strSelf = host.Make("self");
    ASSERT_TRUE(text.ComposeParam(strSelf, 1, "stamp", strSelf));
    EXPECT_EQ("self_#F03=1,stamp," + strExpected.substr(std::strlen("base_#F03=0,stamp,")), Str(strSelf));
    ASSERT_TRUE(text.ComposeParam("base", 1, strSelf, strSelf));
    EXPECT_EQ(0u, Str(strSelf).rfind("base_#F03=1,self_#F03=1,stamp,", 0));
}

// Without memory in the host's manager the composition fails and the host's text is what it was.
TEST(ProgressText, AHostWithoutMemoryKeepsItsText)
{
    CHostStringMgr& host = HostStrings();
    CProgressText text;
    for (int i = 0; i < 50; ++i)
        text.Append(i + 1, 100.0);
    CString strField = host.Make("before");
    host.bFail = true;
    EXPECT_THROW(text.ComposeParam("base", 0, "stamp", strField), std::bad_alloc);
    host.bFail = false;
    EXPECT_EQ("before", Str(strField));
}

TEST(ProgressText, OutOfRangeChangesChangeNothing)
{
    CProgressText text;
    text.Append(1, 101.5);
    text.Append(2, 99.0);
    text.Set(-1, 9, 9.0);
    text.Set(2, 9, 9.0);
    text.DropFront(0);
    text.DropFront(-3);
    text.Reserve(0, 1000);
    text.Reserve(-1, 1000);
    text.RemoveIf([](INT_PTR) { return true; }, 1, 0);
    EXPECT_EQ("1,101.5000,2,99.0000,", KeptText(text));
    text.DropFront(5);
    EXPECT_EQ(0, text.GetCount());
    EXPECT_EQ("", KeptText(text));
}

const char kBase[] = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";

TEST(ProgressText, ComposesTheParameterStringWithItsHeader)
{
    CProgressText text;
    CString strParam("unchanged");
    ASSERT_TRUE(text.ComposeParam(kBase, 0, "2024/03/05_09:30:00", strParam));
    EXPECT_EQ(std::string(kBase) + "_#F03=0,2024/03/05_09:30:00,", Str(strParam));

    text.Append(9, 1.0);
    text.Append(3, 101.5);
    text.Append(1, 101.5);
    text.DropFront(1);
    ASSERT_TRUE(text.ComposeParam(kBase, 2, "2024/03/05_09:31:00", strParam));
    EXPECT_EQ(std::string(kBase) + "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5000,", Str(strParam));
    ASSERT_TRUE(text.ComposeParam(CString(), INT_MIN, CString(), strParam));
    EXPECT_EQ("_#F03=-2147483648,,3,101.5000,1,101.5000,", Str(strParam));
}

// The task's own composition of restored slices of many shapes, and the same slices' kept text under the
// same header: the two strings are the same bytes.
TEST(ProgressText, ComposesWhatTheTaskComposes)
{
    CFakeHost host;
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    CTestClock clock(LocalSeconds(2024, 3, 6, 10, 0, 0));
    std::unique_ptr<CdaTradeRule_Orvel_PartTimeAndVolCheckPrice> task(
        new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice);
    task->SetServices(&host.services);
    task->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58");
    IdaTradeRuleCheckPrice* pControl = task.get();
    pControl->InitTask(CString(kBase) + "_#F03=7,2030/01/01_00:00:00,9,1.0000,", &record, 0);
    CStringArray arrItems;
    for (const char* psz : {"3", "stamp", "2", "99", "1", "101.5", "4", "12.25", "-3", "-1.5", "5", "abc",
                            "2147483647", "0.00005", "6", "123456789.98765", "1", "1e300"})
        arrItems.Add(CString(psz));
    ASSERT_EQ(1, pControl->RestoreProgress(&arrItems));

    CProgressText text;
    for (INT_PTR i = 0; i < task->PeekOrders().GetSize(); ++i)
        text.Append(task->PeekOrders()[i]->m_nOrderVol, task->PeekOrders()[i]->m_fOrderPrice);
    const std::string strTask = Str(task->ComposeProgressParam());
    // The header's pieces as the task wrote them: the stored fields, the sent count, the stamp.
    const size_t nMarker = strTask.find("_#F03=");
    ASSERT_NE(std::string::npos, nMarker);
    const size_t nCountEnd = strTask.find(',', nMarker);
    const size_t nStampEnd = strTask.find(',', nCountEnd + 1);
    const std::string strStamp = strTask.substr(nCountEnd + 1, nStampEnd - nCountEnd - 1);
    CString strComposed;
    ASSERT_TRUE(text.ComposeParam(CString(strTask.substr(0, nMarker).c_str()),
                                  task->PeekTaskState()->m_nSentCount, CString(strStamp.c_str()),
                                  strComposed));
    EXPECT_EQ(strTask, Str(strComposed));
}
} // namespace
