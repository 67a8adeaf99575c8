// The task's row in the host's task list: the record at the host's byte places, the status words, the
// product and order texts, the slice text, and which texts are frozen by the first call.
#include "AllocationCount.h"
#include "MarketStore.h"
#include "host/QuoteRecord.h"
#include "support/FakeHost.h"
#include "support/RuleHarness.h"
#include "support/TestSupport.h"
#include "task/StatusWord.h"
#include "task/TaskCheckPrice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The tests call the task through its bases: ITradeTask for GetDisplayInfo and Release,
// IdaTradeRuleCheckPrice for binding and FormatOrderText. Test hooks such as PeekTaskState and
// DropRecordsForTest are called on CTask itself.
typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

// A task bound and filled from the host's order record as creation does, without a parameter string.
class DisplayTexts : public ::testing::Test
{
protected:
    // The task is constructed but not yet bound, so a test can still change record and host before
    // it calls Prepare. A field set after Prepare would come too late for CopySettingData.
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        CMarketStore::Get().ClearCalls();
        FillTypicalOrder(record);
        record.m_strProdID2 = "2317.TW";
        host.symbolInfo.strUnit = Cp950("股");
        pTask = new CTask;
    }

    // pTask is not reset here. A test that calls TearDown itself must put a new task in pTask,
    // since the fixture releases the pointer once more at the end.
    void TearDown() override { static_cast<ITradeTask*>(pTask)->Release(); }

    // Binds the task in three steps (services, identity, order record) and drops the calls that
    // binding made, so that journal counts in a test cover just the display calls that follow.
    void Prepare()
    {
        IdaTradeRuleCheckPrice* pControl = pTask;
        pControl->SetServices(&host.services);
        pControl->SetIdentity("RULE", "task-1");
        pControl->CopySettingData(&record);
        host.journal.calls.clear();
        CMarketStore::Get().ClearCalls();
    }

    // Runs one display call and returns the row by value. The check is EXPECT and not ASSERT,
    // because ASSERT needs a function that returns void.
    TaskDisplayInfo Show()
    {
        CHostDisplayInfo info;
        EXPECT_NE(0, static_cast<ITradeTask*>(pTask)->GetDisplayInfo(&info));
        return info;
    }

    // Formats an order from the given arguments for a fixed product. No price is among the
    // arguments, so the 101.50 in the expected texts comes from the prepared task and not from the
    // caller.
    CString Order(int eType, int eBS, int eCond, int eOT, int ePT, int nVolume, int eOffset)
    {
        return static_cast<IdaTradeRuleCheckPrice*>(pTask)->FormatOrderText("2330.TW", eType, 5, eBS, eCond,
                                                                            eOT, ePT, nVolume, eOffset);
    }

    // host and record are members because the task is given their addresses. TearDown releases the
    // task before they are destroyed.
    CFakeHost host;
    CFakeOrderRecord record;
    CTask* pTask = nullptr;
};

// ---- status words ------------------------------------------------------------------------------------

struct StatusCase
{
    // May combine several bits, as 20 = 16 + 4 does, or be negative.
    int nStatus;
    const char* pszWord; // UTF-8
};

class StatusWords : public ::testing::TestWithParam<StatusCase>
{
};

// The table fixes which bit wins when several are set: 4 over all the others (-1 has every bit
// set), 2 over 1 (3 = 2 + 1), 1 over 8 and 16 (9 and 17), and 8 over 16 (24).
TEST_P(StatusWords, BitsComeBeforeValues)
{
    EXPECT_EQ(Cp950(GetParam().pszWord), Str(GetTaskStatusWord(GetParam().nStatus))) << GetParam().nStatus;
}

// 0 has a word of its own, while a non-zero status without any of the low five bits has none: 32
// and -32 both give an empty text.
INSTANTIATE_TEST_SUITE_P(Table, StatusWords,
                         ::testing::Values(StatusCase{0, "未啟動"}, StatusCase{1, "洗價中"},
                                           StatusCase{2, "下單確認中"}, StatusCase{4, "送單中"},
                                           StatusCase{8, "已完成"}, StatusCase{16, "錯誤單"},
                                           StatusCase{20, "送單中"}, StatusCase{3, "下單確認中"},
                                           StatusCase{24, "已完成"}, StatusCase{17, "洗價中"},
                                           StatusCase{9, "洗價中"}, StatusCase{32, ""},
                                           StatusCase{-1, "送單中"}, StatusCase{-32, ""}));

// ---- record checks -----------------------------------------------------------------------------------

TEST_F(DisplayTexts, MissingRecordsFillNothing)
{
    // The prepared task serves just the null-pointer check; the missing records are tried on
    // separate, unbound tasks.
    Prepare();
    EXPECT_EQ(0, static_cast<ITradeTask*>(pTask)->GetDisplayInfo(nullptr));
    // Each pass drops one of the two records and keeps the other, which shows that either one
    // missing is enough to refuse the call.
    for (bool bTradeData : {true, false})
    {
        CTask* pBare = new CTask;
        pBare->DropRecordsForTest(bTradeData, !bTradeData);
        TaskDisplayInfo info;
        // Values the call would overwrite: finding them unchanged afterwards shows that the
        // refusal comes before these fields are written.
        info.m_strRuleID = "untouched";
        info.m_nStatus = 77;
        EXPECT_EQ(0, static_cast<ITradeTask*>(pBare)->GetDisplayInfo(&info));
        EXPECT_EQ("untouched", Str(info.m_strRuleID));
        EXPECT_EQ(77, info.m_nStatus);
        // TearDown knows just pTask, so each bare task is released where it is used.
        static_cast<ITradeTask*>(pBare)->Release();
    }
    CTask* pBare = new CTask;
    pBare->DropRecordsForTest(true, false);
    // The arguments themselves are ones that give a full text on a prepared task, so the empty
    // result comes from the dropped record.
    EXPECT_EQ(CString(), static_cast<IdaTradeRuleCheckPrice*>(pBare)->FormatOrderText("2330.TW", 0, 1, 'B',
                                                                                      'R', 0, 0, 10, 5));
    static_cast<ITradeTask*>(pBare)->Release();
}

// Checks the first call on a fresh task: the texts it returns, the state flag it leaves behind and
// the questions it puts to the host.
TEST_F(DisplayTexts, FirstCallBuildsTheFixedTexts)
{
    Prepare();
    const TaskDisplayInfo info = Show();
    EXPECT_EQ("--", Str(info.m_strExtra1));
    EXPECT_EQ("--", Str(info.m_strExtra2));
    EXPECT_EQ(Cp950("分時分量"), Str(info.m_strRuleName));
    EXPECT_EQ(Cp950("直接下單"), Str(info.m_strOrderKind));
    EXPECT_EQ("--", Str(info.m_strSpreadText));
    EXPECT_EQ(Cp950("台積電(2330)"), Str(info.m_strProductText));
    EXPECT_EQ(Cp950("類別：現買ROD\r\n價格：限價 101.50\r\n委託：10 股"), Str(info.m_strOrderText));
    EXPECT_EQ(Cp950("間隔 30 秒送出 3 股"), Str(info.m_strProgressText));
    const TaskState* pState = pTask->PeekTaskState();
    // The mark that the fixed texts are built. Later calls reuse them, as
    // TextsStayFrozenWhileStatusSentVolumeAndProgressStayFresh shows.
    EXPECT_EQ(1, pState->m_bTextsReady);
    EXPECT_EQ("9800-123456", Str(pState->m_strAccount));
    // Lot size and unit words are the host's, asked for this order's kind and product.
    EXPECT_TRUE(host.journal.Contains("GetTradeUnit(0,1,2330.TW)"));
    // Two questions, because the unit word stands in two texts: the volume line of the order text
    // and the slice text. FormatOrderText alone asks once.
    EXPECT_EQ(2, host.journal.Count("GetUnitName(0,1,2330.TW,0)"));
}

// ---- slice text and lot size ------------------------------------------------------------------------------

struct SliceCase
{
    // Also becomes part of the test's name, so it may hold just letters, digits and underscores.
    const char* pszName;
    int nLot;
    // False takes the whole symbol service away, which differs from a service that answers with a
    // lot size of 0.
    bool bSymbolInfo;
    // The slice in single units, not lots: 3000 with a lot of 1000 is shown as 3.
    int nVolDivide;
    const char* pszProgress; // UTF-8
    // Just the end of the third line, after its label; the test puts the unchanging beginning in
    // front.
    const char* pszVolumeLine;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SliceCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SliceCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// DisplayTexts is already a ::testing::Test, so WithParamInterface adds just the parameter.
// TestWithParam would bring in a second Test base.
class DisplaySliceText : public DisplayTexts, public ::testing::WithParamInterface<SliceCase>
{
};

// The order's volume is 10000. With a lot of 1000 the row shows 10 and a slice of 3; a slice of
// 500 is 0 whole lots and gives "--". Without the symbol service the volumes appear undivided,
// 10000 and 3000, each followed by a space and no unit word.
TEST_P(DisplaySliceText, CountsLotsOfTheHost)
{
    const SliceCase& c = GetParam();
    host.symbolInfo.nLot = c.nLot;
    // Must happen before Prepare, which hands the services to the task.
    if (!c.bSymbolInfo)
        host.services.pSymbolInfo = nullptr;
    record.m_nVolDivide = c.nVolDivide;
    Prepare();
    const TaskDisplayInfo info = Show();
    EXPECT_EQ(Cp950(c.pszProgress), Str(info.m_strProgressText));
    EXPECT_EQ(Cp950(std::string("類別：現買ROD\r\n價格：限價 101.50\r\n委託：") + c.pszVolumeLine),
              Str(info.m_strOrderText));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplaySliceText,
    ::testing::Values(SliceCase{"ThreeLots", 1000, true, 3000, "間隔 30 秒送出 3 股", "10 股"},
                      SliceCase{"SliceBelowOneLot", 1000, true, 500, "--", "10 股"},
                      SliceCase{"WithoutSymbolInfo", 1000, false, 3000, "間隔 30 秒送出 3000 ", "10000 "},
                      // A lot size below 1 is never divided by: no slice text and no volume in lots.
                      SliceCase{"ZeroLot", 0, true, 3000, "--", "0 股"},
                      SliceCase{"NegativeLot", -1000, true, 3000, "--", "0 股"}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return info.param.pszName; });

// The positive half of the rule: with m_eWPT 1 the spread is shown with its sign. The "--" for an
// order without a chase price is checked in FirstCallBuildsTheFixedTexts.
TEST_F(DisplayTexts, SpreadTextOnlyForChasePrices)
{
    record.m_eWPT = 1;
    record.m_nSpread = -2;
    Prepare();
    EXPECT_EQ("-2", Str(Show().m_strSpreadText));
}

// ---- product text ------------------------------------------------------------------------------------

TEST_F(DisplayTexts, ProductNameTakesTheNameAndTheCodeBeforeTheDot)
{
    // One symbol object is filled twice. The exchange is set once and holds for both entries,
    // which gives the ids 1234.AB and 5678.AB.
    MdSymbol symbol;
    symbol.strCode = "1234";
    symbol.strExchange = "AB";
    symbol.strName = Cp950("甲公司");
    CMarketStore::Get().AddSymbol(symbol);
    symbol.strCode = "5678";
    symbol.strName = Cp950("  乙公司 ");
    CMarketStore::Get().AddSymbol(symbol);
    Prepare();
    IdaTradeRuleCheckPrice* pControl = pTask;
    EXPECT_EQ(Cp950("甲公司(1234)"), Str(pControl->GetProductDisplayName("1234.AB")));
    // Only the ends of the whole text are trimmed.
    EXPECT_EQ(Cp950("乙公司 (5678)"), Str(pControl->GetProductDisplayName("5678.AB")));
    // An id the store has no name for still gets its code in brackets, with nothing in front.
    EXPECT_EQ("(9999)", Str(pControl->GetProductDisplayName("9999.TW")));
    // Without a dot the id is shown as it is, trimmed, whatever the library knows.
    EXPECT_EQ("1234", Str(pControl->GetProductDisplayName(" 1234 ")));
    EXPECT_EQ("", Str(pControl->GetProductDisplayName("")));
    // A stock key is made, asked for the name and destroyed again. IsSupersetOf ignores order and
    // further calls, so this proves that the three calls happen, not their sequence.
    EXPECT_THAT(CMarketStore::Get().Calls(),
                ::testing::IsSupersetOf({"CStaticKey(1234.AB)", "GetName(1234.AB)", "~CStaticKey(1234.AB)"}));
}

struct LegCase
{
    int eType;
    int eBS1;
    int eBS2;
    const char* pszText; // UTF-8
};

class DisplayLegs : public DisplayTexts, public ::testing::WithParamInterface<LegCase>
{
};

// Kinds 3 and 6 give one line per product, each led by its side. Kind 2 shows the first product
// without a side, although SetUp fills in a second product for all of these cases.
TEST_P(DisplayLegs, TwoProductOrdersShowEachLeg)
{
    record.m_eType = GetParam().eType;
    record.m_eBS1 = GetParam().eBS1;
    record.m_eBS2 = GetParam().eBS2;
    Prepare();
    EXPECT_EQ(Cp950(GetParam().pszText), Str(Show().m_strProductText));
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayLegs,
                         ::testing::Values(LegCase{3, 'B', 'S', "B 台積電(2330)\r\nS 鴻海(2317)"},
                                           LegCase{6, 'S', 'B', "S 台積電(2330)\r\nB 鴻海(2317)"},
                                           // Any side but a buy is a selling leg.
                                           LegCase{3, 'N', 'N', "S 台積電(2330)\r\nS 鴻海(2317)"},
                                           LegCase{2, 'B', 'S', "台積電(2330)"}));

// ---- order text --------------------------------------------------------------------------------------

struct OrderCase
{
    const char* pszName;
    // Passed straight to FormatOrderText. nVolume is already in lots: 10 appears as 10, whatever
    // the lot size.
    int eType, eBS, eCond, eOT, ePT, nVolume, eOffset;
    // FormatOrderText takes neither of these as an argument, so the test writes them to the record
    // before Prepare.
    int eWPT, nSpread;
    const char* pszText; // UTF-8
};

void PrintTo(const OrderCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class DisplayOrderText : public DisplayTexts, public ::testing::WithParamInterface<OrderCase>
{
};

// Compares the whole text, so a missing line, an extra line or a changed line end fails as well as
// a wrong word.
TEST_P(DisplayOrderText, DescribesTheOrder)
{
    const OrderCase& c = GetParam();
    record.m_eWPT = c.eWPT;
    record.m_nSpread = c.nSpread;
    Prepare();
    EXPECT_EQ(Cp950(c.pszText), Str(Order(c.eType, c.eBS, c.eCond, c.eOT, c.ePT, c.nVolume, c.eOffset)));
}

// m_eWPT goes before the price type: with price type 0 in each case, 0 gives the limit price, 1
// the chase text with its spread, and 2 an empty price. An unknown kind (7 or -1) empties category
// and volume but keeps the price line. Position and condition come as a pair: offsets 0 to 3 have
// a word, while 5 has none and so drops both lines.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayOrderText,
    ::testing::Values(
        OrderCase{"CashBuyLimit", 0, 'B', 'R', 0, 0, 10, 5, 0, 0,
                  "類別：現買ROD\r\n價格：限價 101.50\r\n委託：10 股"},
        OrderCase{"SellMarketWithPosition", 2, 'S', 'I', 0, 4, 3, 0, 0, 0,
                  "類別：賣\r\n價格：市價\r\n委託：3 股\r\n倉別：新倉\r\n委託條件：IOC"},
        OrderCase{"ChasePrice", 0, 'B', 'R', 0, 0, 10, 5, 1, 2,
                  "類別：現買ROD\r\n價格：追價 2 檔\r\n委託：10 股"},
        OrderCase{"KindWithoutWording", 7, 'B', 'R', 0, 0, 10, 0, 0, 0,
                  "類別：\r\n價格：限價 101.50\r\n委託："},
        OrderCase{"NegativeKind", -1, 'B', 'R', 0, 4, 10, 0, 0, 0, "類別：\r\n價格：市價\r\n委託："},
        // Sell first replaces the whole category; no condition or position lines follow.
        OrderCase{"SellFirst", 0, 'B', 'R', 16, 0, 10, 0, 0, 0,
                  "類別：現先賣\r\n價格：限價 101.50\r\n委託：10 股"},
        OrderCase{"MarginWithoutCondition", 4, 'S', 'R', 3, 1, 2, 5, 0, 0,
                  "類別：資賣\r\n價格：漲停\r\n委託：2 股"},
        OrderCase{"ShortSale", 5, 'S', 'F', 8, 2, 2, 5, 0, 0, "類別：券賣\r\n價格：跌停\r\n委託：2 股"},
        OrderCase{"DayTrade", 0, 'S', 'F', 9, 3, 1, 5, 0, 0, "類別：沖賣FOK\r\n價格：平盤\r\n委託：1 股"},
        OrderCase{"UnknownWords", 0, 'X', 'X', 10, 99, 1, 5, 0, 0, "類別：\r\n價格：\r\n委託：1 股"},
        OrderCase{"ChaseWayUnknown", 1, 'B', 'R', 0, 0, 1, 1, 2, 3,
                  "類別：買\r\n價格：\r\n委託：1 股\r\n倉別：平倉\r\n委託條件：ROD"},
        OrderCase{"RangeMarketDayTrade", 6, 'B', 'F', 0, 24, 4, 3, 0, 0,
                  "類別：買\r\n價格：範圍市價\r\n委託：4 股\r\n倉別：當沖\r\n委託條件：FOK"},
        OrderCase{"IocPriceAutomatic", 3, 'S', 'I', 0, 5, 4, 2, 0, 0,
                  "類別：賣\r\n價格：IOC\r\n委託：4 股\r\n倉別：自動\r\n委託條件：IOC"},
        // A position without a condition (or the reverse) adds no lines.
        OrderCase{"PositionWithoutCondition", 1, 'B', ' ', 0, 4, 1, 0, 0, 0,
                  "類別：買\r\n價格：市價\r\n委託：1 股"},
        OrderCase{"ConditionWithoutPosition", 1, 'B', 'R', 0, 4, 1, 5, 0, 0,
                  "類別：買\r\n價格：市價\r\n委託：1 股"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.pszName; });

TEST_F(DisplayTexts, OrderTextAsksTheUnitForTheTasksOwnOrder)
{
    Prepare();
    // Kind 2 is passed while the prepared order is of kind 0, so the first number in the journal
    // entry tells which of the two was used.
    Order(2, 'S', 'I', 0, 4, 3, 0);
    EXPECT_EQ(1, host.journal.Count("GetUnitName(0,1,2330.TW,0)")) << "the order's kind, not the argument";
}

TEST_F(DisplayTexts, OrderTextWithoutServicesLeavesTheHostsPartsEmpty)
{
    Prepare();
    // Done after Prepare, which would set the services again. The labels and the separating spaces
    // stay; the price and the unit word, which come from the host, are left blank.
    static_cast<IdaTradeRuleCheckPrice*>(pTask)->SetServices(nullptr);
    EXPECT_EQ(Cp950("類別：現買ROD\r\n價格：限價 \r\n委託：10 "), Str(Order(0, 'B', 'R', 0, 0, 10, 5)));
}

// ---- the record at the host's places, and what stays fresh ---------------------------------------------

template <class T> const T& FieldAt(const TaskDisplayInfo& info, size_t n32, size_t n64)
{
    // Reads by byte offset and not by member name, so a moved or resized member is noticed. The
    // caller must name the field's exact type, and the reference is valid as long as info is.
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&info) +
                                       (sizeof(void*) == 4 ? n32 : n64));
}

struct TextField
{
    const char* pszName;
    // Byte offsets for 4-byte and 8-byte pointers. StatusText follows two texts and a 32-bit
    // status: 4 + 4 + 4 = 12, but 8 + 8 + 4 and 4 bytes of padding = 24.
    size_t n32, n64;
    std::string strExpected;
};

// Takes its task from the rule's MakeTask instead of building it by hand, so the task has a
// generated id and a creation time from the test clock.
class DisplayOfMadeTask : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        FillTypicalOrder(record);
        record.m_strProdID2 = "2317.TW";
        host.symbolInfo.strUnit = Cp950("股");
        // If this fails, the test body is skipped but TearDown still runs, which is why TearDown
        // checks for null.
        ASSERT_EQ(1, rule->MakeTask(&record, &pTask));
    }
    void TearDown() override
    {
        if (pTask != nullptr)
            pTask->Release();
    }

    // Every field written by the call holds something else before it.
    static void FillWithSentinels(TaskDisplayInfo& info)
    {
        for (CString* p : {&info.m_strRuleID, &info.m_strTaskID, &info.m_strStatusText, &info.m_strAccUI,
                           &info.m_strTradeID, &info.m_strExtra1, &info.m_strRuleName, &info.m_strExtra2,
                           &info.m_strOrderKind, &info.m_strProductText, &info.m_strOrderText,
                           &info.m_strSpreadText, &info.m_strProgressText, &info.m_strProdID,
                           &info.m_strProdID2, &info.m_strRecordText, &info.m_strParam})
            *p = "sentinel";
        // Zero is an expected result for some of these numbers, so a field the call forgot must
        // not start out as zero, or the test would pass by chance.
        info.m_nStatus = info.m_nSentVol = info.m_eType = 0x7f7f7f7f;
        info.m_tCreateTime = 0x7f7f7f7f7f7f7f7f;
    }

    // The price is in hundredths: 10150 stands for 101.50, the limit price of the typical order.
    QuoteRecord Quote(std::int32_t nPrice) const
    {
        QuoteRecord quote;
        // Clears the fields not set below, which would otherwise hold whatever was on the stack.
        std::memset(&quote, 0, sizeof(quote));
        quote.m_nExchange = 1;
        std::strcpy(quote.m_szSymbol, "2330");
        quote.m_nPrice = nPrice;
        return quote;
    }

    // Member order matters: record and rule are constructed with addresses inside host, so host
    // comes first and is destroyed last.
    CFakeHost host;
    // Stands at 09:30:00 and is not moved by these tests. It comes before SetUp makes the task, so
    // the creation time in the expected strings is fixed.
    CTestClock clock{LocalSeconds(2024, 3, 5, 9, 30, 0)};
    CFakeOrderRecord record{&host.journal};
    CRuleUnderTest rule{&host.ruleHost};
    ITradeTask* pTask = nullptr;
};

TEST_F(DisplayOfMadeTask, WritesEveryFieldAtItsPlace)
{
    CHostDisplayInfo info;
    FillWithSentinels(info);
    ASSERT_NE(0, pTask->GetDisplayInfo(&info));
    const std::string strID = Str(pTask->GetTaskID());
    // The id differs from task to task, so it is read from the task and put into both the TaskID
    // entry and the expected parameter string.
    const std::vector<TextField> texts = {
        {"RuleID", 0, 0, "E5206F73-F8E2-4249-A528-A8C55C3B54BF"},
        {"TaskID", 4, 8, strID},
        {"StatusText", 12, 24, Cp950("洗價中")},
        {"AccUI", 16, 32, "9800-123456"},
        {"TradeID", 20, 40, "T-9800123"},
        {"Extra1", 32, 56, "--"},
        {"RuleName", 36, 64, Cp950("分時分量")},
        {"Extra2", 40, 72, "--"},
        {"OrderKind", 44, 80, Cp950("直接下單")},
        {"ProductText", 48, 88, Cp950("台積電(2330)")},
        {"OrderText", 52, 96, Cp950("類別：現買ROD\r\n價格：限價 101.50\r\n委託：10 股")},
        {"SpreadText", 56, 104, "--"},
        {"ProgressText", 60, 112, Cp950("間隔 30 秒送出 3 股")},
        {"ProdID", 68, 128, "2330.TW"},
        {"ProdID2", 72, 136, "2317.TW"},
        {"RecordText", 76, 144, "host order record"},
        {"Param", 80, 152,
         "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=" + strID + "_#F03=0,2024/03/05_09:30:00,"},
    };
    // EXPECT lets the loop go on, so one run names all the misplaced fields.
    for (const TextField& f : texts)
        EXPECT_EQ(f.strExpected, Str(FieldAt<CString>(info, f.n32, f.n64))) << f.pszName;
    EXPECT_EQ(TASK_WATCHING, (FieldAt<std::int32_t>(info, 8, 16)));
    // The 64-bit time follows TradeID: 20 + 4 = 24 with 4-byte pointers, 40 + 8 = 48 with 8-byte
    // ones.
    EXPECT_EQ(clock.Now(), (FieldAt<std::int64_t>(info, 24, 48)));
    EXPECT_EQ(0, (FieldAt<std::int32_t>(info, 64, 120)));
    EXPECT_EQ(0, (FieldAt<std::int32_t>(info, 84, 160)));
}

TEST_F(DisplayOfMadeTask, TextsStayFrozenWhileStatusSentVolumeAndProgressStayFresh)
{
    CHostDisplayInfo first;
    ASSERT_NE(0, pTask->GetDisplayInfo(&first));

    // The host's words change and the order starts: none of that reaches the fixed texts.
    host.symbolInfo.strUnit = "units";
    // The lot drops from 1000 to 100 after the fixed texts were built, so a text built anew would
    // differ visibly from a frozen one.
    host.symbolInfo.nLot = 100;
    const QuoteRecord quote = Quote(10150);
    int bHandled = 0;
    int bStarted = 0;
    CString strBatchID;
    ASSERT_EQ(1, pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID));
    int bSent = 0;
    int bFinished = 0;
    // The clock has not moved since the task was made, and the first slice is due at once.
    // CheckTask has to come first, since it starts the order.
    ASSERT_NE(0,
              pTask->CheckSendOrder(LocalDate(clock.Now()), LocalTimeOfDay(clock.Now()), &bSent, &bFinished));
    ASSERT_EQ(1, bSent);
    // Forgets the calls of the first display and of the send, so the counts below belong to the
    // second display alone.
    host.journal.calls.clear();
    CMarketStore::Get().ClearCalls();

    // A new record, so a text left over from the first call cannot pass for one written by the
    // second.
    CHostDisplayInfo second;
    ASSERT_NE(0, pTask->GetDisplayInfo(&second));
    EXPECT_EQ(TASK_SENDING, second.m_nStatus);
    EXPECT_EQ(Cp950("送單中"), Str(second.m_strStatusText));
    // The slice text is among the frozen ones: built now, it would count 3000 / 100 = 30 and use
    // the new unit word.
    EXPECT_EQ(Str(first.m_strProgressText), Str(second.m_strProgressText));
    EXPECT_EQ(Str(first.m_strOrderText), Str(second.m_strOrderText));
    EXPECT_EQ(Str(first.m_strProductText), Str(second.m_strProductText));
    // Sent volume in the lots of the slicing (lot 100 by then): 30 lots of 100.
    EXPECT_EQ(30, second.m_nSentVol);
    const std::string strBase = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=" + Str(pTask->GetTaskID());
    EXPECT_EQ(strBase + "_#F03=0,2024/03/05_09:30:00,", Str(first.m_strParam));
    // After the send the first number goes from 0 to 1, and the time moves from 09:30:00 to
    // 09:30:30, one interval of 30 seconds later.
    EXPECT_EQ(strBase + "_#F03=1,2024/03/05_09:30:30,30,101.5000,30,101.5000,10,101.5000,",
              Str(second.m_strParam));
    // Nothing is asked again of the host or the stock key library for the frozen texts.
    EXPECT_EQ(0, host.journal.Count("GetTradeUnit"));
    EXPECT_EQ(0, host.journal.Count("GetUnitName"));
    EXPECT_EQ(0, host.journal.Count("FormatPrice"));
    EXPECT_THAT(CMarketStore::Get().Calls(), ::testing::IsEmpty());
}

// The terminal refreshes one record of its own again and again: every text is written into the host's
// own text of that field, in place once it has the room (the host's manager is not called again), and
// the parameter string the host stored by keeping a copy is never written over.
TEST_F(DisplayOfMadeTask, RefreshesTheHostsRecordInItsOwnTextsAndLeavesTheStoredStringAlone)
{
    CHostDisplayInfo info;
    ASSERT_NE(0, pTask->GetDisplayInfo(&info));
    const QuoteRecord quote = Quote(10150);
    int bHandled = 0;
    int bStarted = 0;
    // Starts as the host's own empty string, so the check below can tell whether the task wrote
    // into that text or put one of its own in its place.
    CString strBatchID = HostStrings().Nil();
    ASSERT_EQ(1, pTask->CheckTask(&quote, &bHandled, &bStarted, &strBatchID));
    EXPECT_TRUE(IsHostText(strBatchID)) << "the batch id is written into the host's text";
    // A second refresh after the order has started lets the changed texts settle before
    // allocations are counted.
    ASSERT_NE(0, pTask->GetDisplayInfo(&info));
    for (const CString* p :
         {&info.m_strRuleID, &info.m_strTaskID, &info.m_strStatusText, &info.m_strAccUI, &info.m_strTradeID,
          &info.m_strExtra1, &info.m_strRuleName, &info.m_strExtra2, &info.m_strOrderKind,
          &info.m_strProductText, &info.m_strOrderText, &info.m_strSpreadText, &info.m_strProgressText,
          &info.m_strProdID, &info.m_strProdID2, &info.m_strRecordText, &info.m_strParam})
        EXPECT_TRUE(IsHostText(*p)) << Str(*p);

    const long long nAllocates = HostStrings().nAllocates;
    // The raw address is kept, because an equal text in a new buffer would not show that the old
    // buffer was reused.
    const char* pParam = info.m_strParam.GetString();
    ASSERT_NE(0, pTask->GetDisplayInfo(&info));
    EXPECT_EQ(nAllocates, HostStrings().nAllocates) << "nothing changed: every text fits where it is";
    EXPECT_EQ(pParam, info.m_strParam.GetString());

    // The host stores the string it was shown, keeping a copy; a send and a refresh leave that copy alone.
    const CString strStored(info.m_strParam);
    // A separate copy of the characters. strStored may share its buffer with the record's text, so
    // comparing it with that text could not reveal an overwrite.
    const std::string strWas = Str(strStored);
    int bSent = 0;
    int bFinished = 0;
    ASSERT_NE(0,
              pTask->CheckSendOrder(LocalDate(clock.Now()), LocalTimeOfDay(clock.Now()), &bSent, &bFinished));
    ASSERT_EQ(1, bSent);
    ASSERT_NE(0, pTask->GetDisplayInfo(&info));
    EXPECT_EQ(strWas, Str(strStored));
    // The record's text did change, so the unchanged stored copy shows that the new string went to
    // a different buffer.
    EXPECT_NE(strWas, Str(info.m_strParam));
    EXPECT_NE(std::string::npos, Str(info.m_strParam).find("_#F03=1,"));
    EXPECT_TRUE(IsHostText(info.m_strParam));
}
} // namespace

// The row's texts are made once: the row of a task that has not changed since the last call costs the
// plug-in no allocation when the host gives the same record again.
TEST_F(DisplayTexts, TheRowOfAnUnchangedTaskCostsNoAllocation)
{
    // Kind 0 has one product and kind 6 two legs, so both forms of the product text are covered.
    for (int eType : {0, 6})
    {
        SCOPED_TRACE(eType);
        // Releases the task made by SetUp or by the previous pass. The last one made here is left
        // to the fixture.
        TearDown();
        pTask = new CTask;
        record.m_eType = eType;
        Prepare();
        CHostDisplayInfo info;
        int nFirst = 0;
        {
            // The counter and the allocation filter are shared by all CAllocationCount objects, so
            // two must not live at once: the end of the first would switch off the filter of the
            // second. The block ends this one before the next begins.
            CAllocationCount count;
            ASSERT_NE(0, static_cast<ITradeTask*>(pTask)->GetDisplayInfo(&info));
            nFirst = count.Take();
        }
        const std::string strOrder = Str(info.m_strOrderText);
        const std::string strParam = Str(info.m_strParam);
        CAllocationCount count;
        ASSERT_NE(0, static_cast<ITradeTask*>(pTask)->GetDisplayInfo(&info));
        // Taken right after the call, before the string conversions below can add allocations of
        // their own. The first call's count serves just as a comparison in the message.
        EXPECT_EQ(0, count.Take()) << "the first call made " << nFirst;
        EXPECT_EQ(strOrder, Str(info.m_strOrderText));
        EXPECT_EQ(strParam, Str(info.m_strParam));
    }
}
