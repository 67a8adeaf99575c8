/*
 * Writes the lines of a model sequence to a file and folds them into a running FNV-1a digest.
 * Begin resets digest and GUID numbers, Line writes and hashes, End closes the sequence with the
 * digest. Text and Guid turn values into words without blanks, for the caller to join into a line.
 */
#include "support/ModelScript.h"

namespace
{
bool IsHex(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A GUID text (8-4-4-4-12 hexadecimal digits) at the start of strText.
bool IsGuidAt(std::string_view strText)
{
    if (strText.size() < 36)
        return false;
    for (size_t i = 0; i < 36; ++i)
    {
        const bool bHyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (bHyphen ? strText[i] != '-' : !IsHex(strText[i]))
            return false;
    }
    return true;
}
} // namespace

void CModelScript::Begin(std::uint64_t nSeed)
{
    m_nDigest = 0xcbf29ce484222325ULL;
    m_guids.clear();
    ++m_nSequences;
    Line("sequence " + std::to_string(nSeed));
}

void CModelScript::Line(const std::string& strLine)
{
    for (const char ch : strLine)
    {
        m_nDigest ^= static_cast<unsigned char>(ch);
        m_nDigest *= 0x100000001b3ULL;
    }
    // The line end is hashed too, so that "ab" + "c" and "a" + "bc" on two lines give different
    // digests.
    m_nDigest ^= '\n';
    m_nDigest *= 0x100000001b3ULL;
    std::fwrite(strLine.data(), 1, strLine.size(), m_pFile);
    std::fputc('\n', m_pFile);
    ++m_nLines;
}

std::string CModelScript::Guid(std::string_view strGuid)
{
    if (strGuid.empty())
        return "-";
    auto it = m_guids.find(strGuid);
    // The first GUID finds an empty map and becomes g1, the next new one g2; a repeated one keeps
    // its number.
    if (it == m_guids.end())
        it = m_guids.emplace(std::string(strGuid), static_cast<int>(m_guids.size()) + 1).first;
    return "g" + std::to_string(it->second);
}

std::string CModelScript::Text(std::string_view strText)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    for (size_t i = 0; i < strText.size();)
    {
        if (IsGuidAt(strText.substr(i)))
        {
            strOut += Guid(strText.substr(i, 36));
            i += 36;
            continue;
        }
        const unsigned char ch = static_cast<unsigned char>(strText[i++]);
        // A blank becomes %20 and '%' itself %25, so an escape cannot be mistaken for plain text.
        if (ch <= 0x20 || ch >= 0x7f || ch == '%')
        {
            strOut += '%';
            strOut += kHex[ch >> 4];
            strOut += kHex[ch & 15];
        }
        else
            strOut += static_cast<char>(ch);
    }
    return strOut.empty() ? "-" : strOut;
}

void CModelScript::End()
{
    // Written past Line, so the digest line is counted but not hashed.
    char szDigest[24];
    std::snprintf(szDigest, sizeof(szDigest), "%016llx", static_cast<unsigned long long>(m_nDigest));
    std::fprintf(m_pFile, "D %s\n", szDigest);
    ++m_nLines;
}

void CModelScript::Close()
{
    std::fprintf(m_pFile, "end %lld %lld\n", m_nSequences, m_nLines);
    std::fflush(m_pFile);
}
