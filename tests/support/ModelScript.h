// The host-call script of a model sequence (support/HostCallModel.h), for a host of another build to
// replay through the plug-in and compare (tests/msvchost, daMsvcHost --replay). One line an event, in the
// order they happened, each a letter, then words separated by one blank:
//
//   sequence SEED                           a sequence begins
//   O T TT BS BS1 BS2 OT PT WPT OFFSET COND VOL DIVIDE INTERVAL PRICE SPREAD LOT START TEXT x8
//                                           its order record (PRICE "%.4f"; the record's eight texts:
//                                           account, trade id, account shown, trade key, product, its
//                                           name, second product, its name), the lot the host's symbol
//                                           information gives and the clock at the start
//   C DEPTH CALL ARGUMENTS...               the host calls the plug-in (DEPTH: the host's calls into the
//                                           plug-in running meanwhile; above 0 from inside a service)
//   A BATCH                                 the batch id that the call before it passes (a cancel by
//                                           batch)
//   S SERVICE(ARGUMENTS)                    the plug-in calls one of the host's services (the host's
//                                           answers are fixed: what the tests' fake host answers)
//   B VOL PRICE SENDTIME BATCH              a slice of the batch that the last SendOrders was handed
//   R DEPTH RESULT...                       the call of that depth returned what follows
//   D DIGEST                                FNV-1a (16 hex digits) of every line of the sequence before it
//
// and a last line "end SEQUENCES LINES". Texts are written as bytes, those below 0x21, above 0x7e and '%'
// as %XX; a GUID the plug-in made is written g1, g2, ... in the order of its first appearance in the
// sequence, so that a run elsewhere, with GUIDs of its own, writes the same lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

class CModelScript
{
public:
    explicit CModelScript(std::FILE* pFile) : m_pFile(pFile) {}
    void Begin(std::uint64_t nSeed);
    // A line of the sequence: its words as they are.
    void Line(const std::string& strLine);
    // A text as the script writes it: escaped, its GUIDs numbered.
    std::string Text(std::string_view strText);
    // The number of a GUID text (one of the plug-in's or empty: "-").
    std::string Guid(std::string_view strGuid);
    // The digest line; the sequence is done.
    void End();
    // The closing line of the file.
    void Close();
    long long Lines() const { return m_nLines; }

private:
    std::FILE* m_pFile;
    std::uint64_t m_nDigest = 0;
    std::map<std::string, int, std::less<>> m_guids;
    long long m_nSequences = 0;
    long long m_nLines = 0;
};
