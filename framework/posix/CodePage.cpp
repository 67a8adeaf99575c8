/*
 * Converts text between UTF-8 and code page 950, with one iconv loop serving both directions.
 * Malformed input does not stop a conversion; it leaves question marks in the result.
 */
#include "fw/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace
{
std::string Convert(const char* pszTo, const char* pszFrom, const std::string& strIn)
{
    iconv_t cd = iconv_open(pszTo, pszFrom);
    // Without a converter for this pair the text is returned unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return strIn;
    std::string strOut;
    strOut.reserve(strIn.size() * 2);
    char* pIn = const_cast<char*>(strIn.data());
    size_t nIn = strIn.size();
    char buffer[256];
    while (nIn > 0)
    {
        // Each round refills the buffer from its start; E2BIG only means that its 256 bytes are
        // full, and the next round continues where iconv stopped.
        char* pOut = buffer;
        size_t nOut = sizeof(buffer);
        size_t rc = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        strOut.append(buffer, static_cast<size_t>(pOut - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG)
        {
            // An invalid or incomplete sequence: one '?' for it and go on after its first byte.
            strOut += '?';
            ++pIn;
            --nIn;
        }
    }
    iconv_close(cd);
    return strOut;
}
} // namespace

std::string FwUtf8ToCp950(const std::string& strUtf8)
{
    return Convert("CP950", "UTF-8", strUtf8);
}

std::string FwCp950ToUtf8(const std::string& strCp950)
{
    return Convert("UTF-8", "CP950", strCp950);
}
