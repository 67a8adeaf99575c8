/*
 * Reads the settings of a comparison from a text or from JSON into checked lists of slices and
 * intervals, and expands the lists into the settings to run. Both readers go the same way:
 * ValuesOf picks the list of a key, AddValue reads a value into it through the order's own field
 * reader, and CheckCount judges the result once both lists are known. They fill a local sweep and
 * move it to the caller's at the end, so a failed read leaves *pSweep as it was.
 */
#include "order/SimSweep.h"

#include "order/SimOrder.h"

#include <algorithm>

namespace
{
// An array, not a std::string: where a literal stands right before it, one side must be wrapped in
// std::string for the + to compile.
const char kExample[] = "e.g. slice=1000/2000/3000,interval=10/30";

std::string Trimmed(const std::string& strText)
{
    const size_t nFirst = strText.find_first_not_of(" \t");
    // A text of blanks alone ends here; substr from npos would throw.
    if (nFirst == std::string::npos)
        return std::string();
    return strText.substr(nFirst, strText.find_last_not_of(" \t") - nFirst + 1);
}

// The parts of a text between separators, each without the blanks around it.
std::vector<std::string> Split(const std::string& strText, char chSeparator)
{
    // Empty parts are kept so that the callers can refuse them: "1000//2000" gives three parts,
    // the middle one empty, and an empty text gives one empty part.
    std::vector<std::string> parts;
    size_t nStart = 0;
    for (;;)
    {
        const size_t nEnd = strText.find(chSeparator, nStart);
        parts.push_back(
            Trimmed(strText.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart)));
        if (nEnd == std::string::npos)
            return parts;
        nStart = nEnd + 1;
    }
}

// One value of a key, read as the order's field of that name is.
bool AddValue(const std::string& strKey, const std::string& strValue, std::vector<int>* pValues,
              std::string* pError)
{
    // A scratch order, there only for SetOrderField to write into: a value listed here thus meets
    // the same range as the order's field.
    CSimOrder order;
    std::string strWhy;
    if (!SetOrderField(order, strKey, strValue, &strWhy))
    {
        *pError = strWhy;
        return false;
    }
    // The key is one of the two here, since both readers call ValuesOf first.
    const int nValue = strKey == "slice" ? order.nSlice : order.nInterval;
    // Compared as the number read, not as text.
    if (std::find(pValues->begin(), pValues->end(), nValue) != pValues->end())
    {
        *pError = strKey + " " + std::to_string(nValue) + " is listed twice";
        return false;
    }
    pValues->push_back(nValue);
    return true;
}

// The list a key fills, as a pointer into *pSweep, or null with the reason.
std::vector<int>* ValuesOf(CSimSweep* pSweep, const std::string& strKey, std::string* pError)
{
    if (strKey != "slice" && strKey != "interval")
    {
        *pError =
            "unknown key '" + strKey + "': the keys are slice (units) and interval (seconds), " + kExample;
        return nullptr;
    }
    std::vector<int>* pValues = strKey == "slice" ? &pSweep->slices : &pSweep->intervals;
    // A filled list marks a key already read. This holds because both readers refuse a key without
    // values.
    if (!pValues->empty())
    {
        *pError = strKey + " is given twice: list its values once, separated by slashes, " + kExample;
        return nullptr;
    }
    return pValues;
}

bool CheckCount(const CSimSweep& sweep, std::string* pError)
{
    if (sweep.slices.empty() && sweep.intervals.empty())
    {
        *pError = "no setting to compare: give slice=... or interval=... or both, " + std::string(kExample);
        return false;
    }
    // An empty list counts as one, the orders' own value: 3 slices and no interval make 3
    // settings, 12 slices and 10 intervals make 120 and are refused.
    const size_t nCount =
        std::max<size_t>(1, sweep.slices.size()) * std::max<size_t>(1, sweep.intervals.size());
    if (nCount > kMaxSweepSettings)
    {
        *pError = std::to_string(nCount) + " settings (" + std::to_string(sweep.slices.size()) +
                  " slices x " + std::to_string(sweep.intervals.size()) + " intervals) are more than the " +
                  std::to_string(kMaxSweepSettings) + " a comparison runs; list fewer values";
        return false;
    }
    return true;
}
} // namespace

bool ParseSweep(const std::string& strText, CSimSweep* pSweep, std::string* pError)
{
    CSimSweep sweep;
    for (const std::string& strPart : Split(strText, ','))
    {
        const size_t nEquals = strPart.find('=');
        // An empty text also ends here, as its single part is empty.
        if (strPart.empty() || nEquals == std::string::npos)
        {
            *pError = (strPart.empty() ? "'" + strText + "' has an empty part"
                                       : "'" + strPart + "' is no key=values") +
                      ": give keys with their values separated by commas, " + kExample;
            return false;
        }
        // Split trimmed the whole part but not around the equals sign, so "slice = 1000" still has
        // a blank after the key.
        const std::string strKey = Trimmed(strPart.substr(0, nEquals));
        std::vector<int>* pValues = ValuesOf(&sweep, strKey, pError);
        if (pValues == nullptr)
            return false;
        for (const std::string& strValue : Split(strPart.substr(nEquals + 1), '/'))
        {
            if (strValue.empty())
            {
                *pError = strKey + " has an empty value in '" + strPart +
                          "': separate its values by slashes, " + kExample;
                return false;
            }
            if (!AddValue(strKey, strValue, pValues, pError))
                return false;
        }
    }
    if (!CheckCount(sweep, pError))
        return false;
    *pSweep = std::move(sweep);
    return true;
}

bool ReadSweep(const nlohmann::json& value, CSimSweep* pSweep, std::string* pError)
{
    if (value.is_string())
        return ParseSweep(value.get<std::string>(), pSweep, pError);
    if (!value.is_object())
    {
        *pError =
            "must be an object {\"slice\": [...], \"interval\": [...]} or a text " + std::string(kExample);
        return false;
    }
    CSimSweep sweep;
    // An empty object passes this loop and is refused by CheckCount.
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        std::vector<int>* pValues = ValuesOf(&sweep, it.key(), pError);
        if (pValues == nullptr)
            return false;
        // A single value is wrapped as a list of one, so "interval": 30 and [30] go the same way.
        const nlohmann::json items = it.value().is_array() ? it.value() : nlohmann::json::array({it.value()});
        if (items.empty())
        {
            *pError = it.key() + " lists no value";
            return false;
        }
        for (const nlohmann::json& item : items)
        {
            // Numbers go back to text so that AddValue reads both forms. A number with a fraction
            // or exponent, such as 1000.0, is no integer to the library and is refused. A string
            // holds one value; slashes in it are not split here.
            std::string strValue;
            if (item.is_string())
                strValue = item.get<std::string>();
            else if (item.is_number_integer() || item.is_number_unsigned())
                strValue = item.dump();
            else
            {
                *pError = it.key() + " must list whole numbers, not " + item.dump();
                return false;
            }
            if (!AddValue(it.key(), strValue, pValues, pError))
                return false;
        }
    }
    if (!CheckCount(sweep, pError))
        return false;
    *pSweep = std::move(sweep);
    return true;
}

std::vector<CSweepSetting> SweepSettings(const CSimSweep& sweep)
{
    // Slices 1000, 2000 with intervals 10, 30 give 1000/10, 1000/30, 2000/10, 2000/30.
    std::vector<std::optional<int>> slices(sweep.slices.begin(), sweep.slices.end());
    std::vector<std::optional<int>> intervals(sweep.intervals.begin(), sweep.intervals.end());
    // One empty entry stands for the orders' own value; without it the loops below would yield no
    // setting at all.
    if (slices.empty())
        slices.emplace_back();
    if (intervals.empty())
        intervals.emplace_back();
    std::vector<CSweepSetting> settings;
    for (const std::optional<int>& nSlice : slices)
        for (const std::optional<int>& nInterval : intervals)
            settings.push_back({nSlice, nInterval});
    return settings;
}
