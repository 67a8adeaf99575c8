// The DLL's resources as Windows reads them: the string table in language 1028 and the version record.
#include "fw/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const WORD kTraditionalChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL); // 1028

// The handle is opened as each test's fixture is constructed, so SetUp only checks it. A fatal
// failure there skips the test body but still runs TearDown, hence the null check before
// FreeLibrary.
class DllResources : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, m_hModule) << "LoadLibraryExA failed: " << ::GetLastError(); }
    void TearDown() override
    {
        if (m_hModule != nullptr)
            ::FreeLibrary(m_hModule);
    }
    // Mapping the DLL as a data file gives access to its resources without running DllMain or
    // loading its imports.
    HMODULE m_hModule = ::LoadLibraryExA(DA_PLUGIN_LIBRARY, nullptr, LOAD_LIBRARY_AS_DATAFILE);
};
} // namespace

TEST_F(DllResources, StringTableIsTraditionalChinese)
{
    // Strings go in blocks of 16: the block of id n is n / 16 + 1.
    for (UINT nID : {5001u, 5051u, 5053u, 50021u})
    {
        SCOPED_TRACE(nID);
        // Integer division picks the block: 5001 / 16 + 1 = 313, 5051 and 5053 share 316, and
        // 50021 gives 3127. Finding a block does not prove that the string itself is in it.
        LPCSTR pszBlock = MAKEINTRESOURCEA(nID / 16 + 1);
        EXPECT_NE(nullptr, ::FindResourceExA(m_hModule, reinterpret_cast<LPCSTR>(RT_STRING), pszBlock,
                                             kTraditionalChinese));
    }
    char szName[64] = {};
    ASSERT_GT(::LoadStringA(m_hModule, 5001, szName, sizeof(szName)), 0);
    EXPECT_EQ(Cp950("分時分量"), std::string(szName));
}

TEST_F(DllResources, VersionRecordSaysTheProjectVersion)
{
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeA(DA_PLUGIN_LIBRARY, &nHandle);
    ASSERT_GT(nSize, 0u);
    std::vector<char> info(nSize);
    ASSERT_TRUE(::GetFileVersionInfoA(DA_PLUGIN_LIBRARY, 0, nSize, info.data()));

    // VerQueryValueA returns pointers into info, so the buffer must outlive them and nothing is
    // freed separately.
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT nLength = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&pFixed), &nLength));
    // MAKELONG takes the low word first, so major lands in the high word; below, patch is high and
    // the fourth part is 0.
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(DA_VERSION_MINOR, DA_VERSION_MAJOR)), pFixed->dwFileVersionMS);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(0, DA_VERSION_PATCH)), pFixed->dwFileVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), pFixed->dwFileType);

    struct Translation
    {
        WORD nLanguage;
        WORD nCodePage;
    }* pTranslation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&pTranslation), &nLength));
    ASSERT_GE(nLength, sizeof(Translation));
    EXPECT_EQ(kTraditionalChinese, pTranslation->nLanguage);
    EXPECT_EQ(950, pTranslation->nCodePage);

    char* pszVersion = nullptr;
    // The key is the language and code page in hex: 0x0404 is 1028 and 0x03b6 is 950, matching the
    // translation pair above.
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\StringFileInfo\\040403b6\\FileVersion",
                                 reinterpret_cast<void**>(&pszVersion), &nLength));
    EXPECT_STREQ(DA_PROJECT_VERSION, pszVersion);
}
