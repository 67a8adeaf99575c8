// The settings of a comparison as the command line and a scenario give them: every slice with every
// interval, and every text or object that does not say a setting refused with what is wrong.
#include "order/SimSweep.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace
{
// Joins the settings with spaces as slice/interval, in the order SweepSettings lists them, so one
// string comparison checks the number, order and pairing of the settings.
std::string Settings(const CSimSweep& sweep)
{
    std::string strText;
    // A side is tested for being given, not for its value: an interval of 0 prints as "0", and
    // only a side left out prints as "-". So " interval = 0 / 5 " becomes "-/0 -/5".
    for (const CSweepSetting& setting : SweepSettings(sweep))
        strText += (strText.empty() ? "" : " ") + (setting.nSlice ? std::to_string(*setting.nSlice) : "-") +
                   "/" + (setting.nInterval ? std::to_string(*setting.nInterval) : "-");
    return strText;
}
} // namespace

TEST(SimSweep, ListsEverySliceWithEveryInterval)
{
    // Slices vary slowest whichever key comes first, and values keep their written order:
    // "interval=30/10,slice=2000" gives 2000/30 before 2000/10.
    const struct
    {
        const char* pszText;
        const char* pszSettings;
    } cases[] = {
        {"slice=1000/2000/3000,interval=10/30", "1000/10 1000/30 2000/10 2000/30 3000/10 3000/30"},
        {"interval=30/10,slice=2000", "2000/30 2000/10"},
        {" interval = 0 / 5 ", "-/0 -/5"},
        {"slice=1000", "1000/-"},
    };
    for (const auto& c : cases)
    {
        CSimSweep sweep;
        std::string strError;
        ASSERT_TRUE(ParseSweep(c.pszText, &sweep, &strError)) << c.pszText << ": " << strError;
        EXPECT_EQ(c.pszSettings, Settings(sweep)) << c.pszText;
    }
    CSimSweep sweep;
    std::string strError;
    // An object may mix numbers with numbers in quotes in a list, and give a single value without
    // a list.
    ASSERT_TRUE(ReadSweep(json::parse(R"({"slice": [1000, "2000"], "interval": 30})"), &sweep, &strError))
        << strError;
    EXPECT_EQ("1000/30 2000/30", Settings(sweep));
    // json("...") builds a JSON string rather than parsing one, so this takes the command line's
    // form through ReadSweep. The sweep still holds slices 1000 and 2000 from the read above; the
    // "-" expected below shows that a successful read replaces them.
    ASSERT_TRUE(ReadSweep(json("interval=5/15"), &sweep, &strError)) << strError;
    EXPECT_EQ("-/5 -/15", Settings(sweep));
}

TEST(SimSweep, RefusesWhatSaysNoSetting)
{
    const struct
    {
        const char* pszText;
        const char* pszError; // a part of the reason
    } cases[] = {
        {"", "has an empty part"},
        {"slice=1000,", "has an empty part"},
        {"slice", "'slice' is no key=values"},
        {"slice=", "slice has an empty value"},
        {"slice=1000//2000", "slice has an empty value"},
        {"slice=0", "the rule refuses a slice of 0 units"},
        {"slice=1.5", "slice must be a whole number"},
        {"interval=-1", "interval must be a whole number from 0"},
        {"slice=1000/1000", "slice 1000 is listed twice"},
        {"slice=1000,slice=2000", "slice is given twice"},
        {"speed=3", "unknown key 'speed'"},
        {"slice=1/2/3/4/5/6/7/8/9/10/11,interval=1/2/3/4/5/6/7/8/9/10",
         "110 settings (11 slices x 10 intervals)"},
    };
    for (const auto& c : cases)
    {
        CSimSweep sweep;
        // A value no row uses, so a parser that stored parts as it went would be caught:
        // "slice=1000,slice=2000" is good up to its second part.
        sweep.slices = {7};
        std::string strError;
        EXPECT_FALSE(ParseSweep(c.pszText, &sweep, &strError)) << c.pszText;
        EXPECT_NE(std::string::npos, strError.find(c.pszError)) << c.pszText << ": " << strError;
        EXPECT_EQ(std::vector<int>{7}, sweep.slices) << c.pszText << ": a refused text changes nothing";
    }
    // Every row is well-formed JSON, so json::parse does not throw and the refusal comes from
    // ReadSweep.
    const struct
    {
        const char* pszJson;
        const char* pszError;
    } objects[] = {
        {"{}", "no setting to compare"},
        {R"({"slice": []})", "slice lists no value"},
        {R"({"slice": [1.5]})", "slice must list whole numbers"},
        {R"({"interval": [null]})", "interval must list whole numbers"},
        {R"({"ticks": 2})", "unknown key 'ticks'"},
        {"[1000]", "must be an object"},
    };
    for (const auto& c : objects)
    {
        CSimSweep sweep;
        std::string strError;
        EXPECT_FALSE(ReadSweep(json::parse(c.pszJson), &sweep, &strError)) << c.pszJson;
        EXPECT_NE(std::string::npos, strError.find(c.pszError)) << c.pszJson << ": " << strError;
    }
}
