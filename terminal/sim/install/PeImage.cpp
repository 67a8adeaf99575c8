// The PE format as far as the install check needs it (headers, sections, the import and export tables),
// read from bytes with every offset checked; see PeImage.h.
#include "install/PeImage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{
// Limits of what a real DLL holds, so that a forged count cannot make the reader run long.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kMaxImportLibraries = 4096;
constexpr std::uint32_t kMaxImportsPerLibrary = 65536;
constexpr std::uint32_t kMaxExportNames = 65536;
constexpr std::size_t kMaxName = 4096;

class CReader
{
public:
    explicit CReader(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}

    bool Has(std::size_t nOffset, std::size_t nLength) const
    {
        return nOffset <= m_bytes.size() && nLength <= m_bytes.size() - nOffset;
    }
    std::uint32_t U16(std::size_t nOffset) const
    {
        return static_cast<std::uint32_t>(m_bytes[nOffset]) | static_cast<std::uint32_t>(m_bytes[nOffset + 1])
                                                                  << 8;
    }
    std::uint32_t U32(std::size_t nOffset) const { return U16(nOffset) | U16(nOffset + 2) << 16; }
    std::uint64_t U64(std::size_t nOffset) const
    {
        return static_cast<std::uint64_t>(U32(nOffset)) | static_cast<std::uint64_t>(U32(nOffset + 4)) << 32;
    }
    // The zero-terminated text at nOffset; false when it does not end within the file or within kMaxName.
    bool Text(std::size_t nOffset, std::string* pText) const
    {
        pText->clear();
        for (std::size_t i = nOffset; i < m_bytes.size() && i - nOffset < kMaxName; ++i)
        {
            if (m_bytes[i] == 0)
                return true;
            pText->push_back(static_cast<char>(m_bytes[i]));
        }
        return false;
    }

private:
    const std::vector<unsigned char>& m_bytes;
};

struct CSection
{
    std::uint32_t nAddress; // relative to the image's base
    std::uint32_t nSize;    // in memory
    std::uint32_t nRawOffset;
    std::uint32_t nRawSize;
};

class CImageReader
{
public:
    CImageReader(const std::vector<unsigned char>& bytes, CPeImage* pImage, std::string* pWhy)
        : m_file(bytes), m_pImage(pImage), m_pWhy(pWhy)
    {
    }

    bool Read()
    {
        if (!m_file.Has(0, 64) || m_file.U16(0) != 0x5A4D) // "MZ"
            return Fail("not a Windows program file (no MZ header)");
        const std::size_t nPe = m_file.U32(0x3C);
        if (!m_file.Has(nPe, 24) || m_file.U32(nPe) != 0x00004550) // "PE\0\0"
            return Fail("not a Windows program file (no PE header)");
        m_pImage->nMachine = static_cast<std::uint16_t>(m_file.U16(nPe + 4));
        const std::uint32_t nSections = m_file.U16(nPe + 6);
        const std::size_t nOptionalSize = m_file.U16(nPe + 20);
        m_pImage->bDll = (m_file.U16(nPe + 22) & 0x2000) != 0; // IMAGE_FILE_DLL
        const std::size_t nOptional = nPe + 24;
        if (nOptionalSize < 2 || !m_file.Has(nOptional, nOptionalSize))
            return Fail("its optional header lies outside the file");
        const std::uint32_t nMagic = m_file.U16(nOptional);
        if (nMagic != 0x10B && nMagic != 0x20B)
            return Fail("its optional header is of no known kind");
        m_b64 = nMagic == 0x20B;
        const std::size_t nDirectories = nOptional + (m_b64 ? 112 : 96);
        const std::size_t nCountAt = nOptional + (m_b64 ? 108 : 92);
        if (nDirectories > nOptional + nOptionalSize)
            return Fail("its optional header is too short");
        const std::uint32_t nCount = std::min<std::uint32_t>(
            m_file.U32(nCountAt), static_cast<std::uint32_t>((nOptional + nOptionalSize - nDirectories) / 8));
        m_nHeaderSize = m_file.U32(nOptional + 60);

        if (nSections > kMaxSections)
            return Fail("it claims " + std::to_string(nSections) + " sections");
        const std::size_t nTable = nOptional + nOptionalSize;
        if (!m_file.Has(nTable, static_cast<std::size_t>(nSections) * 40))
            return Fail("its section table lies outside the file");
        for (std::uint32_t i = 0; i < nSections; ++i)
        {
            const std::size_t n = nTable + static_cast<std::size_t>(i) * 40;
            m_sections.push_back(
                CSection{m_file.U32(n + 12), m_file.U32(n + 8), m_file.U32(n + 20), m_file.U32(n + 16)});
        }
        const auto directory = [&](std::uint32_t nIndex, std::uint32_t* pAddress, std::uint32_t* pSize)
        {
            *pAddress = nIndex < nCount ? m_file.U32(nDirectories + nIndex * 8) : 0;
            *pSize = nIndex < nCount ? m_file.U32(nDirectories + nIndex * 8 + 4) : 0;
        };
        std::uint32_t nExports = 0, nExportsSize = 0, nImports = 0, nImportsSize = 0;
        directory(0, &nExports, &nExportsSize);
        directory(1, &nImports, &nImportsSize);
        return (nExports == 0 || ReadExports(nExports)) && (nImports == 0 || ReadImports(nImports));
    }

private:
    bool Fail(const std::string& strWhy)
    {
        if (m_pWhy != nullptr)
            *m_pWhy = strWhy;
        return false;
    }

    // The file offset of nLength bytes at the image address nAddress; false when they are not all in the
    // file.
    bool Offset(std::uint64_t nAddress, std::size_t nLength, std::size_t* pOffset) const
    {
        if (nAddress < m_nHeaderSize && nAddress + nLength <= m_nHeaderSize && m_file.Has(nAddress, nLength))
        {
            *pOffset = static_cast<std::size_t>(nAddress);
            return true;
        }
        for (const CSection& section : m_sections)
        {
            const std::uint64_t nSpan = std::max(section.nSize, section.nRawSize);
            if (nAddress < section.nAddress || nAddress - section.nAddress >= nSpan)
                continue;
            const std::uint64_t nInto = nAddress - section.nAddress;
            if (nInto + nLength > section.nRawSize)
                return false;
            const std::uint64_t nOffset = section.nRawOffset + nInto;
            if (!m_file.Has(static_cast<std::size_t>(nOffset), nLength))
                return false;
            *pOffset = static_cast<std::size_t>(nOffset);
            return true;
        }
        return false;
    }

    bool TextAt(std::uint64_t nAddress, std::string* pText) const
    {
        std::size_t nOffset = 0;
        return Offset(nAddress, 1, &nOffset) && m_file.Text(nOffset, pText);
    }

    bool ReadExports(std::uint32_t nDirectory)
    {
        std::size_t n = 0;
        if (!Offset(nDirectory, 40, &n))
            return Fail("its export table lies outside the file");
        m_pImage->nOrdinalBase = m_file.U32(n + 16);
        m_pImage->nOrdinals = m_file.U32(n + 20);
        const std::uint32_t nNames = m_file.U32(n + 24);
        const std::uint32_t nNameTable = m_file.U32(n + 32);
        if (nNames > kMaxExportNames)
            return Fail("its export table claims " + std::to_string(nNames) + " names");
        std::size_t nTable = 0;
        if (nNames != 0 && !Offset(nNameTable, static_cast<std::size_t>(nNames) * 4, &nTable))
            return Fail("its export names lie outside the file");
        for (std::uint32_t i = 0; i < nNames; ++i)
        {
            std::string strName;
            if (!TextAt(m_file.U32(nTable + i * 4), &strName))
                return Fail("an export name lies outside the file");
            m_pImage->exports.push_back(strName);
        }
        std::sort(m_pImage->exports.begin(), m_pImage->exports.end());
        return true;
    }

    bool ReadImports(std::uint32_t nDirectory)
    {
        for (std::uint32_t i = 0;; ++i)
        {
            if (i == kMaxImportLibraries)
                return Fail("its import table does not end");
            std::size_t n = 0;
            if (!Offset(static_cast<std::uint64_t>(nDirectory) + i * 20, 20, &n))
                return Fail("its import table lies outside the file");
            const std::uint32_t nLookup = m_file.U32(n);
            const std::uint32_t nName = m_file.U32(n + 12);
            const std::uint32_t nAddresses = m_file.U32(n + 16);
            if (nLookup == 0 && nName == 0 && nAddresses == 0)
                return true;
            CPeImport library;
            if (!TextAt(nName, &library.strLibrary))
                return Fail("an imported library's name lies outside the file");
            if (!ReadThunks(nLookup != 0 ? nLookup : nAddresses, &library))
                return false;
            m_pImage->imports.push_back(library);
        }
    }

    bool ReadThunks(std::uint32_t nTable, CPeImport* pLibrary)
    {
        const std::size_t nEntry = m_b64 ? 8 : 4;
        const std::uint64_t nOrdinalFlag = m_b64 ? 0x8000000000000000ULL : 0x80000000ULL;
        for (std::uint32_t i = 0;; ++i)
        {
            if (i == kMaxImportsPerLibrary)
                return Fail("the functions imported from " + pLibrary->strLibrary + " do not end");
            std::size_t n = 0;
            if (!Offset(static_cast<std::uint64_t>(nTable) + i * nEntry, nEntry, &n))
                return Fail("the functions imported from " + pLibrary->strLibrary + " lie outside the file");
            const std::uint64_t nThunk = m_b64 ? m_file.U64(n) : m_file.U32(n);
            if (nThunk == 0)
                return true;
            if ((nThunk & nOrdinalFlag) != 0)
            {
                pLibrary->ordinals.push_back(static_cast<std::uint32_t>(nThunk & 0xFFFF));
                continue;
            }
            std::string strName;
            if (!TextAt((nThunk & 0x7FFFFFFF) + 2, &strName)) // behind the two bytes of the hint
                return Fail("a function name imported from " + pLibrary->strLibrary +
                            " lies outside the file");
            pLibrary->names.push_back(strName);
        }
    }

    CReader m_file;
    CPeImage* m_pImage;
    std::string* m_pWhy;
    bool m_b64 = false;
    std::uint32_t m_nHeaderSize = 0;
    std::vector<CSection> m_sections;
};
} // namespace

bool CPeImage::Exports(const std::string& strName) const
{
    return std::binary_search(exports.begin(), exports.end(), strName);
}

bool CPeImage::ExportsOrdinal(std::uint32_t nOrdinal) const
{
    return nOrdinal >= nOrdinalBase && nOrdinal - nOrdinalBase < nOrdinals;
}

bool ReadPeImage(const std::vector<unsigned char>& bytes, CPeImage* pImage, std::string* pWhy)
{
    if (pImage == nullptr)
        return false;
    *pImage = CPeImage();
    return CImageReader(bytes, pImage, pWhy).Read();
}

bool ReadPeFile(const std::string& strPath, CPeImage* pImage, std::string* pWhy)
{
    constexpr std::streamoff kMaxFile = 256LL << 20;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
    {
        if (pWhy != nullptr)
            *pWhy = "cannot be read";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff nSize = in.tellg();
    if (nSize < 0 || nSize > kMaxFile)
    {
        if (pWhy != nullptr)
            *pWhy = nSize < 0 ? "cannot be read" : "is larger than any DLL of a terminal (over 256 MiB)";
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(nSize));
    if (nSize > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), nSize))
    {
        if (pWhy != nullptr)
            *pWhy = "cannot be read";
        return false;
    }
    return ReadPeImage(bytes, pImage, pWhy);
}

std::string PeMachineName(std::uint16_t nMachine)
{
    switch (nMachine)
    {
    case CPeImage::kMachineI386:
        return "32-bit x86";
    case 0x8664:
        return "64-bit x64";
    case 0xAA64:
        return "64-bit ARM";
    case 0x1C4:
        return "32-bit ARM";
    default:
        break;
    }
    char szMachine[32];
    std::snprintf(szMachine, sizeof(szMachine), "machine 0x%04X", static_cast<unsigned>(nMachine));
    return szMachine;
}
