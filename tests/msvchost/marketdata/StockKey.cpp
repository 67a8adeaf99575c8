// A stock key library as the terminal's might be, built by clang for the MSVC ABI: a CStaticKey of 256
// bytes with a virtual destructor, made in the caller's room. It reads the product id through MFC's
// CString layout (a pointer to the characters) and leaves the name as it is: the name would be an MFC
// string of this library's string manager.
#include "MiniMfc.h"
#include "StandInRuntime.h"

class CStaticKey
{
public:
    __declspec(dllexport) explicit CStaticKey(const CString& strProdID);
    __declspec(dllexport) virtual ~CStaticKey();
    __declspec(dllexport) int GetName(CString& strName) const;

private:
    static constexpr unsigned kMark = 0x4B455953;
    unsigned m_nMark;
    char m_szProdID[64];
    unsigned char m_aRest[184];
};
static_assert(sizeof(CStaticKey) == 256, "all of the room the plug-in reserves, no more");

CStaticKey::CStaticKey(const CString& strProdID)
{
    memset(m_aRest, 0xC5, sizeof(m_aRest));
    memset(m_szProdID, 0, sizeof(m_szProdID));
    const char* psz = strProdID.GetString();
    const size_t nLength = standin::Length(psz);
    memcpy(m_szProdID, psz, nLength < sizeof(m_szProdID) - 1 ? nLength : sizeof(m_szProdID) - 1);
    m_nMark = kMark;
    standin::Record("CStaticKey(", m_szProdID, ")");
}

CStaticKey::~CStaticKey()
{
    standin::Record(m_nMark == kMark ? "~CStaticKey(" : "FAIL ~CStaticKey of no key (", m_szProdID, ")");
    m_nMark = 0;
}

namespace
{
// The names this terminal knows, in code page 950.
struct ProductName
{
    const char* pszProdID;
    const char* pszName;
};
const ProductName kNames[] = {
    {"2330.TW", "\xa5\x78\xbf\x6e\xb9\x71"}, // the name of 2330
    {"2317.TW", "\xc2\x45\xae\xfc"},         // the name of 2317
};
} // namespace

int CStaticKey::GetName(CString& strName) const
{
    standin::Record(m_nMark == kMark ? "GetName(" : "FAIL GetName of no key (", m_szProdID, ")");
    if (m_nMark != kMark)
        return 0;
    for (const ProductName& name : kNames)
    {
        if (standin::Equal(m_szProdID, standin::Length(m_szProdID), name.pszProdID))
        {
            if (!strName.SetString(name.pszName, static_cast<int>(standin::Length(name.pszName))))
                standin::Record("FAIL GetName had no memory for the name of ", m_szProdID);
            return 1;
        }
    }
    return 0;
}
