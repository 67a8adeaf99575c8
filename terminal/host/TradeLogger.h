// The host's logger: every line the plug-in writes goes to a sink the host chooses (a log file, the
// console) with its level; without a sink the lines are only counted.
#pragma once

#include "host/HostServices.h"

#include <functional>
#include <string>

class CTradeLogger : public ITradeLogger
{
public:
    // Receives each line as the plug-in wrote it (code page 950 bytes).
    typedef std::function<void(int nLevel, const std::string& strLine)> Sink;

    CTradeLogger() = default;
    explicit CTradeLogger(Sink sink) : m_sink(std::move(sink)) {}

    void SetSink(Sink sink) { m_sink = std::move(sink); }
    // A null text is no line.
    void WriteLog(int nLevel, const CString* pText) override;
    long long GetLineCount() const { return m_nLines; }

private:
    Sink m_sink;
    long long m_nLines = 0;
};
