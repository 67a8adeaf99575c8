// The parameter string: MakeParam, the splitters, GetBaseParam, SetParam/SetPanelParam and the progress
// composition that the task list receives.
#include "param/ParamString.h"

#include "AllocationCount.h"
#include "fw/Clock.h"
#include "fw/Exception.h"
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// The identity is 36 characters long; the cases build on that length to make a field of the same
// size with other bytes.
const std::string kTaskID = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
const std::string kMadeParam = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=" + kTaskID;
// The list holds the sent count, the stamp, then one volume and price pair for each pending slice.
// Each item ends with a comma, the last one too, because the splitter drops an item that has no
// comma after it.
const std::string kProgressList = "2,2024/03/05_09:31:00,3,101.5000,1,101.5000,";
const std::string kProgressParam = kMadeParam + "_#F03=" + kProgressList;

CString Text(const std::string& s)
{
    // The length is passed along, so the bytes are taken by count and code page 950 text goes
    // through as it stands.
    return CString(s.data(), static_cast<int>(s.size()));
}

std::vector<std::string> Texts(const CStringArray& arr)
{
    // The array is copied into standard strings so that one EXPECT_EQ compares length, order and
    // content, and prints both lists when they differ.
    std::vector<std::string> texts;
    for (INT_PTR i = 0; i < arr.GetSize(); ++i)
        texts.push_back(Str(arr[i]));
    return texts;
}

int CountOf(const std::string& strText, const std::string& strPart)
{
    int n = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". An absent part gives 0.
    for (size_t p = strText.find(strPart); p != std::string::npos; p = strText.find(strPart, p + 1))
        ++n;
    return n;
}

// Runs f and gives the result code of the framework error it raised (0 when it raised none).
template <class F> HRESULT RaisedResult(F f)
{
    try
    {
        f();
    }
    catch (const CFwException& e)
    {
        // An exception of another type is not caught here and fails the test. A framework error
        // whose own code is 0 could not be told from no error.
        return e.GetResult();
    }
    return 0;
}

class RuleFixture : public ::testing::Test
{
protected:
    // The rule is bound to the fake host before each test body runs; the window argument stays
    // null because no dialog is shown.
    void SetUp() override { Dlg()->Initialize(nullptr, &host.ruleHost); }
    IdaTradeRuleDlg* Dlg() { return rule.get(); }
    ITradeRule* Rule() { return rule.get(); }

    // The host is declared before the rule, so the rule is destroyed first, while the host it was
    // given a pointer to still exists.
    CFakeHost host;
    std::unique_ptr<CdaTradeRule_Orvel_PartTimeAndVol> rule{new CdaTradeRule_Orvel_PartTimeAndVol};
};

// ---- MakeParam ----

struct MakeCase
{
    const char* pszName;
    // Year, month, day, hour, minute and second in local time. Months count from 1, so 3 is
    // written as "03".
    int arrLocal[6];
    std::string strTaskID;
    std::string strExpected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const MakeCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MakeParam : public RuleFixture, public ::testing::WithParamInterface<MakeCase>
{
};

TEST_P(MakeParam, WritesVersionLocalTimeAndIdentity)
{
    const MakeCase& c = GetParam();
    // The calendar fields go in as local time and must come out as the same local text, so the
    // expected strings hold in whatever zone the test runs.
    const FwTime64 t = LocalSeconds(c.arrLocal[0], c.arrLocal[1], c.arrLocal[2], c.arrLocal[3], c.arrLocal[4],
                                    c.arrLocal[5]);
    EXPECT_EQ(c.strExpected, Str(Dlg()->MakeParam(t, Text(c.strTaskID))));
}

// The last argument makes each case's name part of the test name, so names must be unique within
// the suite and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeParam,
    ::testing::Values(
        MakeCase{"TypicalTask", {2024, 3, 5, 9, 30, 0}, kTaskID, kMadeParam},
        MakeCase{"EmptyIdentityEndsWithTheMarker",
                 {2024, 3, 5, 9, 30, 0},
                 "",
                 "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02="},
        MakeCase{"EveryPartZeroPadded",
                 {2031, 1, 2, 3, 4, 5},
                 "id",
                 "_#F00=1.00_#F01=2031-01-02 03:04:05_#F02=id"},
        // The identity is taken as it stands: a code page 950 character, a comma, an underscore.
        MakeCase{"IdentityUnchanged",
                 {2024, 12, 31, 23, 59, 59},
                 "\xA4\xC0,_x",
                 "_#F00=1.00_#F01=2024-12-31 23:59:59_#F02=\xA4\xC0,_x"}),
    [](const ::testing::TestParamInfo<MakeCase>& info) { return std::string(info.param.pszName); });

TEST_F(RuleFixture, MakeParamRaisesInvalidArgumentForATimeWithoutLocalCalendar)
{
    // The largest 64-bit count of seconds lies about 292 billion years ahead. The int that holds
    // the year in a tm structure cannot express that, so the conversion has to fail, and the
    // failure must arrive as an error and not as a made-up date.
    EXPECT_EQ(
        E_INVALIDARG,
        RaisedResult([&] { Dlg()->MakeParam(std::numeric_limits<std::int64_t>::max(), Text(kTaskID)); }));
}

// ---- reading: the four fields, the progress items, GetBaseParam ----

struct ReadCase
{
    const char* pszName;
    std::string strParam;
    // The values of F00, F01, F02 and F03 in that order. There are four entries even when a marker
    // is absent; its place is then empty.
    std::vector<std::string> fields;
    // The comma-ended items behind the progress marker. Empty items between commas count, so ",,"
    // gives two.
    std::vector<std::string> items;
    int nBase; // what GetBaseParam returns
    // Compared when nBase is not 0. In "ProgressOnly" the empty text is therefore a real
    // expectation: the marker stands at the very start and nothing precedes it.
    std::string strBase;
};

void PrintTo(const ReadCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ParamReading : public RuleFixture, public ::testing::WithParamInterface<ReadCase>
{
protected:
};

TEST_P(ParamReading, SplitsFieldsAndItemsAndCutsTheBase)
{
    const ReadCase& c = GetParam();
    CStringArray arrFields;
    // A leftover entry shows that the splitter replaces the content of the list; had it appended,
    // "stale" would come out as the first field.
    arrFields.Add(CString("stale"));
    paramstring::SplitParamFields(Text(c.strParam), arrFields);
    EXPECT_EQ(c.fields, Texts(arrFields));

    CStringArray arrItems;
    arrItems.Add(CString("stale"));
    paramstring::SplitProgressItems(Text(c.strParam), arrItems);
    EXPECT_EQ(c.items, Texts(arrItems));
    // The reader that finds the items as it goes gives the same.
    const CString strParam = Text(c.strParam);
    // The reader is built on a named string and not on a temporary, so the text outlives the
    // reader. Items come as a pointer and a length, which is why the loop copies each by its
    // length and assumes no terminator.
    paramstring::CProgressItemReader reader(strParam);
    std::vector<std::string> read;
    paramstring::ProgressItem item{};
    while (reader.Next(item))
        read.emplace_back(item.pch, static_cast<size_t>(item.nLength));
    EXPECT_EQ(c.items, read);
    EXPECT_FALSE(reader.Next(item)) << "a reader at its end stays there";

    // A preset text makes a write visible: when GetBaseParam returns 0, the caller's string must
    // still read "untouched".
    CString strResult("untouched");
    EXPECT_EQ(c.nBase, Rule()->GetBaseParam(Text(c.strParam), &strResult));
    EXPECT_EQ(c.nBase != 0 ? c.strBase : std::string("untouched"), Str(strResult));
}

// Two rules explain most rows. An item counts once its comma is there:
// "2,stamp,3,101.5000,1,101.5" has six parts but gives five items. The base is the text in front
// of the progress marker, and it is reported when at least one comma follows that marker, so
// "_#F03=2" gives no items and a result of 0, while "_#F03=2," gives one item and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamReading,
    ::testing::Values(
        ReadCase{"TwoSentTwoPending",
                 kProgressParam,
                 {"1.00", "2024-03-05 09:30:00", kTaskID, kProgressList},
                 {"2", "2024/03/05_09:31:00", "3", "101.5000", "1", "101.5000"},
                 1,
                 kMadeParam},
        ReadCase{"WithoutProgress", kMadeParam, {"1.00", "2024-03-05 09:30:00", kTaskID, ""}, {}, 0, ""},
        ReadCase{"MarkerWithoutComma",
                 kMadeParam + "_#F03=2",
                 {"1.00", "2024-03-05 09:30:00", kTaskID, "2"},
                 {},
                 0,
                 ""},
        ReadCase{"LastPriceUnterminated",
                 kMadeParam + "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5",
                 {"1.00", "2024-03-05 09:30:00", kTaskID, "2,2024/03/05_09:31:00,3,101.5000,1,101.5"},
                 {"2", "2024/03/05_09:31:00", "3", "101.5000", "1"},
                 1,
                 kMadeParam},
        ReadCase{"TwoCommasGiveTwoEmptyItems",
                 kMadeParam + "_#F03=,,",
                 {"1.00", "2024-03-05 09:30:00", kTaskID, ",,"},
                 {"", ""},
                 1,
                 kMadeParam},
        ReadCase{"EmptyItemBetween",
                 kMadeParam + "_#F03=2,,3,",
                 {"1.00", "2024-03-05 09:30:00", kTaskID, "2,,3,"},
                 {"2", "", "3"},
                 1,
                 kMadeParam},
        ReadCase{"SentCountOnly",
                 kMadeParam + "_#F03=2,",
                 {"1.00", "2024-03-05 09:30:00", kTaskID, "2,"},
                 {"2"},
                 1,
                 kMadeParam},
        ReadCase{"Empty", "", {"", "", "", ""}, {}, 0, ""},
        ReadCase{"ProgressOnly", "_#F03=1,", {"", "", "", "1,"}, {"1"}, 1, ""},
        ReadCase{"VersionMarkerMissing",
                 "_#F01=2024-03-05 09:30:00_#F02=" + kTaskID,
                 {"", "2024-03-05 09:30:00", kTaskID, ""},
                 {},
                 0,
                 ""},
        // A value runs up to the next field's own marker: without F02 the time keeps the rest.
        ReadCase{"IdentityMarkerMissing",
                 "_#F00=1.00_#F01=2024-03-05 09:30:00_#F03=2,s,",
                 {"1.00", "2024-03-05 09:30:00_#F03=2,s,", "", "2,s,"},
                 {"2", "s"},
                 1,
                 "_#F00=1.00_#F01=2024-03-05 09:30:00"},
        // Pairs that repeat, that differ only in a character and that differ in length come out as written.
        ReadCase{"RepeatedAndNearlyRepeatedPairs",
                 kMadeParam + "_#F03=3,s,3,101.5000,3,101.5000,3,101.5001,30,101.5001,3,101.500,,,,,",
                 {"1.00", "2024-03-05 09:30:00", kTaskID,
                  "3,s,3,101.5000,3,101.5000,3,101.5001,30,101.5001,3,101.500,,,,,"},
                 {"3", "s", "3", "101.5000", "3", "101.5000", "3", "101.5001", "30", "101.5001", "3",
                  "101.500", "", "", "", ""},
                 1,
                 kMadeParam},
        // A comma counts only after the progress marker.
        ReadCase{"CommaBeforeTheMarkerOnly",
                 "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=a,b_#F03=2",
                 {"1.00", "2024-03-05 09:30:00", "a,b", "2"},
                 {},
                 0,
                 ""},
        // Written out of order: the time runs up to F02 and keeps the progress list, the identity (searched
        // for after it) and the progress field (searched for after the identity) are empty, and the base is
        // cut at the progress marker, without the identity.
        ReadCase{"ProgressBeforeIdentity",
                 "_#F00=1.00_#F01=2024-03-05 09:30:00_#F03=2,s,_#F02=" + kTaskID,
                 {"1.00", "2024-03-05 09:30:00_#F03=2,s,", "", ""},
                 {"2", "s"},
                 1,
                 "_#F00=1.00_#F01=2024-03-05 09:30:00"},
        ReadCase{"ProgressMarkerWithoutEquals",
                 kMadeParam + "_#F03x1,",
                 {"1.00", "2024-03-05 09:30:00", kTaskID + "_#F03x1,", ""},
                 {},
                 0,
                 ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.pszName); });

TEST_F(RuleFixture, GetBaseParamWithoutResultPointerReportsNothing)
{
    // The first string gives 1 when a result pointer is passed, as the "TwoSentTwoPending" case
    // shows. Without a place for the base the answer is 0, the same as for a string that has no
    // progress.
    EXPECT_EQ(0, Rule()->GetBaseParam(Text(kProgressParam), nullptr));
    EXPECT_EQ(0, Rule()->GetBaseParam(Text(kMadeParam), nullptr));
}

TEST(ParamSplitting, AStringFromTheTargetListIsSplitSafely)
{
    CStringArray arr;
    arr.Add(Text(kProgressParam));
    // The source text is an element of the list that is being refilled. Emptying the list before
    // the text has been read or held would destroy the input halfway through.
    paramstring::SplitParamFields(arr[0], arr);
    EXPECT_EQ((std::vector<std::string>{"1.00", "2024-03-05 09:30:00", kTaskID, kProgressList}), Texts(arr));
    // The list is emptied so that the whole parameter string is element 0 again for the second
    // splitter.
    arr.RemoveAll();
    arr.Add(Text(kProgressParam));
    paramstring::SplitProgressItems(arr[0], arr);
    // Sent count, stamp and two pairs: 2 + 2 * 2 = 6 items.
    EXPECT_EQ(6, arr.GetSize());
}

TEST(ParamSplitting, EqualItemsStayIndependentTexts)
{
    CStringArray arr;
    paramstring::SplitProgressItems(Text(kMadeParam + "_#F03=0,s,1,101.5000,1,101.5000,1,101.5000,"), arr);
    // The lines below index up to element 6, so a wrong count has to end the test here.
    ASSERT_EQ(8, arr.GetSize());
    // Elements 3, 5 and 7 hold equal texts and may have come from one buffer. Changing the first
    // character of element 3 turns 101.5000 into 901.5000, while 5 and 7 must keep their text;
    // element 6 gets a new text by assignment, and its equals at 2 and 4 must not follow.
    arr[3].SetAt(0, '9');
    arr[6] = "2";
    EXPECT_EQ((std::vector<std::string>{"0", "s", "1", "901.5000", "1", "101.5000", "2", "101.5000"}),
              Texts(arr));
}

// ---- SetParam and SetPanelParam ----

struct SetCase
{
    const char* pszName;
    std::string strParam;
    // False takes the whole services pointer away from the host, which leaves no way to the logger
    // whatever bLogger says.
    bool bServices;
    bool bLogger;
    // What SetParam returns: 0 for an empty string and 1 for a non-empty one. SetPanelParam has no
    // field because it returns 1 in all cases.
    int nSetParam;
    std::vector<std::string> lines; // what one call logs
};

void PrintTo(const SetCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class PanelParam : public ::testing::TestWithParam<SetCase>
{
protected:
    void SetUp() override
    {
        // The pointers are cleared before Initialize, so the rule meets the reduced host from its
        // first call on and cannot have picked up a service earlier.
        if (!GetParam().bServices)
            host.ruleHost.pServices = nullptr;
        if (!GetParam().bLogger)
            host.services.pLogger = nullptr;
        static_cast<IdaTradeRuleDlg*>(rule.get())->Initialize(nullptr, &host.ruleHost);
    }
    CFakeHost host;
    std::unique_ptr<CdaTradeRule_Orvel_PartTimeAndVol> rule{new CdaTradeRule_Orvel_PartTimeAndVol};
};

TEST_P(PanelParam, LogsAnEmptyStringAndPanelAlwaysSucceeds)
{
    const SetCase& c = GetParam();
    EXPECT_EQ(c.nSetParam, static_cast<IdaTradeRuleDlg*>(rule.get())->SetParam(Text(c.strParam)));
    EXPECT_EQ(c.lines, host.logger.lines);
    // The lines are cleared so that the next comparison sees what SetPanelParam logs by itself.
    // The levels are kept, so the loop at the end covers the entries of both calls.
    host.logger.lines.clear();
    // The same string that makes SetParam return 0 still gives 1 here, and the same line is logged
    // again.
    EXPECT_EQ(1, static_cast<ITradeRule*>(rule.get())->SetPanelParam(Text(c.strParam)));
    EXPECT_EQ(c.lines, host.logger.lines);
    for (int nLevel : host.logger.levels)
        EXPECT_EQ(1, nLevel);
}

// The content is not judged at this point: "anything" has no marker at all and is accepted like a
// complete string. Where the logger or the services are absent, the result for an empty string
// stays 0 and just the log line falls away.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelParam,
    ::testing::Values(
        SetCase{"Empty", "", true, true, 0, {"CdaTradeRule_Orvel_PartTimeAndVol::SetParam data empty"}},
        SetCase{"EmptyWithoutLogger", "", true, false, 0, {}},
        SetCase{"EmptyWithoutServices", "", false, true, 0, {}},
        SetCase{"Made", kMadeParam, true, true, 1, {}},
        SetCase{"WithProgress", kProgressParam, true, true, 1, {}},
        SetCase{"NoMarkers", "anything", true, true, 1, {}},
        SetCase{"NonEmptyWithoutServices", kMadeParam, false, false, 1, {}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.pszName); });

TEST(SetParamWithoutHost, EmptyStringIsRefusedWithoutCrash)
{
    CdaTradeRule_Orvel_PartTimeAndVol rule;
    // Here the host pointer itself is null, one step further than a host without services.
    // Reporting the empty string must cope with that, and the two return values stay as they are
    // with a host.
    static_cast<IdaTradeRuleDlg*>(&rule)->Initialize(nullptr, nullptr);
    EXPECT_EQ(0, static_cast<IdaTradeRuleDlg*>(&rule)->SetParam(CString()));
    EXPECT_EQ(1, static_cast<ITradeRule*>(&rule)->SetPanelParam(CString()));
}

// ---- progress composition ----

class ProgressComposition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is filled but not yet handed over, which leaves a test free to change the
        // interval or the volume before it calls Init.
        FillTypicalOrder(record);
        task->SetServices(&host.services);
        task->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Text(kTaskID));
    }
    // The task receives the record's address here, so tests set the record's fields before this
    // call.
    void Init(const std::string& strParam) { Control()->InitTask(Text(strParam), &record, 0); }
    // Items go in the order of the progress list: sent count, stamp, then volume and price in
    // turn. The tests expect 1 for a list that was accepted.
    int Restore(const std::vector<std::string>& items)
    {
        CStringArray arr;
        for (const std::string& s : items)
            arr.Add(Text(s));
        return Control()->RestoreProgress(&arr);
    }
    IdaTradeRuleCheckPrice* Control() { return task.get(); }

    CFakeHost host;
    CFakeOrderRecord record;
    // The clock stands on the day after the creation time used in the strings. A stamp that falls
    // on the creation day therefore shows that it was worked out from F01 and not from the current
    // time.
    CTestClock clock{LocalSeconds(2024, 3, 6, 10, 0, 0)};
    std::unique_ptr<CdaTradeRule_Orvel_PartTimeAndVolCheckPrice> task{
        new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice};
};

TEST_F(ProgressComposition, TwoSentTwoPending)
{
    Init(kMadeParam);
    // The prices are given as "101.5" and must come out as "101.5000", so the text is formatted
    // from the restored numbers and not copied from the items.
    ASSERT_EQ(1, Restore({"2", "2024/03/05_09:31:00", "3", "101.5", "1", "101.5"}));
    EXPECT_EQ(kProgressParam, Str(task->ComposeProgressParam()));
    EXPECT_EQ(kMadeParam, Str(task->PeekTaskState()->m_strParam)); // the stored string stays as received
}

struct ComposeCase
{
    const char* pszName;
    std::string strParam;                  // given to InitTask
    std::vector<std::string> restoreItems; // then restored, when not empty
    // Seconds between two sends. The stamp is the creation time plus this interval times the sent
    // count.
    int nInterval;
    std::string strExpected;
};

void PrintTo(const ComposeCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ProgressCompositionCases : public ProgressComposition, public ::testing::WithParamInterface<ComposeCase>
{
};

TEST_P(ProgressCompositionCases, WritesOneFreshProgressList)
{
    const ComposeCase& c = GetParam();
    record.m_nInterval = c.nInterval;
    record.m_nVol = 100000000; // room for every restored slice
    Init(c.strParam);
    // Without restore items the state is what InitTask alone has made of the string, and that
    // includes a progress list already inside it.
    if (!c.restoreItems.empty())
    {
        ASSERT_EQ(1, Restore(c.restoreItems));
    }
    const std::string strComposed = Str(task->ComposeProgressParam());
    EXPECT_EQ(c.strExpected, strComposed);
    // An old list must be cut off before the new one is written; appending would leave two
    // markers, and a reader would find the outdated list first.
    EXPECT_EQ(1, CountOf(strComposed, "_#F03="));
}

// Stamps are computed afresh: with 5 sent at 30 seconds, 09:30:00 + 150 s gives 09:32:30, whatever
// stamp was stored, and a placeholder such as "s" is replaced too. The cut is made at "_#F03" even
// without the equals sign, unlike in GetBaseParam. A price that is no number, "abc", is written as
// 0.0000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressCompositionCases,
    ::testing::Values(
        ComposeCase{
            "NothingSentNothingPending", kMadeParam, {}, 30, kMadeParam + "_#F03=0,2024/03/05_09:30:00,"},
        ComposeCase{"OldProgressReplaced",
                    kMadeParam + "_#F03=5,2030/01/01_00:00:00,9,1.0000,",
                    {},
                    30,
                    kMadeParam + "_#F03=5,2024/03/05_09:32:30,9,1.0000,"},
        ComposeCase{"CutAtTheMarkerWithoutEquals",
                    kMadeParam + "_#F03x7,",
                    {},
                    30,
                    kMadeParam + "_#F03=0,2024/03/05_09:30:00,"},
        ComposeCase{"PricesWithFourDecimals",
                    kMadeParam,
                    {"1", "s", "2", "99", "1", "101.5", "4", "12.25", "3", "-1.5", "5", "abc"},
                    30,
                    kMadeParam +
                        "_#F03=1,2024/03/05_09:30:30,2,99.0000,1,101.5000,4,12.2500,3,-1.5000,5,0.0000,"},
        // 3 x 2000000000 seconds is past the 32-bit range; wrapped it would give 2078/03/16_13:41:44.
        ComposeCase{"StampWithoutWrapping",
                    kMadeParam,
                    {"3", "s"},
                    2000000000,
                    kMadeParam + "_#F03=3,2214/04/23_20:10:00,"}),
    [](const ::testing::TestParamInfo<ComposeCase>& info) { return std::string(info.param.pszName); });

// An order of INT_MAX one-lot slices may have sent INT_MAX of them, INT_MAX seconds apart.
TEST_F(ProgressComposition, StampWithoutLocalCalendarRaisesInvalidArgument)
{
    // The product of the two INT_MAX values is about 4.6e18 seconds. That still fits a 64-bit
    // integer, so the failure under test comes from the calendar conversion and not from an
    // overflow; the year would be near 146 billion.
    record.m_nInterval = INT_MAX;
    record.m_nVol = INT_MAX;
    record.m_nVolDivide = 1;
    host.symbolInfo.nLot = 1;
    Init(kMadeParam);
    ASSERT_EQ(1, Restore({"2147483647", "s"}));
    // Confirms that the restored count was taken in full. A count cut down on the way would give
    // an ordinary stamp, and the next check would fail for a misleading reason.
    ASSERT_EQ(INT_MAX, task->PeekTaskState()->m_nSentCount);
    EXPECT_EQ(E_INVALIDARG, RaisedResult([&] { task->ComposeProgressParam(); }));
    // The host's call gets its failure value and one log line, never the error.
    TaskDisplayInfo info;
    // The outer 0 says that no framework error escaped, the inner one is the return value of
    // GetDisplayInfo. Both are needed, since an escaped error would skip the inner check.
    EXPECT_EQ(
        0, RaisedResult([&] { EXPECT_EQ(0, static_cast<ITradeTask*>(task.get())->GetDisplayInfo(&info)); }));
    // The code in the line, 0x80070057, is E_INVALIDARG, the same error that ComposeProgressParam
    // raises when called directly.
    EXPECT_EQ(1, host.journal.Count(
                     "WriteLog(1," + kTaskID +
                     " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetDisplayInfo error 0x80070057"));
}

// The numeric locale of the process, switched to one with a comma as the decimal point while it lives.
class CCommaLocale
{
public:
    CCommaLocale()
    {
        // A null name asks for the current locale without changing it. The answer is copied at
        // once, because a later setlocale call may overwrite the text it points to.
        const char* pszOld = std::setlocale(LC_NUMERIC, nullptr);
        m_strOld = pszOld != nullptr ? pszOld : "C";
        // The same locale has different names on different systems, so they are tried in turn
        // until one works.
        for (const char* pszName : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "de-DE"})
        {
            if (std::setlocale(LC_NUMERIC, pszName) == nullptr)
                continue;
            char szProbe[16];
            // A name that is accepted proves little, so the result is measured: 1.5 has to print
            // as "1,5" before the switch counts as done.
            std::snprintf(szProbe, sizeof(szProbe), "%.1f", 1.5);
            if (std::string(szProbe) == "1,5")
            {
                m_bSet = true;
                return;
            }
        }
        // Reached when no candidate passed. One of them may have been set and then failed the
        // probe, so the old locale is put back here as well.
        std::setlocale(LC_NUMERIC, m_strOld.c_str());
    }
    ~CCommaLocale() { std::setlocale(LC_NUMERIC, m_strOld.c_str()); }
    bool IsSet() const { return m_bSet; }

private:
    std::string m_strOld;
    bool m_bSet = false;
};

// Any process reads the stored string back: its numbers are written as the C locale writes them, whatever
// the locale of the host (a comma point would cut every price into two items).
TEST_F(ProgressComposition, NumbersIgnoreTheProcessLocale)
{
    record.m_nVol = 100000000;
    Init(kMadeParam);
    // The locale changes after Init and before Restore, so both reading "101.5" and writing it
    // back happen under the comma. Reading by the process locale would stop at the point and give
    // 101.
    CCommaLocale comma;
    if (!comma.IsSet())
        GTEST_SKIP() << "no locale with a comma decimal point here (scripts/setup-deps makes de_DE.UTF-8)";
    ASSERT_EQ(1, Restore({"1234", "s", "3", "101.5", "9999", "-0.00005", "7", "12345678.25"}));
    // The stamp is 1234 * 30 s = 37020 s, or 10:17:00, after 09:30:00. The price -0.00005 becomes
    // -0.0001 because the nearest double lies slightly further from zero than the halfway point.
    EXPECT_EQ(kMadeParam + "_#F03=1234,2024/03/05_19:47:00,3,101.5000,9999,-0.0001,7,12345678.2500,",
              Str(task->ComposeProgressParam()));
}

TEST_F(ProgressComposition, WithoutRecordsGivesNothing)
{
    Init(kMadeParam);
    // Composing without its records gives an empty string and raises nothing. Both calls act on
    // the same task, so the second check runs after both of them.
    task->DropRecordsForTest(true, false);
    EXPECT_EQ("", Str(task->ComposeProgressParam()));
    task->DropRecordsForTest(false, true);
    EXPECT_EQ("", Str(task->ComposeProgressParam()));
}

// One task's stamps, composed one after another as sends move them an interval at a time, are what the
// C run-time's conversion and strftime give for each, across a zone's changes of offset in both
// directions, a leap second's zone, and years whose text the C run-time writes itself.
struct StampRun
{
    const char* pszName;
    const char* pszZone;
    const char* pszCreated; // F01, in that zone
    int nInterval;
    int nSends;
};

class StampRuns : public ProgressComposition, public ::testing::WithParamInterface<StampRun>
{
};

TEST_P(StampRuns, EveryStampIsTheLocalTimeTheRunTimeGives)
{
    const StampRun& c = GetParam();
    // The zone has to be in place before the creation text is converted, both here and inside
    // Init, because F01 is local time. It stays set until the test body ends.
    CTimeZone zone(c.pszZone);
    record.m_nInterval = c.nInterval;
    // The largest volume in slices of one leaves room for each sent count the loop restores.
    record.m_nVol = INT_MAX;
    record.m_nVolDivide = 1;
    host.symbolInfo.nLot = 1;
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    ASSERT_EQ(6, std::sscanf(c.pszCreated, "%d-%d-%d %d:%d:%d", &nYear, &nMonth, &nDay, &nHour, &nMinute,
                             &nSecond));
    FwTime64 tCreated = 0;
    if (!FwMakeLocalTimeOf(nYear, nMonth, nDay, nHour, nMinute, nSecond, &tCreated))
        GTEST_SKIP() << "the C run-time has no calendar time for " << c.pszCreated; // msvcrt ends in 3000
    Init("_#F00=1.00_#F01=" + std::string(c.pszCreated) + "_#F02=" + kTaskID);
    // The starting point is the time the task itself parsed, so the comparison is about the steps
    // that follow. This matters where a local time occurs twice.
    const FwTime64 tCreate = task->PeekTaskState()->m_tCreateTime;
    // Starts at 0 and includes nSends, so nSends + 1 stamps are checked. The same task is used
    // throughout, and whatever it keeps from one composition to the next must not spoil a later
    // stamp.
    for (int nSent = 0; nSent <= c.nSends; ++nSent)
    {
        ASSERT_EQ(1, Restore({std::to_string(nSent), "s"}));
        const std::string strComposed = Str(task->ComposeProgressParam());
        // The interval is widened before the multiplication, so the product is formed in 64 bits.
        const FwTime64 tStamp = tCreate + static_cast<FwTime64>(c.nInterval) * nSent;
        // Nothing is pending, so the text from the marker to the end is just the count and the
        // stamp. Comparing all of it also catches leftovers of an earlier, longer string.
        EXPECT_EQ("_#F03=" + std::to_string(nSent) + "," + Str(paramstring::FormatStamp(tStamp)) + ",",
                  strComposed.substr(strComposed.find("_#F03=")))
            << "sent " << nSent;
    }
}

// Each run is long enough to cross its change. In "SpringForward", 9 sends of 600 s are 90 minutes
// after 00:30, when the clock jumps from 02:00 to 03:00. In "LeapSecondZone" the tenth send falls
// on 23:59:60, and in "IntoYearTenThousand" the second send reaches midnight and a five-digit
// year.
INSTANTIATE_TEST_SUITE_P(
    Zones, StampRuns,
    ::testing::Values(StampRun{"Taipei", "Asia/Taipei", "2024-03-05 09:30:00", 30, 200},
                      StampRun{"SpringForward", "America/New_York", "2024-03-10 00:30:00", 600, 30},
                      StampRun{"FallBack", "America/New_York", "2024-11-03 00:30:00", 600, 30},
                      StampRun{"HalfHourOffsetChange", "Australia/Lord_Howe", "2024-04-07 01:00:00", 300, 24},
                      StampRun{"DaysAndMonths", "Europe/London", "2024-02-27 23:00:00", 43200, 100},
                      StampRun{"LeapSecondZone", "right/UTC", "2016-12-31 23:59:50", 1, 20},
                      StampRun{"IntoYearTenThousand", "UTC", "9999-12-31 23:00:00", 1800, 4}),
    [](const ::testing::TestParamInfo<StampRun>& info) { return std::string(info.param.pszName); });

// The digit writer gives strftime's bytes for any time of a four-digit year, and leaves other years alone.
TEST(StampText, DigitsAreStrftimesForFourDigitYears)
{
    // The fixed start value makes each run check the same times. It must not be 0, since the
    // shifts and exclusive-ors below would then give 0 for ever.
    std::uint64_t nState = 88172645463325252ULL;
    for (int i = 0; i < 20000; ++i)
    {
        nState ^= nState << 13;
        nState ^= nState >> 7;
        nState ^= nState << 17;
        const FwTime64 t = static_cast<FwTime64>(nState % 253402300800ULL) - 30000000000LL; // ~1019 to 9999
        struct tm local = {};
        if (!FwLocalTime(t, &local))
            continue;
        // The date is packed into decimal digits as year, month, day: 5 March 2024 becomes
        // 20240305. The tm structure counts years from 1900 and months from 0, hence the two
        // additions.
        const std::int64_t nDate =
            (local.tm_year + 1900LL) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
        // Packed the same way as hour, minute, second: 23:59:59 becomes 235959, and 00:00:05 is
        // simply 5.
        const std::int64_t nTime = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
        CString strStamp("untouched");
        const bool bWritten = paramstring::FormatStamp(nDate, nTime, strStamp);
        ASSERT_EQ(local.tm_year + 1900 >= 1000 && local.tm_year + 1900 <= 9999, bWritten) << t;
        // A refusal must leave the caller's text alone, so a caller can go on to the other
        // FormatStamp with nothing to undo.
        ASSERT_EQ(bWritten ? Str(paramstring::FormatStamp(t)) : std::string("untouched"), Str(strStamp)) << t;
    }
    // Nor years of other lengths given as numbers, nor a time of day that no day has.
    for (std::int64_t nDate : {9991231LL, 100000101LL})
    {
        // The two dates lie just outside the accepted range: the last day of year 999 and the
        // first day of year 10000.
        CString strStamp("untouched");
        EXPECT_FALSE(paramstring::FormatStamp(nDate, 0, strStamp)) << nDate;
        EXPECT_EQ("untouched", Str(strStamp));
    }
    for (std::int64_t nTime : {-1LL, 240000LL, 999999LL})
    {
        // 240000 is the next full hour after the last valid value, 235959; -1 is the nearest value
        // below midnight.
        CString strStamp("untouched");
        EXPECT_FALSE(paramstring::FormatStamp(20240305, nTime, strStamp)) << nTime;
        EXPECT_EQ("untouched", Str(strStamp));
    }
    CString strStamp;
    ASSERT_TRUE(paramstring::FormatStamp(20240305, 235959, strStamp));
    EXPECT_EQ("2024/03/05_23:59:59", Str(strStamp));
}
} // namespace

// The version and a known identity are shared, not copied: the fields are what they are without them, and
// splitting a new task's base string copies only its time.
TEST(ParamSplitting, KnownFieldsAreSharedNotCopied)
{
    const CString strIdentity(kTaskID.c_str());
    // The strings cover a known field that matches, one that merely begins like it, one that is as
    // long but differs, fields out of order and empty fields.
    const std::vector<std::string> strings = {kMadeParam, kMadeParam + "_#F03=0,s,1,101.5000,",
                                              "_#F00=1.001_#F01=x_#F02=" + kTaskID + "x",
                                              "_#F02=" + kTaskID + "_#F00=1.00", "_#F00=_#F02=",
                                              // fields as long as the known ones, with other bytes
                                              "_#F00=1.01_#F01=x_#F02=" + kTaskID.substr(1) + "0"};
    for (const std::string& strCase : strings)
    {
        const CString strParam = Text(strCase);
        CStringArray arrPlain;
        paramstring::SplitParamFields(strParam, arrPlain);
        CStringArray arrShared;
        paramstring::SplitParamFields(strParam, arrShared, strIdentity);
        EXPECT_EQ(Texts(arrPlain), Texts(arrShared)) << strCase;
        // Sharing is expected exactly when the third field equals the identity. A longer field, or
        // one of 36 characters with other bytes, must get a text of its own; a comparison by
        // length or by prefix would fail here.
        EXPECT_EQ(Str(arrShared[2]) == kTaskID, arrShared[2].SharesBufferWith(strIdentity)) << strCase;
    }
    const CString strBase = Text(kMadeParam);
    CStringArray arrFields;
    // Counting starts after the base string and the empty list exist, so what it sees is the split
    // alone.
    CAllocationCount count;
    paramstring::SplitParamFields(strBase, arrFields, strIdentity);
    EXPECT_EQ(2, count.Take()) << "the list of fields and the time";
    EXPECT_EQ((std::vector<std::string>{"1.00", "2024-03-05 09:30:00", kTaskID, ""}), Texts(arrFields));
    // The identity may be a field of the list being filled.
    paramstring::SplitParamFields(strBase, arrFields, arrFields[2]);
    // The identity argument is a reference to an element that the call itself overwrites, so it
    // must be held before the list is changed.
    EXPECT_EQ(kTaskID, Str(arrFields[2]));
}
