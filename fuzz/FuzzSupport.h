// What every fuzzer of the plug-in shares: one world (the plug-in's clock, the host's window, the test time
// zone) made once and put back to its starting state before each input, so that any input can be
// replayed on its own; a check after each input that the input left nothing behind; and the stop of the
// run, with a message, when the plug-in does not behave.
#pragma once

#include "support/TestSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CFuzzWorld
{
public:
    static CFuzzWorld& Get();

    // Before each input: the default market data, no calls recorded, no error boxes, the clock at its start.
    void Reset();
    // After each input: no symbol handle open, and the windows and fonts of the start, nothing more.
    void CheckClean();

    CTestClock& Clock() { return m_clock; }
    HWND HostWindow() const { return m_hHost; }
    FwTime64 Start() const { return m_tStart; }

private:
    CFuzzWorld();
    FwTime64 m_tStart;
    CTestClock m_clock;
    HWND m_hHost;
    int m_nWindows;
    int m_nFonts;
};

// Stops the run: the message, then abort, which libFuzzer reports with the input.
[[noreturn]] void FuzzFail(const std::string& strWhat);
inline void FuzzCheck(bool bOk, const std::string& strWhat)
{
    if (!bOk)
        FuzzFail(strWhat);
}

// Reads the input front to back; what is missing reads as zero bytes.
class CFuzzInput
{
public:
    CFuzzInput(const std::uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    std::uint8_t Byte();
    std::int16_t Int16(); // little-endian
    std::int32_t Int32(); // little-endian
    void Bytes(void* pOut, size_t nCount);
    std::string Text(size_t nCount); // nCount bytes, cut at the first zero byte

private:
    const std::uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};
