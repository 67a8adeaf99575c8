// A symbol directory as the terminal's might be, built by clang for the MSVC ABI: its own classes (a
// CSymbol of 256 bytes whose constructor fills every byte of them), exported by the compiler's decorated
// names, and a symbol found given back in a control block of its own, the caller's released through the
// caller's table. Knows exchange 1 as "TW" and 2330.TW. Each call is recorded; a broken expectation about
// what the caller passed is recorded as a FAIL line.
#include "MiniStd.h"

#define STANDIN_EXPORT __declspec(dllexport)

namespace symbolcache
{
class CSymbol
{
public:
    STANDIN_EXPORT CSymbol();
    STANDIN_EXPORT int GetSymbType() const;
    STANDIN_EXPORT int GetDP() const;
    STANDIN_EXPORT int GetSpreadType() const;
    bool IsMade() const { return m_nMark == kMark; }
    void Describe(int nSymbType, int nDP, int nSpreadType)
    {
        m_nSymbType = nSymbType;
        m_nDP = nDP;
        m_nSpreadType = nSpreadType;
    }

private:
    static constexpr unsigned kMark = 0x53594D42;
    // Fields where the plug-in cannot guess them, between bytes that only the constructor writes.
    [[maybe_unused]] unsigned char m_aHead[100];
    unsigned m_nMark;
    int m_nSymbType;
    int m_nDP;
    int m_nSpreadType;
    [[maybe_unused]] unsigned char m_aTail[140];
};
static_assert(sizeof(CSymbol) == 256, "all of the room the plug-in reserves, no more");

class CDirectory
{
public:
    STANDIN_EXPORT static CDirectory* instance();
    STANDIN_EXPORT int FindExchangeCode(int nExchange, std::string& strCode);
    STANDIN_EXPORT int FindSymbol(std::shared_ptr<CSymbol>& pSymbol, const std::string& strKey);
};

CDirectory g_directory;

CSymbol::CSymbol()
{
    memset(this, 0xC3, sizeof(*this));
    m_nMark = kMark;
    m_nSymbType = 0;
    m_nDP = 0;
    m_nSpreadType = 0;
    standin::Record("CSymbol()");
}

int CSymbol::GetSymbType() const
{
    standin::Record(IsMade() ? "GetSymbType" : "FAIL GetSymbType of no symbol");
    return m_nSymbType;
}

int CSymbol::GetDP() const
{
    standin::Record(IsMade() ? "GetDP" : "FAIL GetDP of no symbol");
    return m_nDP;
}

int CSymbol::GetSpreadType() const
{
    standin::Record(IsMade() ? "GetSpreadType" : "FAIL GetSpreadType of no symbol");
    return m_nSpreadType;
}

CDirectory* CDirectory::instance()
{
    return &g_directory;
}

int CDirectory::FindExchangeCode(int nExchange, std::string& strCode)
{
    if (this != &g_directory)
        standin::Record("FAIL FindExchangeCode on no directory");
    if (strCode.size() != 0 || strCode.capacity() != std::string::kShort || strCode.data()[0] != '\0')
        standin::Record("FAIL FindExchangeCode given no empty string");
    standin::RecordNumber("FindExchangeCode(", nExchange, ")");
    if (nExchange != 1)
        return 1;
    strCode.assign("TW", 2);
    return 0;
}

int CDirectory::FindSymbol(std::shared_ptr<CSymbol>& pSymbol, const std::string& strKey)
{
    const char* pKey = strKey.data();
    if (pKey[strKey.size()] != '\0' ||
        (strKey.size() <= std::string::kShort) != (strKey.capacity() == std::string::kShort))
        standin::Record("FAIL FindSymbol given a key of neither form");
    if (pSymbol.get() == nullptr || !pSymbol.get()->IsMade() || pSymbol.rep() == nullptr ||
        pSymbol.rep()->Uses() < 1)
        standin::Record("FAIL FindSymbol given no symbol made in a shared owner");
    char szKey[64] = {};
    memcpy(szKey, pKey, strKey.size() < 63 ? strKey.size() : 63);
    standin::Record("FindSymbol(", szKey, ")");
    if (!standin::Equal(pKey, strKey.size(), "2330.TW"))
        return 1;
    CSymbol found;
    found.Describe(1, 2, 1);
    pSymbol = std::shared_ptr<CSymbol>::Make(found); // the caller's owner goes through its own table
    return 0;
}
} // namespace symbolcache
