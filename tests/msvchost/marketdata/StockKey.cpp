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

int CStaticKey::GetName(CString&) const
{
    standin::Record(m_nMark == kMark ? "GetName(" : "FAIL GetName of no key (", m_szProdID, ")");
    return 0;
}
