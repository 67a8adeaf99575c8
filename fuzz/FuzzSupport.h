// What every fuzzer of the plug-in shares: one world made once per process (the plug-in's clock, the
// host's window, the test time zone, a fake host and a rule made over it) and put back to its starting
// state before each input, cheaply, so that any input can be replayed on its own; a check after each input
// that the input left nothing behind; and the stop of the run, with a message, when the plug-in does not
// behave.
#pragma once

#include "support/FakeHost.h"
#include "support/TaskHarness.h"
#include "support/TestSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ITradeRule;

class CFuzzWorld
{
public:
    static CFuzzWorld& Get();

    // After each input: no symbol handle open and the windows and fonts of the start, nothing more; then
    // the world back at its start (the default market data, no calls recorded, no error boxes, the clock
    // at its start, the host as it was made), so that the next input finds what the first one found and
    // what an input made is given back before it ends (libFuzzer then sees no memory outlive an input).
    void Finish();

    CTestClock& Clock() { return m_clock; }
    HWND HostWindow() const { return m_hHost; }
    FwTime64 Start() const { return m_tStart; }
    // The host, and the rule made over it once (the rule keeps nothing of a task it made, so an input
    // reaches it as it reaches a new one); the rule is never released.
    CFakeHost& Host() { return *m_host; }
    ITradeRule* Rule() const { return m_pRule; }
    // The host's kept order record and task list records, made ready for each input (their texts keep
    // their buffers, as a terminal's rows do).
    CHostKeptRecords& Records() { return m_records; }
    // The harnesses' model and journal, kept from one input to the next.
    CTaskHarness::Room& HarnessRoom() { return m_harnessRoom; }

private:
    CFuzzWorld();
    // The host is made anew where it stands, so that the rule's pointers to it hold.
    void Reset();
    FwTime64 m_tStart;
    CTestClock m_clock;
    HWND m_hHost;
    std::optional<CFakeHost> m_host;
    CHostKeptRecords m_records; // its order record writes down into the host's journal, made anew in place
    CTaskHarness::Room m_harnessRoom;
    ITradeRule* m_pRule;
    int m_nWindows;
    int m_nFonts;
};

// Stops the run: the message, then abort, which libFuzzer reports with the input.
[[noreturn]] void FuzzFail(const std::string& strWhat);
// A check with a fixed message (a message made of values is made only on failure: if (...) FuzzFail(...)).
inline void FuzzCheck(bool bOk, const char* pszWhat)
{
    if (!bOk)
        FuzzFail(pszWhat);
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
