#include "FuzzSupport.h"

#include "MarketStore.h"
#include "rule/PluginEntry.h"
#include "support/OsObjects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

// The sanitizer's defaults for the fuzzers (ASAN_OPTIONS still overrides them): where a block was made and
// freed is kept 4 calls deep instead of 30, which makes every allocation cheaper and every report still
// names the plug-in's own call; replay a finding with ASAN_OPTIONS=malloc_context_size=30 for the whole
// stacks.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=4";
}

namespace
{
// The terminal's time zone, as in the tests; set before the first local time is computed.
FwTime64 StartInTestZone()
{
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    return LocalSeconds(2024, 3, 5, 9, 30, 0);
}
} // namespace

CFuzzWorld& CFuzzWorld::Get()
{
    static CFuzzWorld s_world;
    return s_world;
}

CFuzzWorld::CFuzzWorld()
    : m_tStart(StartInTestZone()), m_clock(m_tStart), m_hHost(CreateHostWindow()), m_host(std::in_place),
      m_records(&m_host->journal)
{
    // The terminal's calls are not written down: the checks ask the model, not the record.
    CMarketStore::Get().SetRecording(false);
    m_pRule = GetTradeRule(reinterpret_cast<HWND>(0x4711), &m_host->ruleHost, 0, m_hHost);
    if (m_pRule == nullptr)
        FuzzFail("GetTradeRule gave no rule");
    const OsObjectCounts counts = CountOsObjects();
    m_nWindows = counts.nWindows;
    m_nFonts = counts.nFonts;
    Reset();
}

void CFuzzWorld::Reset()
{
    CMarketStore::Get().LoadDefault();
    CMarketStore::Get().ClearCalls();
    CMarketStore::Get().SetQuoteProxyHook(nullptr);
    CMarketStore::Get().SetQuoteProxyNotice(nullptr);
    ClearMessageBoxes();
    m_clock.Set(m_tStart);
    // The host made anew, with the room of the batches it recorded kept (the batches let go).
    CSentBatches batches = std::move(m_host->sender.batches);
    batches.Clear();
    m_host.emplace();
    m_host->sender.batches = std::move(batches);
    // What the checks read is kept, and no more: not the services' calls, nor the logger's lines (the
    // checks watch for the few lines they look for), nor the sender's own copies of the slices beside
    // the batches it records.
    m_host->journal.bServiceCalls = false;
    m_host->journal.bLogLines = false;
    m_host->sender.bHostCopies = false;
    m_records.Reuse();
}

void CFuzzWorld::Finish()
{
    FuzzCheck(CMarketStore::Get().OpenHandleCount() == 0, "a symbol handle stayed open");
    const OsObjectCounts counts = CountOsObjects();
    if (counts.nWindows != m_nWindows)
        FuzzFail("windows left behind: " + std::to_string(counts.nWindows - m_nWindows));
    if (counts.nFonts != m_nFonts)
        FuzzFail("fonts left behind: " + std::to_string(counts.nFonts - m_nFonts));
    Reset();
}

void FuzzFail(const std::string& strWhat)
{
    std::fprintf(stderr, "\n==== plug-in fault: %s\n", strWhat.c_str());
    std::fflush(stderr);
    std::abort();
}

std::uint8_t CFuzzInput::Byte()
{
    return m_nPos < m_nSize ? m_pData[m_nPos++] : 0;
}

std::int16_t CFuzzInput::Int16()
{
    const unsigned nLow = Byte();
    const unsigned nHigh = Byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(nLow | (nHigh << 8)));
}

std::int32_t CFuzzInput::Int32()
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(n);
}

void CFuzzInput::Bytes(void* pOut, size_t nCount)
{
    std::uint8_t* p = static_cast<std::uint8_t*>(pOut);
    for (size_t i = 0; i < nCount; ++i)
        p[i] = Byte();
}

std::string CFuzzInput::Text(size_t nCount)
{
    // Only the bytes before the first zero are made into the text (a short text needs no room of its own).
    // What is missing reads as zero bytes, which end the text.
    const size_t nHave = m_nPos < m_nSize ? std::min(nCount, m_nSize - m_nPos) : 0;
    if (nHave == 0)
        return std::string();
    const std::uint8_t* pBegin = m_pData + m_nPos;
    const std::uint8_t* pZero = static_cast<const std::uint8_t*>(std::memchr(pBegin, 0, nHave));
    const size_t nLength = pZero != nullptr ? static_cast<size_t>(pZero - pBegin) : nHave;
    std::string s(reinterpret_cast<const char*>(pBegin), nLength);
    m_nPos += nHave;
    return s;
}
