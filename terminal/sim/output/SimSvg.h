// The pieces of SVG the chart's panels are drawn with: texts escaped for XML, coordinates to a tenth of a
// pixel, texts and lines.
#pragma once

#include <string>

namespace SimSvg
{
std::string EscapeXml(const std::string& strText);
// A coordinate or length to a tenth of a pixel.
std::string Number(double f);
std::string Text(double fx, double fy, const std::string& strText, const std::string& strAttributes = "");
std::string Line(double fx1, double fy1, double fx2, double fy2, const std::string& strAttributes);
} // namespace SimSvg
