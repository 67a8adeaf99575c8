// Fuzzer: any bytes as a parameter string into the three readers of the stored string, SplitParamFields,
// SplitProgressItems and GetBaseParam, each compared with a plain reading of the text: four fields, the
// comma-terminated items after the first "_#F03=", and the string before that marker.
//
// Input: the parameter string, every byte of it (zero bytes included).
#include "FuzzSupport.h"
#include "param/ParamString.h"
#include "rule/TradeRule.h"
#include "support/TaskHarness.h"

#include <cstdint>
#include <string>
#include <vector>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

namespace
{
std::string Text(const CString& s)
{
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// The four fields as far as their markers are all there: field i is defined when the markers of fields
// 0 to i are found in turn, each searched from the start of the value before it.
void ExpectedFields(const std::string& s, std::vector<std::string>& fields)
{
    static const char* const kMarkers[5] = {"_#F00=", "_#F01=", "_#F02=", "_#F03=", "_#F04="};
    fields.clear();
    size_t nFrom = 0;
    for (int i = 0; i < 4; ++i)
    {
        const size_t nMarker = s.find(kMarkers[i], nFrom);
        if (nMarker == std::string::npos)
            return;
        const size_t nStart = nMarker + 6;
        size_t nEnd = s.find(kMarkers[i + 1], nFrom);
        if (nEnd == std::string::npos)
            nEnd = s.size();
        fields.push_back(nEnd > nStart ? s.substr(nStart, nEnd - nStart) : std::string());
        nFrom = nStart;
    }
}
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
    CFuzzWorld::Get().Reset();
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    const CString strParam(strText.data(), static_cast<int>(strText.size()));

    CStringArray arrFields;
    arrFields.Add("left over");
    paramstring::SplitParamFields(strParam, arrFields);
    FuzzCheck(arrFields.GetSize() == 4,
              "SplitParamFields gave " + std::to_string(arrFields.GetSize()) + " fields");
    std::vector<std::string> fields;
    ExpectedFields(strText, fields);
    for (size_t i = 0; i < fields.size(); ++i)
        FuzzCheck(Text(arrFields[static_cast<INT_PTR>(i)]) == fields[i],
                  "SplitParamFields field " + std::to_string(i) + " '" +
                      Text(arrFields[static_cast<INT_PTR>(i)]) + "', expected '" + fields[i] + "'");

    CStringArray arrItems;
    arrItems.Add("left over");
    paramstring::SplitProgressItems(strParam, arrItems);
    std::vector<std::string> items;
    const bool bMarker = ModelProgressItems(strText, items);
    FuzzCheck(arrItems.GetSize() == static_cast<INT_PTR>(items.size()),
              "SplitProgressItems gave " + std::to_string(arrItems.GetSize()) + " items, expected " +
                  std::to_string(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        FuzzCheck(Text(arrItems[static_cast<INT_PTR>(i)]) == items[i],
                  "SplitProgressItems item " + std::to_string(i) + " differs");

    // A list that is its own source: the splitters read the text before they empty the list.
    CStringArray arrSelf;
    arrSelf.Add(strParam);
    paramstring::SplitProgressItems(arrSelf[0], arrSelf);
    FuzzCheck(arrSelf.GetSize() == static_cast<INT_PTR>(items.size()), "SplitProgressItems on its own list");

    ITradeRule* pRule = GetTradeRule(nullptr, nullptr, 0, nullptr); // the readers need no host
    CString strResult("unchanged");
    const int nBase = pRule->GetBaseParam(strParam, &strResult);
    if (bMarker && !items.empty())
    {
        FuzzCheck(nBase != 0, "GetBaseParam found no progress list");
        FuzzCheck(Text(strResult) == strText.substr(0, strText.find("_#F03=")),
                  "GetBaseParam did not give the text before _#F03=");
    }
    else
    {
        FuzzCheck(nBase == 0, "GetBaseParam found a progress list that has no item");
        FuzzCheck(Text(strResult) == "unchanged", "GetBaseParam changed its result without a progress list");
    }
    pRule->GetBaseParam(strParam, nullptr); // no result text: no crash
    FuzzCheck(pRule->SetPanelParam(strParam) == 1, "SetPanelParam did not return 1");
    pRule->Release();
    CFuzzWorld::Get().CheckClean();
    return 0;
}
