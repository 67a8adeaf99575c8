// What the install check reads of a Windows program file without running any of it: the machine it is
// for, whether it is a DLL, the libraries and functions it imports and the names it exports. Every offset
// in the file is checked against the file before it is read, so a truncated or forged file gives a reason,
// never a read outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The functions one library is asked for: by name, or by number (ordinal).
struct CPeImport
{
    std::string strLibrary;
    std::vector<std::string> names;
    std::vector<std::uint32_t> ordinals;
};

struct CPeImage
{
    static constexpr std::uint16_t kMachineI386 = 0x14C;
    std::uint16_t nMachine = 0;
    bool bDll = false;
    std::vector<CPeImport> imports;
    std::vector<std::string> exports; // names, sorted
    std::uint32_t nOrdinalBase = 0;   // the ordinals exported: nOrdinalBase to nOrdinalBase + nOrdinals - 1
    std::uint32_t nOrdinals = 0;

    bool Exports(const std::string& strName) const;
    bool ExportsOrdinal(std::uint32_t nOrdinal) const;
};

// Reads a program file's bytes; false with the reason when they are not a Windows program file or its
// tables do not lie within it.
bool ReadPeImage(const std::vector<unsigned char>& bytes, CPeImage* pImage, std::string* pWhy);
// The same for a file (read whole; at most 256 MiB).
bool ReadPeFile(const std::string& strPath, CPeImage* pImage, std::string* pWhy);

// "32-bit x86", "64-bit x64", ... for a machine number.
std::string PeMachineName(std::uint16_t nMachine);
