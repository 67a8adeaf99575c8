// The host-call script of a model sequence (support/ModelScript.h): texts written so that another host
// writes the same line (bytes escaped, GUIDs numbered by first appearance), a digest over the lines, and a
// script that leaves the sequence it records as it is.
#include "support/ModelScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
struct CTextCase
{
    const char* pszName;
    std::string strText;
    std::string strWritten;
};

const std::string kGuid1 = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
const std::string kGuid2 = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

std::unique_ptr<std::FILE, int (*)(std::FILE*)> TempFile()
{
    return {std::tmpfile(), &std::fclose};
}

// FNV-1a of the lines, as the digest line writes it.
std::string Fnv(const std::string& strLines)
{
    std::uint64_t nDigest = 0xcbf29ce484222325ULL;
    for (const char ch : strLines)
    {
        nDigest ^= static_cast<unsigned char>(ch);
        nDigest *= 0x100000001b3ULL;
    }
    char szDigest[24];
    std::snprintf(szDigest, sizeof(szDigest), "%016llx", static_cast<unsigned long long>(nDigest));
    return szDigest;
}

std::string ReadAll(std::FILE* pFile)
{
    std::rewind(pFile);
    std::string strText;
    char szBuffer[4096];
    for (size_t n; (n = std::fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0;)
        strText.append(szBuffer, n);
    return strText;
}
} // namespace

TEST(ModelScript, TextsAreWrittenTheSameByEveryHost)
{
    const CTextCase kCases[] = {
        {"empty", "", "-"},
        {"plain", "GetTradeUnit(0,1,2330.TW)", "GetTradeUnit(0,1,2330.TW)"},
        {"blanks, percent and control bytes", "a b%\r\n", "a%20b%25%0D%0A"},
        {"code page 950 bytes", "\xa4\xc0\xae\xc9", "%A4%C0%AE%C9"},
        {"GUIDs numbered by first appearance", kGuid1 + " " + kGuid2 + kGuid1, "g1%20g2g1"},
        {"a GUID in other letters is another", "5B0E7C1A-93D2-4F6E-B8A4-2C71D90E3F58", "g1"},
        {"35 digits are no GUID", kGuid1.substr(1), kGuid1.substr(1)},
    };
    for (const CTextCase& c : kCases)
    {
        auto pFile = TempFile();
        CModelScript script(pFile.get());
        script.Begin(1);
        EXPECT_EQ(c.strWritten, script.Text(c.strText)) << c.pszName;
    }
}

TEST(ModelScript, GuidsAreNumberedAfreshInEachSequenceAndTheDigestCoversItsLines)
{
    auto pFile = TempFile();
    CModelScript script(pFile.get());
    script.Begin(7);
    script.Line("S " + script.Text(kGuid2));
    EXPECT_EQ("g2", script.Guid(kGuid1));
    EXPECT_EQ("-", script.Guid(""));
    script.End();
    script.Begin(8);
    EXPECT_EQ("g1", script.Guid(kGuid1));
    script.End();
    script.Close();

    EXPECT_EQ("sequence 7\nS g1\nD " + Fnv("sequence 7\nS g1\n") + "\nsequence 8\nD " + Fnv("sequence 8\n") +
                  "\nend 2 5\n",
              ReadAll(pFile.get()));
    EXPECT_EQ(5, script.Lines());
}
