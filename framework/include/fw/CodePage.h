// Conversions between UTF-8 and code page 950, the code page of the plug-in's texts: for the terminal
// stand-ins, the simulator's console output and tests. Bytes that do not convert become '?'.
#pragma once

#include <string>

std::string FwUtf8ToCp950(const std::string& strUtf8);
std::string FwCp950ToUtf8(const std::string& strCp950);
