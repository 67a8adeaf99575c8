// Fuzzer: any bytes as a parameter string into the three readers of the stored string, SplitParamFields,
// SplitProgressItems and GetBaseParam, each compared with a plain reading of the text: four fields, the
// comma-terminated items after the first "_#F03=", and the string before that marker.
//
// Input: the parameter string, every byte of it (zero bytes included).
#include "FuzzSupport.h"
#include "param/ParamString.h"
#include "rule/TradeRule.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
std::string Text(const CString& s)
{
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

bool Same(const CString& s, std::string_view expected)
{
    return static_cast<size_t>(s.GetLength()) == expected.size() &&
           (expected.empty() || std::memcmp(s.GetString(), expected.data(), expected.size()) == 0);
}

// The four fields as far as their markers are all there: field i is defined when the markers of fields
// 0 to i are found in turn, each searched from the start of the value before it.
void ExpectedFields(std::string_view s, std::vector<std::string_view>& fields)
{
    static const char* const kMarkers[5] = {"_#F00=", "_#F01=", "_#F02=", "_#F03=", "_#F04="};
    fields.clear();
    size_t nFrom = 0;
    for (int i = 0; i < 4; ++i)
    {
        const size_t nMarker = s.find(kMarkers[i], nFrom);
        if (nMarker == std::string_view::npos)
            return;
        const size_t nStart = nMarker + 6;
        size_t nEnd = s.find(kMarkers[i + 1], nFrom);
        if (nEnd == std::string_view::npos)
            nEnd = s.size();
        fields.push_back(nEnd > nStart ? s.substr(nStart, nEnd - nStart) : std::string_view());
        nFrom = nStart;
    }
}

// Every comma-terminated item after the first "_#F03="; false when there is no such marker.
bool ExpectedItems(std::string_view s, std::vector<std::string_view>& items)
{
    items.clear();
    const size_t nMarker = s.find("_#F03=");
    if (nMarker == std::string_view::npos)
        return false;
    size_t nStart = nMarker + 6;
    for (size_t i = nStart; i < s.size(); ++i)
    {
        if (s[i] == ',')
        {
            items.push_back(s.substr(nStart, i - nStart));
            nStart = i + 1;
        }
    }
    return true;
}

// The expected fields and items, places in the input: lists kept from one input to the next for their
// room, emptied when an input ends (nothing of an input outlives it).
std::vector<std::string_view> s_fields, s_items;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFuzzWorld::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    if (nSize > 1 << 20)
        return 0;
    const CString strParam(reinterpret_cast<const char*>(pData), static_cast<int>(nSize));

    // The expected values are places in the input, and the messages are made only for a failure.
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    CStringArray arrFields;
    arrFields.Add("left over");
    paramstring::SplitParamFields(strParam, arrFields);
    if (arrFields.GetSize() != 4)
        FuzzFail("SplitParamFields gave " + std::to_string(arrFields.GetSize()) + " fields");
    std::vector<std::string_view>& fields = s_fields;
    ExpectedFields(text, fields);
    for (size_t i = 0; i < fields.size(); ++i)
        if (!Same(arrFields[static_cast<INT_PTR>(i)], fields[i]))
            FuzzFail("SplitParamFields field " + std::to_string(i) + " '" +
                     Text(arrFields[static_cast<INT_PTR>(i)]) + "', expected '" + std::string(fields[i]) +
                     "'");

    CStringArray arrItems;
    arrItems.Add("left over");
    paramstring::SplitProgressItems(strParam, arrItems);
    std::vector<std::string_view>& items = s_items;
    const bool bMarker = ExpectedItems(text, items);
    if (arrItems.GetSize() != static_cast<INT_PTR>(items.size()))
        FuzzFail("SplitProgressItems gave " + std::to_string(arrItems.GetSize()) + " items, expected " +
                 std::to_string(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        if (!Same(arrItems[static_cast<INT_PTR>(i)], items[i]))
            FuzzFail("SplitProgressItems item " + std::to_string(i) + " differs");

    // A list that is its own source: the splitters read the text before they empty the list.
    CStringArray arrSelf;
    arrSelf.Add(strParam);
    paramstring::SplitProgressItems(arrSelf[0], arrSelf);
    FuzzCheck(arrSelf.GetSize() == static_cast<INT_PTR>(items.size()), "SplitProgressItems on its own list");

    ITradeRule* pRule = CFuzzWorld::Get().Rule();
    CString strResult("unchanged");
    const int nBase = pRule->GetBaseParam(strParam, &strResult);
    if (bMarker && !items.empty())
    {
        FuzzCheck(nBase != 0, "GetBaseParam found no progress list");
        FuzzCheck(Same(strResult, text.substr(0, text.find("_#F03="))),
                  "GetBaseParam did not give the text before _#F03=");
    }
    else
    {
        FuzzCheck(nBase == 0, "GetBaseParam found a progress list that has no item");
        FuzzCheck(Same(strResult, "unchanged"), "GetBaseParam changed its result without a progress list");
    }
    pRule->GetBaseParam(strParam, nullptr); // no result text: no crash
    FuzzCheck(pRule->SetPanelParam(strParam) == 1, "SetPanelParam did not return 1");
    fields.clear();
    items.clear();
    CFuzzWorld::Get().Finish();
    return 0;
}
