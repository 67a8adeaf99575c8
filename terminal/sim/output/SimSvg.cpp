/*
 * Builds SVG text and line elements as strings. Text content is escaped here, but attributes are
 * inserted as they come, so a caller has to pass them well formed and already escaped.
 */
#include "output/SimSvg.h"

#include <cstdio>

namespace SimSvg
{
// Works character by character, so the ampersand of an entity it has just written is not escaped
// again. Apostrophes pass unchanged, so the result suits element content and double-quoted
// attributes, not single-quoted ones.
std::string EscapeXml(const std::string& strText)
{
    std::string strOut;
    for (char ch : strText)
    {
        switch (ch)
        {
        case '<':
            strOut += "&lt;";
            break;
        case '>':
            strOut += "&gt;";
            break;
        case '&':
            strOut += "&amp;";
            break;
        case '"':
            strOut += "&quot;";
            break;
        default:
            strOut += ch;
        }
    }
    return strOut;
}

std::string Number(double f)
{
    // snprintf cuts a longer number off at the buffer's size instead of writing past it.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f", f);
    return buffer;
}

std::string Text(double fx, double fy, const std::string& strText, const std::string& strAttributes)
{
    return "<text x=\"" + Number(fx) + "\" y=\"" + Number(fy) + "\"" +
           (strAttributes.empty() ? "" : " " + strAttributes) + ">" + EscapeXml(strText) + "</text>";
}

std::string Line(double fx1, double fy1, double fx2, double fy2, const std::string& strAttributes)
{
    return "<line x1=\"" + Number(fx1) + "\" y1=\"" + Number(fy1) + "\" x2=\"" + Number(fx2) + "\" y2=\"" +
           Number(fy2) + "\" " + strAttributes + "/>";
}
} // namespace SimSvg
