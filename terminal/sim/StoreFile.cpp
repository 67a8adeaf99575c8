/*
 * Writes the list of tasks to a JSON file and reads it back, checking everything before any of it
 * reaches the caller. Saving turns each task's order, parameter string and stopped mark into JSON
 * and swaps the finished text in through a temporary file. Loading goes the other way: it parses,
 * checks the format number, rebuilds each order field by field and puts each parameter string
 * through the same structural check that other code can call by itself. Nothing is kept between
 * calls; failures come back as false with a one-line reason.
 */
#include "StoreFile.h"

#include "SimCalendar.h"
#include "SimFiles.h"
#include "SimOutput.h"
#include "SimPlatform.h"

#include "fw/CodePage.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdio>
#include <fstream>

namespace
{
using nlohmann::json;

// Serves both as the mark that identifies a store and as the key holding its format number, so
// changing it makes existing stores unreadable.
const char kFormatKey[] = "dasim-store";
// 1: tasks with their order (every field a text) and string; 2: order fields typed, the store's time
// and each task's stopped mark.
const int kFormatVersion = 2;

// A field of a stored order as the text SetOrderField reads.
bool FieldText(const json& value, std::string* pText)
{
    // Booleans, nulls, arrays and objects match no branch and are refused, with pText left as it
    // was.
    if (value.is_string())
        *pText = value.get<std::string>();
    else if (value.is_number_integer() || value.is_number_unsigned())
        *pText = value.dump();
    else if (value.is_number_float())
    {
        char buffer[64];
        // Fifteen significant digits keep a decimal as it was typed: 0.1 comes out as 0.1, where
        // seventeen would give 0.10000000000000001.
        std::snprintf(buffer, sizeof(buffer), "%.15g", value.get<double>());
        *pText = buffer;
    }
    else
        return false;
    return true;
}
} // namespace

// Checks the structure of a parameter string without changing it. The fields must come in the
// order F00, F01, F02 and then, if present, F03; pError is written only on failure.
bool CheckStoredParam(const std::string& strParam, std::string* pError)
{
    auto fail = [&](const std::string& strWhy)
    {
        *pError = strWhy;
        return false;
    };
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (strParam.rfind("_#F00=", 0) != 0)
        return fail("it does not begin with the version field _#F00=");
    const size_t nF01 = strParam.find("_#F01=");
    const size_t nF02 = strParam.find("_#F02=");
    const size_t nF03 = strParam.find("_#F03=");
    if (nF01 == std::string::npos || nF02 == std::string::npos || nF02 < nF01)
        return fail("it lacks the creation time _#F01= or the identity _#F02=");
    FwTime64 tCreated = 0;
    std::string strWhy;
    // Each marker is 6 characters long. With F01 at 10 and F02 at 35, the text starts at 16 and is
    // 35 - 10 - 6 = 19 characters, exactly one date and time.
    if (!ParseLocalTime(strParam.substr(nF01 + 6, nF02 - nF01 - 6), &tCreated, &strWhy))
        return fail("its creation time is not a date and time YYYY-MM-DD HH:MM:SS (" + strWhy + ")");
    const size_t nIdEnd = nF03 == std::string::npos ? strParam.size() : nF03;
    // The first half catches an F03 marker that stands before F02, which would otherwise give a
    // negative length.
    if (nIdEnd < nF02 + 6 || nIdEnd == nF02 + 6)
        return fail("its identity is empty");
    if (nF03 == std::string::npos)
        return true;
    // The progress list: comma-terminated items, the sent count, a stamp, then volume and price pairs.
    const std::string strList = strParam.substr(nF03 + 6);
    // The loop below stores an item only when it meets a comma, so an unterminated tail would be
    // dropped unnoticed. An empty list passes here and is refused by the item count.
    if (!strList.empty() && strList.back() != ',')
        return fail("its progress list is cut short (no comma after its last item)");
    std::vector<std::string> items;
    std::string strItem;
    for (char ch : strList)
    {
        if (ch == ',')
        {
            items.push_back(strItem);
            strItem.clear();
        }
        else
            strItem += ch;
    }
    // Two leading items plus whole pairs always make an even count: "5,x,3,101.5," gives four
    // items, a sent count of 5, the stamp x and one pair of volume 3 at 101.5.
    if (items.size() < 2 || items.size() % 2 != 0)
        return fail("its progress list does not hold a sent count, a stamp and whole volume and price pairs");
    long long n = 0;
    if (!ParseWholeNumber(items[0], 0, INT_MAX, &n))
        return fail("its sent count '" + items[0] + "' is not a whole number");
    // Pairs start at index 2; the stamp at index 1 is accepted as any text.
    for (size_t i = 2; i + 1 < items.size(); i += 2)
    {
        double f = 0.0;
        if (!ParseWholeNumber(items[i], 0, INT_MAX, &n))
            return fail("the volume '" + items[i] + "' of a pending slice is not a whole number");
        if (!ParsePrice(items[i + 1], &f) || f < 0.0)
            return fail("the price '" + items[i + 1] + "' of a pending slice is not a price");
    }
    return true;
}

bool SaveStore(const std::string& strPath, const CStore& store, std::string* pError)
{
    json root = json::object();
    root[kFormatKey] = kFormatVersion;
    if (store.tWritten)
        root["time"] = CSimOutput::LocalText(*store.tWritten, "%Y-%m-%d %H:%M:%S");
    json list = json::array();
    for (const CStoredTask& task : store.tasks)
    {
        json item = json::object();
        item["task"] = task.nNumber;
        item["order"] = OrderFields(task.order);
        // JSON text is UTF-8 while the string is held in code page 950; LoadStore converts it
        // back.
        item["param"] = FwCp950ToUtf8(task.strParam);
        item["stopped"] = task.bStopped;
        list.push_back(item);
    }
    root["tasks"] = list;
    // The new text is completed under another name first, so a failed write does not touch the
    // store at strPath.
    const std::string strTemp = strPath + ".tmp";
    {
        std::ofstream out(strTemp, std::ios::binary | std::ios::trunc);
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters;
        // the default handler would throw out of this function.
        out << root.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        // Flushing before the test brings out errors, such as a full disk, that buffered output
        // would still hide. The block then closes the file before it is renamed.
        out.flush();
        if (!out)
        {
            *pError = "cannot write store file " + strTemp;
            return false;
        }
    }
    if (!SimReplaceFile(strTemp, strPath))
    {
        std::remove(strTemp.c_str());
        *pError = "cannot write store file " + strPath;
        return false;
    }
    return true;
}

bool LoadStore(const std::string& strPath, CStore* pStore, std::string* pError)
{
    std::string strText;
    if (!ReadWholeFile(strPath, "store file", &strText, pError))
        return false;
    auto fail = [&](const std::string& strWhy)
    {
        *pError = strPath + ": " + strWhy;
        return false;
    };
    json root;
    try
    {
        root = json::parse(strText);
    }
    catch (const json::exception& e)
    {
        std::string strWhy = e.what();
        // The library's messages begin with a bracketed exception name; only the part after "] "
        // is shown to the user.
        const size_t nEnd = strWhy.find("] ");
        return fail(nEnd != std::string::npos ? strWhy.substr(nEnd + 2) : strWhy);
    }
    // The order of these tests matters: contains must come before the index operator, which on
    // this non-const object would insert a null for an absent key.
    if (!root.is_object() || !root.contains(kFormatKey) || !root[kFormatKey].is_number_integer() ||
        !root.contains("tasks") || !root["tasks"].is_array())
        return fail("not a store file of this program (expected \"dasim-store\": 2 and \"tasks\")");
    const int nVersion = root[kFormatKey].get<int>();
    if (nVersion < 1 || nVersion > kFormatVersion)
        return fail("a store of format " + std::to_string(nVersion) +
                    ", which this dasim does not know (it reads 1 to " + std::to_string(kFormatVersion) +
                    ")");
    // Filled locally and moved to pStore only at the end, so a failed load leaves the caller's
    // store unchanged.
    CStore store;
    if (root.contains("time"))
    {
        FwTime64 tWritten = 0;
        std::string strWhy;
        if (!root["time"].is_string() || !ParseLocalTime(root["time"].get<std::string>(), &tWritten, &strWhy))
            return fail("\"time\" must be a date and time YYYY-MM-DD HH:MM:SS");
        store.tWritten = tWritten;
    }
    std::vector<CStoredTask>& tasks = store.tasks;
    for (const json& item : root["tasks"])
    {
        CStoredTask task;
        // Counts the position in the file from 1, which may differ from the task's own number.
        const std::string strWhere = "task " + std::to_string(tasks.size() + 1);
        if (!item.is_object() || !item.contains("task") || !item["task"].is_number_integer() ||
            !item.contains("order") || !item["order"].is_object() || !item.contains("param") ||
            !item["param"].is_string())
            return fail(strWhere + ": needs \"task\", \"order\" and \"param\"");
        // Read wide so that the range test comes before the narrowing to int.
        const long long nNumber = item["task"].get<long long>();
        if (nNumber < 1 || nNumber > INT_MAX)
            return fail(strWhere + ": \"task\" must be a number from 1");
        task.nNumber = static_cast<int>(nNumber);
        for (auto it = item["order"].begin(); it != item["order"].end(); ++it)
        {
            std::string strWhy, strValue;
            // An empty strWhy means FieldText refused the value, for example a null, before
            // SetOrderField was called.
            if (!FieldText(it.value(), &strValue) || !SetOrderField(task.order, it.key(), strValue, &strWhy))
                return fail(
                    strWhere + ": " +
                    (strWhy.empty() ? "order field '" + it.key() + "' must be a number or a text" : strWhy));
        }
        // Optional, since format 1 has no such mark; the default of CStoredTask then stands.
        if (item.contains("stopped"))
        {
            if (!item["stopped"].is_boolean())
                return fail(strWhere + ": \"stopped\" must be true or false");
            task.bStopped = item["stopped"].get<bool>();
        }
        // Converted before the check, so that what is checked is the very string the task will
        // carry.
        task.strParam = FwUtf8ToCp950(item["param"].get<std::string>());
        std::string strWhy;
        if (!CheckStoredParam(task.strParam, &strWhy))
            return fail(strWhere + ": its stored string is malformed: " + strWhy);
        for (const CStoredTask& other : tasks)
            if (other.nNumber == task.nNumber)
                return fail(strWhere + ": task number " + std::to_string(task.nNumber) + " comes twice");
        tasks.push_back(std::move(task));
    }
    *pStore = std::move(store);
    return true;
}
