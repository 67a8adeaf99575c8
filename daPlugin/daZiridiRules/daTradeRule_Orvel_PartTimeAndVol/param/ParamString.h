// The parameter string: the one text through which the host stores a task and re-creates it, and its
// whole format. Fields F00 (format version), F01 (creation time), F02 (task identity) and F03 (progress)
// each begin with a six-character marker "_#Fnn=" and run up to the next marker. Everything here works
// on plain values; the rule and the task call it.
#pragma once

#include "fw/CArray.h"
#include "fw/CString.h"
#include "fw/Memory.h"
#include "fw/Platform.h"
#include "host/TradeRecords.h"
#include "param/ProgressText.h"

#include <cstdint>
#include <vector>

namespace paramstring
{
// F00 to F02 of a new task: the format version, the creation time as local time, the identity. Raises
// E_INVALIDARG when the creation time has no local calendar time.
CString ComposeBase(FwTime64 tCreateTime, const CString& strTaskID);

// The four field values F00..F03 (a field whose marker is missing: empty). The string may live in
// arrFields. A version field of the format this plug-in writes, and an identity field equal to
// strIdentity (the task's, when it is known), are shared copies of one text instead of copies of their own.
void SplitParamFields(const CString& strParam, CStringArray& arrFields,
                      const CString& strIdentity = CString());

// Every comma-terminated piece after "_#F03=", empty pieces included; nothing without the marker. The
// string may live in arrItems.
void SplitProgressItems(const CString& strParam, CStringArray& arrItems);

// One piece of a progress list where it lies: nLength bytes from pch.
struct ProgressItem
{
    const char* pch;
    int nLength;
};
typedef std::vector<ProgressItem, CFwAllocator<ProgressItem>> ProgressItemList;
// The pieces SplitProgressItems gives, as places in strParam (which must outlive them and stay unchanged)
// instead of texts of their own: reading a long list makes no text per piece.
void FindProgressItems(const CString& strParam, ProgressItemList& arrItems);

// The same pieces one after another, found as they are read: reading a long list makes no list.
class CProgressItemReader
{
public:
    // strParam must outlive the reader and stay unchanged.
    explicit CProgressItemReader(const CString& strParam);
    // The next piece; false after the last one.
    bool Next(ProgressItem& item);
    // About how many pairs of pieces are left, when a pair takes nPairBytes with its commas.
    INT_PTR EstimatePairsLeft(size_t nPairBytes) const;

private:
    const char* m_pch = nullptr;
    const char* m_pEnd = nullptr;
};

// Whether a stored string names its task, and that name: the text between "_#F02=" and "_#F03=" (or the
// end of the string).
bool HasIdentity(const CString& strParam);
CString GetIdentity(const CString& strParam);

// The string without its progress field, when it has a progress list with at least one item.
bool GetBase(const CString& strParam, CString* pBase);

// The stamp of a progress list: tStamp in local time as "yyyy/mm/dd_hh:mm:ss". Raises E_INVALIDARG when
// the time has no local calendar time.
CString FormatStamp(FwTime64 tStamp);
// The same text of a stamp whose local date (yyyymmdd) and time of day (hhmmss) are known, written digit by
// digit into strStamp; false (strStamp untouched) for a year outside 1000 to 9999, whose text is the C
// run-time's to give.
bool FormatStamp(std::int64_t nDate, std::int64_t nTimeOfDay, CString& strStamp);

// What composing the progress field reads on every call and works out again only when it changed: the
// task's string cut before its old progress field.
struct ProgressHeader
{
    CString strParam; // the string strBase was cut from (the same buffer, or cut again)
    CString strBase;
};

// The string with a fresh progress field, written straight into strResult: the old one (from "_#F03" on)
// cut off, then the sent count, the stamp text (FormatStamp) and the kept "volume,price," items of the
// pending slices (numbers as the C locale writes them). strResult keeps its own kind of buffer (a host's
// text stays the host's; its buffer is written in place when it is its alone and large enough); it is
// untouched when an error is raised.
void ComposeProgress(const CString& strParam, std::int32_t nSentCount, const CString& strStamp,
                     const CProgressText& progress, ProgressHeader& header, CString& strResult);
} // namespace paramstring
