// The install check's reader of Windows program files, on a small DLL image made here byte by byte: what it
// reads of a sound image, and that a truncated or forged one gives a reason and is never read beyond its end
// (the sanitizer leg sees every byte read).
#include "install/PeImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One section (.rdata, image address 0x1000, file offset 0x200) holds the export and the import table.
constexpr std::uint32_t kSection = 0x1000, kRaw = 0x200, kFileSize = 0x400;
// The PE signature takes 4 bytes and the file header 20, so the optional header starts at 0x98 and
// the section table at 0x178. Its one 40-byte entry ends at 0x1A0, short of the section's bytes at
// 0x200.
constexpr std::uint32_t kPe = 0x80, kOptional = kPe + 24, kSectionTable = kOptional + 0xE0;
// These are image addresses, not file offsets, and go through PutAt or PutText: 0x1050 lands at
// file offset 0x250. Given to Put32 directly they would fall outside the 0x400 bytes.
constexpr std::uint32_t kExports = 0x1000, kExportNames = 0x1050, kImports = 0x1080, kThunks = 0x10C0;

// The constructor lays out a sound image; a test then overwrites single fields through the Put
// methods to forge one and hands Bytes() to ReadPeImage. The setters check no bounds, so each
// write must end within the 0x400 bytes.
class CImage
{
public:
    // The zero fill is part of the layout: the empty import entry that ends the table at 0x1094
    // and the zero that ends the thunk list at 0x10C8 are not written anywhere else.
    CImage() : m_bytes(kFileSize, 0)
    {
        Put16(0, 0x5A4D); // MZ
        Put32(0x3C, kPe);
        Put32(kPe, 0x00004550); // PE\0\0
        Put16(kPe + 4, CPeImage::kMachineI386);
        Put16(kPe + 6, 1);       // sections
        Put16(kPe + 20, 0xE0);   // optional header size
        Put16(kPe + 22, 0x2102); // a 32-bit DLL
        Put16(kOptional, 0x10B);
        Put32(kOptional + 60, kRaw); // header size
        Put32(kOptional + 92, 16);   // directories
        Put32(kOptional + 96, kExports);
        Put32(kOptional + 100, 40);
        Put32(kOptional + 104, kImports);
        Put32(kOptional + 108, 40);
        std::memcpy(m_bytes.data() + kSectionTable, ".rdata", 6);
        Put32(kSectionTable + 8, 0x1000);
        Put32(kSectionTable + 12, kSection);
        Put32(kSectionTable + 16, kFileSize - kRaw);
        Put32(kSectionTable + 20, kRaw);

        // Base 1 with three functions gives the ordinals 1 to 3, although there are only two
        // names.
        PutAt(kExports + 16, 1); // ordinal base
        PutAt(kExports + 20, 3); // functions
        PutAt(kExports + 24, 2); // names
        PutAt(kExports + 32, kExportNames);
        // The names stand in the order Zeta, Alpha, the reverse of what the first test expects
        // back, so a reader that kept the table's order would fail it.
        PutAt(kExportNames, 0x1060);
        PutAt(kExportNames + 4, 0x1068);
        PutText(0x1060, "Zeta");
        PutText(0x1068, "Alpha");

        PutAt(kImports, kThunks); // the lookup table
        PutAt(kImports + 12, 0x10B0);
        PutAt(kImports + 16, kThunks);
        PutText(0x10B0, "LIBA.dll");
        PutAt(kThunks, 0x10D0);
        // The top bit marks an import by ordinal and the low 16 bits hold the number; the entry
        // before it, with that bit clear, is the address of a hint and name.
        PutAt(kThunks + 4, 0x80000007); // by ordinal 7
        PutText(0x10D2, "FuncOne");     // behind its two-byte hint
    }

    void Put16(std::uint32_t nOffset, std::uint32_t nValue)
    {
        m_bytes[nOffset] = static_cast<unsigned char>(nValue);
        m_bytes[nOffset + 1] = static_cast<unsigned char>(nValue >> 8);
    }
    void Put32(std::uint32_t nOffset, std::uint32_t nValue)
    {
        Put16(nOffset, nValue & 0xFFFF);
        Put16(nOffset + 2, nValue >> 16);
    }
    // At an image address of the section.
    void PutAt(std::uint32_t nAddress, std::uint32_t nValue) { Put32(nAddress - kSection + kRaw, nValue); }
    void PutText(std::uint32_t nAddress, const char* psz)
    {
        std::memcpy(m_bytes.data() + (nAddress - kSection + kRaw), psz, std::strlen(psz) + 1);
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};
} // namespace

TEST(PeImage, ReadsMachineKindImportsAndExportsOfASoundImage)
{
    CPeImage image;
    std::string strWhy;
    ASSERT_TRUE(ReadPeImage(CImage().Bytes(), &image, &strWhy)) << strWhy;
    EXPECT_EQ(CPeImage::kMachineI386, image.nMachine);
    EXPECT_EQ("32-bit x86", PeMachineName(image.nMachine));
    EXPECT_TRUE(image.bDll);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Zeta"}), image.exports);
    EXPECT_TRUE(image.Exports("Zeta"));
    EXPECT_FALSE(image.Exports("Zet"));
    EXPECT_TRUE(image.ExportsOrdinal(3));
    EXPECT_FALSE(image.ExportsOrdinal(0));
    EXPECT_FALSE(image.ExportsOrdinal(4));
    ASSERT_EQ(1u, image.imports.size());
    EXPECT_EQ("LIBA.dll", image.imports[0].strLibrary);
    EXPECT_EQ((std::vector<std::string>{"FuncOne"}), image.imports[0].names);
    EXPECT_EQ((std::vector<std::uint32_t>{7}), image.imports[0].ordinals);
}

// Cut anywhere, the image gives a reason, until the cut leaves every byte the tables use (the last is the
// end of the imported function's name): then it reads as the whole.
TEST(PeImage, EveryTruncationGivesAReasonOrTheWholeImage)
{
    // This is 0xD2 + 0x200 + 8 = 0x2DA, so lengths 0 to 729 must be refused and 730 to 1023 read,
    // although the section header still claims bytes up to 0x400.
    constexpr std::size_t kUsed = 0x10D2 - kSection + kRaw + sizeof("FuncOne");
    // The image is a named object because whole refers into it; a reference from a temporary's
    // Bytes() would dangle after its statement.
    const CImage sound;
    const std::vector<unsigned char>& whole = sound.Bytes();
    for (std::size_t n = 0; n < whole.size(); ++n)
    {
        // A separate vector holds just the n bytes, so a read past the cut leaves the buffer's
        // elements instead of landing unnoticed in the rest of the image.
        const std::vector<unsigned char> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        CPeImage image;
        std::string strWhy;
        const bool bRead = ReadPeImage(part, &image, &strWhy);
        EXPECT_EQ(n >= kUsed, bRead) << n << ": " << strWhy;
        if (!bRead)
            EXPECT_FALSE(strWhy.empty()) << n;
        else
            EXPECT_EQ((std::vector<std::string>{"FuncOne"}), image.imports.at(0).names) << n;
    }
}

TEST(PeImage, ForgedHeadersAndTablesGiveTheirReason)
{
    // Each case forges a fresh image. The captureless lambdas convert to plain function pointers.
    // Sixty sections need 2400 bytes from 0x178 and overrun the file, while 1000 are refused for
    // their number alone; the import table at 0x11F8 leaves 8 bytes for a 20-byte entry.
    const struct
    {
        const char* pszWhat;
        void (*fnForge)(CImage&);
        const char* pszReason;
    } kCases[] = {
        {"no MZ", [](CImage& image) { image.Put16(0, 0); }, "not a Windows program file (no MZ header)"},
        {"PE header beyond the end", [](CImage& image) { image.Put32(0x3C, 0xFFFFFFF0); },
         "not a Windows program file (no PE header)"},
        {"optional header beyond the end", [](CImage& image) { image.Put16(kPe + 20, 0xFFFF); },
         "its optional header lies outside the file"},
        {"unknown optional header", [](CImage& image) { image.Put16(kOptional, 0x1234); },
         "its optional header is of no known kind"},
        {"too many sections", [](CImage& image) { image.Put16(kPe + 6, 1000); }, "it claims 1000 sections"},
        {"section table beyond the end", [](CImage& image) { image.Put16(kPe + 6, 60); },
         "its section table lies outside the file"},
        {"export table beyond its section", [](CImage& image) { image.Put32(kOptional + 96, 0x9000); },
         "its export table lies outside the file"},
        {"too many export names", [](CImage& image) { image.PutAt(kExports + 24, 100000); },
         "its export table claims 100000 names"},
        {"export name beyond the end", [](CImage& image) { image.PutAt(kExportNames + 4, 0x7FFFFFFF); },
         "an export name lies outside the file"},
        {"import table beyond the end", [](CImage& image) { image.Put32(kOptional + 104, 0x11F8); },
         "its import table lies outside the file"},
        {"imported library's name beyond the end", [](CImage& image) { image.PutAt(kImports + 12, 0x5000); },
         "an imported library's name lies outside the file"},
        {"imported functions beyond the end", [](CImage& image) { image.PutAt(kImports, 0x11FE); },
         "the functions imported from LIBA.dll lie outside the file"},
        {"imported function name beyond the end", [](CImage& image) { image.PutAt(kThunks, 0x40000000); },
         "a function name imported from LIBA.dll lies outside the file"},
        {"a name without its end",
         [](CImage& image)
         {
             image.PutText(0x11F8, "NoEnd00");
             // The text with its zero fills the last eight bytes, 0x3F8 to 0x3FF. Overwriting the
             // final two removes the zero, so the name runs to the very end of the file.
             image.Put16(0x3FE, 0x4141);
             image.PutAt(kExportNames, 0x11F8);
         },
         "an export name lies outside the file"},
    };
    for (const auto& forged : kCases)
    {
        SCOPED_TRACE(forged.pszWhat);
        CImage image;
        forged.fnForge(image);
        CPeImage read;
        std::string strWhy;
        EXPECT_FALSE(ReadPeImage(image.Bytes(), &read, &strWhy));
        EXPECT_EQ(forged.pszReason, strWhy);
    }
}

TEST(PeImage, AnotherMachineIsReadAndNamed)
{
    CImage image;
    // Only the machine field changes; the optional header keeps its 32-bit kind, and the image
    // must still be read.
    image.Put16(kPe + 4, 0x8664);
    CPeImage read;
    std::string strWhy;
    ASSERT_TRUE(ReadPeImage(image.Bytes(), &read, &strWhy)) << strWhy;
    EXPECT_EQ("64-bit x64", PeMachineName(read.nMachine));
    EXPECT_EQ("machine 0x1234", PeMachineName(0x1234));
}
