// The plug-in's string table: every text as code page 950 bytes, missing ids empty.
#include "res/PluginModule.h"
#include "res/Resource.h"
#include "support/TestSupport.h"

#include "fw/CString.h"
#include "fw/Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

struct TextCase
{
    UINT nID;
    const char* pszUtf8;
};

class StringTable : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(StringTable, LoadsTheCodePage950Bytes)
{
    EXPECT_EQ(Cp950(GetParam().pszUtf8), Str(LoadPluginString(GetParam().nID))) << GetParam().nID;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringTable,
    ::testing::Values(TextCase{5001, "分時分量"}, TextCase{5002, "間隔 %d 秒送出 %s "},
                      TextCase{5051, "執行分時分量委託"},
                      TextCase{5052, "註：以拆單及每筆間隔送出時間介面進行設定。"}, TextCase{5053, "訊息"},
                      TextCase{5081, "未啟動"}, TextCase{5084, "已完成"},
                      TextCase{5087, "類別：%s\r\n價格：%s\r\n委託：%s"}, TextCase{5094, "ROD"},
                      TextCase{5109, "\r\n倉別：%s\r\n委託條件：%s"}, TextCase{5114, "B "},
                      TextCase{5115, "S "}, TextCase{5118, "現先賣"}, TextCase{50021, "「拆單」不得為零"},
                      TextCase{50022, "觸發商品股票代碼錯誤"},
                      // Ids without a text give the empty text.
                      TextCase{5086, ""}, TextCase{5103, ""}, TextCase{0, ""}, TextCase{60000, ""}));

// Every line of the table's source comes back byte for byte (trail bytes that look like '\\' included).
TEST(StringTableSource, EveryTextLoadsAsItsCodePage950Bytes)
{
    std::ifstream in(DA_STRING_TABLE_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << DA_STRING_TABLE_SOURCE;
    std::string strLine;
    int nTexts = 0;
    while (std::getline(in, strLine))
    {
        if (strLine.empty() || strLine[0] == '#')
            continue;
        size_t nTab = strLine.find('\t');
        ASSERT_NE(std::string::npos, nTab) << strLine;
        UINT nID = static_cast<UINT>(std::stoul(strLine.substr(0, nTab)));
        std::string strQuoted = strLine.substr(strLine.find('"') + 1);
        strQuoted.erase(strQuoted.rfind('"'));
        std::string strText;
        for (size_t i = 0; i < strQuoted.size(); ++i)
        {
            if (strQuoted[i] == '\\' && i + 1 < strQuoted.size())
            {
                char c = strQuoted[++i];
                strText += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
            }
            else
            {
                strText += strQuoted[i];
            }
        }
        EXPECT_EQ(Cp950(strText), Str(LoadPluginString(nID))) << nID;
        ++nTexts;
    }
    EXPECT_GT(nTexts, 0);
}

TEST(ModuleContextScope, RestoresTheCallersContextOnEveryPath)
{
    CFwModuleState& caller = FwGetModuleState();
    try
    {
        CModuleContext context(GetPluginModuleState());
        EXPECT_EQ(&GetPluginModuleState(), &FwGetModuleState());
        {
            CModuleContext inner(FwGetDefaultModuleState());
            EXPECT_EQ(&FwGetDefaultModuleState(), &FwGetModuleState());
        }
        EXPECT_EQ(&GetPluginModuleState(), &FwGetModuleState());
        FwThrowHResult(E_FAIL);
    }
    catch (const CFwException& e)
    {
        EXPECT_EQ(E_FAIL, e.GetResult());
    }
    EXPECT_EQ(&caller, &FwGetModuleState());
}
