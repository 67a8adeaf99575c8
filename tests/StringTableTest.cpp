// The plug-in's string table: every text as code page 950 bytes, missing ids empty.
#include "res/PluginModule.h"
#include "res/Resource.h"
#include "support/TestSupport.h"

#include "AllocationCount.h"

#include "fw/CString.h"
#include "fw/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

extern const int g_daTradeRuleStringsCount;

// The texts kept from the first load are what LoadString in the plug-in's module gives now, byte for byte
// (on Windows: from the resources, in this process's code page), for every id with a text and without.
TEST(PluginTexts, AreTheBytesLoadStringGives)
{
    std::vector<UINT> ids = {0, 1, 4999, 60000, 65535};
    for (UINT nID = 5000; nID <= 5200; ++nID)
        ids.push_back(nID);
    for (UINT nID = 50000; nID <= 50030; ++nID)
        ids.push_back(nID);
    int nTexts = 0;
    for (UINT nID : ids)
    {
        CString strLoaded;
        BOOL bFound = FALSE;
        {
            CModuleContext context(GetPluginModuleState());
            bFound = strLoaded.LoadString(nID);
        }
        const CString& strKept = GetPluginString(nID);
        ASSERT_EQ(strLoaded.GetLength(), strKept.GetLength()) << nID;
        EXPECT_EQ(0, std::memcmp(strLoaded.GetString(), strKept.GetString(),
                                 static_cast<size_t>(strKept.GetLength()) + 1))
            << nID;
        EXPECT_EQ(&strKept, &GetPluginString(nID)) << nID;
        nTexts += bFound ? 1 : 0;
    }
    EXPECT_EQ(g_daTradeRuleStringsCount, nTexts);
}

// Handing a kept text out costs nothing, a write to a copy leaves the kept text alone, and copies made and
// dropped on many threads at once leave its count where it was.
TEST(PluginTexts, CopiesShareTheKeptTextOnEveryThread)
{
    const CString& strKept = GetPluginString(IDS_RULE_NAME);
    const std::string strBefore = Str(strKept);
    {
        CAllocationCount count;
        CString strCopy = LoadPluginString(IDS_RULE_NAME);
        const CString strStatus = LoadPluginString(IDS_STATUS_SENDING);
        EXPECT_EQ(0, count.Take());
        EXPECT_TRUE(strCopy.SharesBufferWith(strKept));
        strCopy += "!";
        EXPECT_EQ(strBefore + "!", Str(strCopy));
    }
    EXPECT_EQ(strBefore, Str(strKept));

    const LONG nRefs = (reinterpret_cast<const CFwStringData*>(strKept.GetString()) - 1)->nRefs;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 100000; ++i)
                {
                    CString strCopy = LoadPluginString(IDS_RULE_NAME);
                    CString strAgain(strCopy);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nRefs, (reinterpret_cast<const CFwStringData*>(strKept.GetString()) - 1)->nRefs);
    EXPECT_EQ(strBefore, Str(strKept));
}
