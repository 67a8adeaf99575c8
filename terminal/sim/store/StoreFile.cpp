/*
 * Reads a run's store back from disk and writes it, as a JSON snapshot and a file of batch records
 * beside it, one JSON object a line. Loading parses and checks the snapshot, replays the records
 * of the snapshot's own generation onto the tasks' progress strings, and hands the result over
 * once everything fits together. The writer is opened with a generation; a new snapshot raises it
 * and then empties the records, while an appended batch is stamped with the current one. That
 * number lets a load tell records still to be applied from those a newer snapshot already
 * contains. The same field names are written and read here, so both sides must change together.
 */
#include "store/StoreFile.h"

#include "MarketStore.h"
#include "disk/SimDisk.h"
#include "disk/SimFiles.h"
#include "order/SimCalendar.h"
#include "output/SimOutput.h"
#include "platform/SimPlatform.h"
#include "store/StoredProgress.h"

#include "fw/CodePage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{
using nlohmann::json;

// This key does two jobs: its presence marks the file as a store, and its value is the format
// version. LoadStore accepts 1 up to kFormatVersion, while SnapshotText writes kFormatVersion.
const char kFormatKey[] = "dasim-store";
// 1: tasks with their order (every field a text) and string; 2: order fields typed, the store's time
// and each task's stopped mark; 3: the batch records beside it, the batch in flight, the market clock, the
// send counter, each task's batches, journal start and slicings, the events to come and the quotes.
const int kFormatVersion = 3;
// The records are written anew as a snapshot once they outgrow it, and not before they reach this size.
const std::int64_t kLeastRecordBytes = 16 * 1024;

// A field of a stored order as the text SetOrderField reads.
bool FieldText(const json& value, std::string* pText)
{
    // Format 1 kept every field as a text and later ones keep numbers, so both end up in the one
    // form SetOrderField takes. A boolean, null, list or object is refused.
    if (value.is_string())
        *pText = value.get<std::string>();
    else if (value.is_number_integer() || value.is_number_unsigned())
        *pText = value.dump();
    else if (value.is_number_float())
    {
        // Fifteen significant digits hide the binary rounding of a double and drop a needless
        // fraction: 0.1 gives "0.1" and 100.0 gives "100".
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.15g", value.get<double>());
        *pText = buffer;
    }
    else
        return false;
    return true;
}
} // namespace

// Walks the string in its fixed order: version, creation time, identity, then an optional progress
// list. "_#F00=1_#F01=2024-01-02 09:00:00_#F02=A7_#F03=3,x,5,101.5," passes: identity A7, 3 slices
// sent, and one pending slice of 5 at 101.5.
bool CheckStoredParam(const std::string& strParam, std::string* pError)
{
    auto fail = [&](const std::string& strWhy)
    {
        *pError = strWhy;
        return false;
    };
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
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
    // The 6 is the length of a field marker such as "_#F01=". The order of the two markers was
    // checked above, so the length cannot wrap below zero.
    if (!ParseLocalTime(strParam.substr(nF01 + 6, nF02 - nF01 - 6), &tCreated, &strWhy))
        return fail("its creation time is not a date and time YYYY-MM-DD HH:MM:SS (" + strWhy + ")");
    const size_t nIdEnd = nF03 == std::string::npos ? strParam.size() : nF03;
    // The first test catches a _#F03= that stands before _#F02=, the second an identity of no
    // characters.
    if (nIdEnd < nF02 + 6 || nIdEnd == nF02 + 6)
        return fail("its identity is empty");
    // A string without a progress list is valid here. LoadStore refuses it later if a batch record
    // wants to build on it.
    if (nF03 == std::string::npos)
        return true;
    // The progress list: comma-terminated items, the sent count, a stamp, then volume and price pairs.
    const std::string strList = strParam.substr(nF03 + 6);
    // The closing comma is what shows that the last item is whole: a list cut from "5,101.5," to
    // "5,101" would otherwise read as a valid, wrong price. An empty list gets past this test and
    // fails the count below.
    if (!strList.empty() && strList.back() != ',')
        return fail("its progress list is cut short (no comma after its last item)");
    std::vector<std::string> items;
    std::string strItem;
    for (char ch : strList)
    {
        // An item is kept when its comma comes, so two commas in a row yield an empty item, which
        // still counts.
        if (ch == ',')
        {
            items.push_back(strItem);
            strItem.clear();
        }
        else
            strItem += ch;
    }
    // Two leading items and two for each pending slice make the count even: 2 with nothing
    // pending, 6 with two slices pending.
    if (items.size() < 2 || items.size() % 2 != 0)
        return fail("its progress list does not hold a sent count, a stamp and whole volume and price pairs");
    long long n = 0;
    if (!ParseWholeNumber(items[0], 0, INT_MAX, &n))
        return fail("its sent count '" + items[0] + "' is not a whole number");
    // Starts at the third item. The stamp in items[1] is not looked at, so its form is not a rule
    // kept here.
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

// Gives what stands between _#F02= and a following _#F03, or the rest of the string if there is
// none; empty when the field is missing. LoadStore builds the expected slice ids from it.
std::string StoredIdentity(const std::string& strParam)
{
    const size_t nF02 = strParam.find("_#F02=");
    if (nF02 == std::string::npos)
        return std::string();
    const size_t nEnd = strParam.find("_#F03", nF02 + 6);
    return strParam.substr(nF02 + 6, nEnd == std::string::npos ? std::string::npos : nEnd - nF02 - 6);
}

// ReadBatch reads these same keys back. The side and the condition go out as names rather than
// codes, so a name changed in SideName or CondName must still be understood there.
json StoredSliceFields(const CStoredSlice& slice)
{
    json fields = json::object();
    fields["number"] = slice.nNumber;
    fields["id"] = slice.strID;
    fields["side"] = SideName(slice.eBS);
    fields["product"] = slice.strProduct;
    fields["lots"] = slice.nLots;
    fields["units"] = slice.nUnits;
    fields["price"] = slice.fPrice;
    fields["market"] = slice.bMarket;
    fields["cond"] = CondName(slice.eCond);
    fields["slicingId"] = slice.strSlicingID;
    fields["sendTime"] = slice.nSendTime;
    return fields;
}

// The name is derived and not stored in the snapshot, so LoadStore and CStoreWriter find the same
// records from the store's path alone: run.json has run.json.batches.
std::string BatchRecordsPathOf(const std::string& strPath)
{
    return strPath + ".batches";
}

std::string JournalPathOf(const std::string& strPath)
{
    return strPath + ".exchange";
}

namespace
{
// Uses the form YYYY-MM-DD HH:MM:SS that the readers here demand through ParseLocalTime.
std::string TimeText(FwTime64 t)
{
    return CSimOutput::LocalText(t, "%Y-%m-%d %H:%M:%S");
}

// Serves both the batch in flight inside a snapshot and a line of the batch records; AppendBatch
// adds the generation and time that only a record carries.
json BatchFields(const CStoredBatch& batch)
{
    json fields = json::object();
    fields["task"] = batch.nTask;
    fields["sentCount"] = batch.nSentCount;
    fields["batch"] = batch.nBatch;
    fields["send"] = batch.nSend;
    fields["t"] = batch.nT;
    json slices = json::array();
    for (const CStoredSlice& slice : batch.slices)
        slices.push_back(StoredSliceFields(slice));
    fields["slices"] = std::move(slices);
    // Left out when unset, because absent and 0 differ: 0 says that no event to come was passed,
    // absent says nothing about them.
    if (batch.nPassed)
        fields["passed"] = *batch.nPassed;
    return fields;
}

// With the default indent the value stays on one line, as the batch records need. The replace
// handler puts a substitute character for bytes that are not valid UTF-8, where the library's
// default would throw in the middle of saving.
std::string Dump(const json& value, int nIndent = -1)
{
    return value.dump(nIndent, ' ', false, json::error_handler_t::replace);
}

// The value when it is an object, else an empty object (that lives on, for a reader to refer to).
const json& ObjectOrEmpty(const json& value)
{
    // A value that is no object is then reported as lacking its first required field, through the
    // same message path as any other gap.
    static const json s_empty = json::object();
    return value.is_object() ? value : s_empty;
}

// Reads the fields of json objects with one message for what is missing or of the wrong kind.
class CFieldReader
{
public:
    // Holds a reference to the object and a pointer to the error text, so both must outlive the
    // reader. Its methods write a result only when they succeed.
    CFieldReader(const json& object, std::string strWhere, std::string* pError)
        : m_object(object), m_strWhere(std::move(strWhere)), m_pError(pError)
    {
    }
    // Both bounds are inclusive. bOptional excuses an absent key alone: *pn then keeps its value
    // and the call succeeds, but a value of the wrong kind still fails.
    bool Whole(const char* pszKey, long long nMin, long long nMax, long long* pn, bool bOptional = false)
    {
        // The key must be known to exist before the lookup below, since operator[] on a const json
        // object has no defined result for an absent key.
        if (!m_object.contains(pszKey))
            return bOptional || Fail(pszKey, "is missing");
        const json& value = m_object[pszKey];
        if (!(value.is_number_integer() || value.is_number_unsigned()) || value.get<long long>() < nMin ||
            value.get<long long>() > nMax)
            return Fail(pszKey, "must be a whole number from " + std::to_string(nMin));
        *pn = value.get<long long>();
        return true;
    }
    bool Int(const char* pszKey, long long nMin, int* pn, bool bOptional = false)
    {
        // Starts from the caller's value, so that an absent optional field writes the same value
        // back and a default survives.
        long long n = *pn;
        if (!Whole(pszKey, nMin, INT_MAX, &n, bOptional))
            return false;
        *pn = static_cast<int>(n);
        return true;
    }
    bool Text(const char* pszKey, std::string* pText, bool bOptional = false)
    {
        if (!m_object.contains(pszKey))
            return bOptional || Fail(pszKey, "is missing");
        if (!m_object[pszKey].is_string())
            return Fail(pszKey, "must be a text");
        *pText = m_object[pszKey].get<std::string>();
        return true;
    }
    bool Number(const char* pszKey, double* pf)
    {
        if (!m_object.contains(pszKey) || !m_object[pszKey].is_number())
            return Fail(pszKey, "must be a number");
        *pf = m_object[pszKey].get<double>();
        return true;
    }
    // An absent time is no error and leaves *pt empty, which is how SnapshotText stores a time
    // that was not set.
    bool Time(const char* pszKey, std::optional<FwTime64>* pt)
    {
        std::string strText;
        FwTime64 t = 0;
        if (!m_object.contains(pszKey))
            return true;
        // Fail replaces whatever reason Text left, so a number and a badly formed date get the
        // same message.
        if (!Text(pszKey, &strText) || !ParseLocalTime(strText, &t))
            return Fail(pszKey, "must be a date and time YYYY-MM-DD HH:MM:SS");
        *pt = t;
        return true;
    }
    // Returns false so that a caller can report and leave in one statement. A message reads: the
    // store: "sends" must be a whole number from 0.
    bool Fail(const char* pszKey, const std::string& strWhy)
    {
        *m_pError = m_strWhere + ": \"" + pszKey + "\" " + strWhy;
        return false;
    }

private:
    const json& m_object;
    std::string m_strWhere;
    std::string* m_pError;
};

// Adds slices to pBatch->slices, so the batch passed in must be a fresh one; after a failure it
// may be partly filled and is to be dropped.
bool ReadBatch(const json& value, const std::string& strWhere, CStoredBatch* pBatch, std::string* pError)
{
    if (!value.is_object())
    {
        *pError = strWhere + " must be an object";
        return false;
    }
    CFieldReader fields(value, strWhere, pError);
    long long nSend = 0, nT = 0;
    if (!fields.Int("task", 1, &pBatch->nTask) || !fields.Int("sentCount", 0, &pBatch->nSentCount) ||
        !fields.Int("batch", 1, &pBatch->nBatch) || !fields.Whole("send", 1, LLONG_MAX, &nSend) ||
        !fields.Whole("t", 0, LLONG_MAX, &nT))
        return false;
    pBatch->nSend = nSend;
    pBatch->nT = nT;
    if (value.contains("passed"))
    {
        long long nPassed = 0;
        if (!fields.Whole("passed", 0, LLONG_MAX, &nPassed))
            return false;
        pBatch->nPassed = nPassed;
    }
    // An empty list is refused too: a batch is written because it sends at least one slice.
    if (!value.contains("slices") || !value["slices"].is_array() || value["slices"].empty())
        return fields.Fail("slices", "must be a list of the batch's slices");
    for (const json& item : value["slices"])
    {
        CStoredSlice slice;
        std::string strSide;
        CFieldReader sliceFields(ObjectOrEmpty(item),
                                 strWhere + ", slice " + std::to_string(pBatch->slices.size() + 1), pError);
        long long nSendTime = 0;
        if (!sliceFields.Whole("number", 1, INT_MAX, &slice.nNumber) ||
            !sliceFields.Text("id", &slice.strID) || !sliceFields.Text("side", &strSide) ||
            !sliceFields.Text("product", &slice.strProduct) || !sliceFields.Int("lots", 0, &slice.nLots) ||
            !sliceFields.Whole("units", 0, LLONG_MAX, &slice.nUnits) ||
            !sliceFields.Number("price", &slice.fPrice) ||
            !sliceFields.Text("slicingId", &slice.strSlicingID) ||
            !sliceFields.Whole("sendTime", LLONG_MIN, LLONG_MAX, &nSendTime))
            return false;
        slice.nSendTime = nSendTime;
        slice.eBS = strSide == "buy" ? 'B' : strSide == "sell" ? 'S' : 0;
        // Records of stores before fills say neither: a limit of the rest of the day.
        std::string strCond = "ROD";
        if (item.is_object() && item.contains("market"))
        {
            if (!item["market"].is_boolean())
                return sliceFields.Fail("market", "must be true or false");
            slice.bMarket = item["market"].get<bool>();
        }
        // An absent "cond" succeeds and leaves the ROD set above; a value that is no text or no
        // known name ends in the one message.
        if (!sliceFields.Text("cond", &strCond, true) || !CondOfName(strCond, &slice.eCond))
            return sliceFields.Fail("cond", "must be ROD, IOC or FOK");
        pBatch->slices.push_back(std::move(slice));
    }
    return true;
}

// The slices the rule cuts an order into: its lots in steps of the slice's lots, the rest in a last one; a
// stored sent count above it is no count of this order.
long long SlicesOfOrder(const CSimOrder& order)
{
    // For a product the market store does not know, or one without a lot size, a lot counts as one
    // unit.
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(order.strProduct);
    const long long nLot = pSymbol != nullptr && pSymbol->nLot > 0 ? pSymbol->nLot : 1;
    const long long nTotal = order.nVolume / nLot, nStep = order.nSlice / nLot;
    // A slice smaller than one lot cannot serve as a step, so the order counts as one slice, or
    // none when its volume is below a lot.
    if (nStep < 1)
        return nTotal > 0 ? 1 : 0;
    // Rounds up for the last, smaller slice. With lots of 1000, a volume of 7000 and a slice of
    // 2000, that is 7 / 2 = 3 and one more for the rest: 4.
    return nTotal / nStep + (nTotal % nStep != 0 ? 1 : 0);
}
} // namespace

// Fills a local store and moves it to *pStore as the last step, so a failure at any point leaves
// the caller's store as it was. The order matters: records build on the snapshot's strings, passed
// events come off after the last record is known, and the closing checks see the final state.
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
    const std::string strHolds = "\"dasim-store\": " + std::to_string(kFormatVersion) + " and \"tasks\"";
    json root;
    try
    {
        root = json::parse(strText);
    }
    catch (const json::parse_error& e)
    {
        // Where the text stops being JSON, as a line and a column of the file.
        const size_t nAt = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, strText.size());
        size_t nLine = 1, nLineStart = 0;
        for (size_t i = 0; i < nAt; ++i)
            if (strText[i] == '\n')
            {
                ++nLine;
                nLineStart = i + 1;
            }
        if (strText.find_first_not_of(" \t\r\n") == std::string::npos)
            return fail("empty, no store (a store file of this program holds " + strHolds + ")");
        return fail("not JSON from line " + std::to_string(nLine) + ", column " +
                    std::to_string(nAt - nLineStart + 1) +
                    " on: a file of another program, or a store cut short or damaged (a store file of this "
                    "program holds " +
                    strHolds + ")");
    }
    if (!root.is_object() || !root.contains(kFormatKey) || !root[kFormatKey].is_number_integer() ||
        !root.contains("tasks") || !root["tasks"].is_array())
        return fail("not a store file of this program (expected " + strHolds + ")");
    const long long nVersion = root[kFormatKey].get<long long>();
    // The older formats pass because the fields they lack are read as optional below and keep
    // their defaults.
    if (nVersion < 1 || nVersion > kFormatVersion)
        return fail("a store of format " + std::to_string(nVersion) +
                    ", which this dasim does not know (it reads 1 to " + std::to_string(kFormatVersion) +
                    ")");
    CStore store;
    std::string strWhy;
    // This reader writes to strWhy rather than *pError, so that fail can put the store's path in
    // front.
    CFieldReader top(root, "the store", &strWhy);
    long long nMarket = 0, nSends = 0;
    if (!top.Time("time", &store.tWritten) || !top.Time("origin", &store.tOrigin) ||
        !top.Whole("market", 0, LLONG_MAX, &nMarket, true) ||
        !top.Whole("sends", 0, LLONG_MAX, &nSends, true) ||
        !top.Whole("generation", 0, LLONG_MAX, &store.nGeneration, true))
        return fail(strWhy);
    store.nMarket = nMarket;
    store.nSends = nSends;
    std::vector<CStoredTask>& tasks = store.tasks;
    for (const json& item : root["tasks"])
    {
        CStoredTask task;
        const std::string strWhere = "task " + std::to_string(tasks.size() + 1);
        if (!item.is_object() || !item.contains("task") || !item["task"].is_number_integer() ||
            !item.contains("order") || !item["order"].is_object() || !item.contains("param") ||
            !item["param"].is_string())
            return fail(strWhere + ": needs \"task\", \"order\" and \"param\"");
        const long long nNumber = item["task"].get<long long>();
        if (nNumber < 1 || nNumber > INT_MAX)
            return fail(strWhere + ": \"task\" must be a number from 1");
        task.nNumber = static_cast<int>(nNumber);
        for (auto it = item["order"].begin(); it != item["order"].end(); ++it)
        {
            std::string strValue;
            // Cleared for each field, so that an empty reason after a refusal points to FieldText,
            // which gives none, and the general message is used.
            strWhy.clear();
            if (!FieldText(it.value(), &strValue) || !SetOrderField(task.order, it.key(), strValue, &strWhy))
                return fail(
                    strWhere + ": " +
                    (strWhy.empty() ? "order field '" + it.key() + "' must be a number or a text" : strWhy));
        }
        if (item.contains("stopped"))
        {
            if (!item["stopped"].is_boolean())
                return fail(strWhere + ": \"stopped\" must be true or false");
            task.bStopped = item["stopped"].get<bool>();
        }
        CFieldReader fields(item, strWhere, &strWhy);
        if (!fields.Int("batches", 0, &task.nBatches, true) ||
            !fields.Whole("journalFrom", 1, LLONG_MAX, &task.nJournalFrom, true))
            return fail(strWhy);
        if (item.contains("slicings"))
        {
            if (!item["slicings"].is_array())
                return fail(strWhere + ": \"slicings\" must be a list of slicing ids");
            for (const json& id : item["slicings"])
            {
                if (!id.is_string())
                    return fail(strWhere + ": \"slicings\" must be a list of slicing ids");
                task.slicingIDs.push_back(id.get<std::string>());
            }
        }
        // The string is code page 950 in memory and UTF-8 in the JSON; SnapshotText converts the
        // other way. The check below looks at the converted form, the one the rest of the load
        // works with.
        task.strParam = FwUtf8ToCp950(item["param"].get<std::string>());
        if (!CheckStoredParam(task.strParam, &strWhy))
            return fail(strWhere + ": its stored string is malformed: " + strWhy);
        // Batch records and the batch in flight name their task by number alone, so a number that
        // came twice would leave open which task they change.
        for (const CStoredTask& other : tasks)
            if (other.nNumber == task.nNumber)
                return fail(strWhere + ": task number " + std::to_string(task.nNumber) + " comes twice");
        tasks.push_back(std::move(task));
    }
    if (root.contains("events"))
    {
        if (!root["events"].is_array())
            return fail("\"events\" must be a list of the events to come");
        for (const json& item : root["events"])
        {
            CSimEvent event;
            // A copy, because "from" and "number" are extra keys added by SnapshotText and are
            // taken out before ReadScenarioEvent reads the rest.
            json fields = item;
            std::string strFrom;
            if (fields.is_object() && fields.contains("from") && fields["from"].is_string())
            {
                strFrom = fields["from"].get<std::string>();
                fields.erase("from");
            }
            // A quote's number in the day is the run's, not a scenario's: kept beside its fields.
            long long nQuote = 0;
            if (fields.is_object() && fields.contains("number"))
            {
                if (!fields["number"].is_number_integer() || fields["number"].get<long long>() < 1)
                    return fail("event to come " + std::to_string(store.events.size() + 1) +
                                ": \"number\" must be a quote's number from 1");
                nQuote = fields["number"].get<long long>();
                fields.erase("number");
            }
            if (!ReadScenarioEvent(fields, &event, &strWhy))
                return fail("event to come " + std::to_string(store.events.size() + 1) + ": " + strWhy);
            // Given numbers start at 1, so 0 stands for an event that had none.
            if (nQuote != 0 && event.eKind != ESimEventKind::Quote)
                return fail("event to come " + std::to_string(store.events.size() + 1) +
                            ": only a quote has a \"number\"");
            event.nQuote = nQuote;
            event.strWhere = strFrom;
            store.events.push_back(std::move(event));
        }
    }
    if (root.contains("quotes"))
    {
        if (!root["quotes"].is_object())
            return fail("\"quotes\" must be an object of products and prices");
        for (auto it = root["quotes"].begin(); it != root["quotes"].end(); ++it)
        {
            if (!it.value().is_number() || !(it.value().get<double>() > 0.0))
                return fail("the quote of " + it.key() + " must be a positive number");
            store.quotes[it.key()] = it.value().get<double>();
        }
    }
    // An absent key and a null both mean that no batch was in flight.
    if (root.contains("inFlight") && !root["inFlight"].is_null())
    {
        CStoredBatch batch;
        if (!ReadBatch(root["inFlight"], "the batch in flight", &batch, &strWhy))
            return fail(strWhy);
        store.inFlight = std::move(batch);
    }

    // The batch records of this snapshot's generation, applied to the strings in order.
    const std::string strRecordsPath = BatchRecordsPathOf(strPath);
    // Holds an entry just for tasks that a record touches; the strings of the others stay exactly
    // as the snapshot has them.
    std::map<int, CStoredProgress> progress;
    // A records file beside a store of format 1 or 2 is not read, and a missing one is no error:
    // the snapshot then stands alone.
    if (nVersion >= 3 && SimDisk().KindOf(strRecordsPath) != ISimDisk::kNone)
    {
        std::string strRecords;
        if (!ReadWholeFile(strRecordsPath, "batch records", &strRecords, pError))
            return false;
        CJsonLines records(strRecords);
        json record;
        while (records.Next(&record))
        {
            const std::string strWhere = strRecordsPath + ": record " + std::to_string(records.LineNumber());
            long long nGeneration = 0;
            CFieldReader fields(ObjectOrEmpty(record), strWhere, pError);
            if (!fields.Whole("generation", 0, LLONG_MAX, &nGeneration))
                return false;
            // WriteSnapshot replaces the store before it empties the records. After a crash
            // between the two, a store of generation 5 lies beside records of generation 4, whose
            // slices its strings already count as sent; applying them again would count them
            // twice.
            if (nGeneration < store.nGeneration)
                continue; // written before the snapshot
            // A record cannot be ahead of the snapshot it builds on, so this pair of files does
            // not belong together and the load stops.
            if (nGeneration > store.nGeneration)
            {
                *pError = strWhere + " is of generation " + std::to_string(nGeneration) +
                          ", newer than the store's " + std::to_string(store.nGeneration);
                return false;
            }
            CStoredBatch batch;
            std::string strTime;
            FwTime64 tRecord = 0;
            if (!ReadBatch(record, strWhere, &batch, pError) || !fields.Text("time", &strTime))
                return false;
            if (!ParseLocalTime(strTime, &tRecord))
                return fields.Fail("time", "must be a date and time YYYY-MM-DD HH:MM:SS");
            auto itTask = std::find_if(tasks.begin(), tasks.end(),
                                       [&](const CStoredTask& task) { return task.nNumber == batch.nTask; });
            if (itTask == tasks.end())
            {
                *pError = strWhere + " names task #" + std::to_string(batch.nTask) +
                          ", which the store does not hold";
                return false;
            }
            // The first record of a task creates an empty entry here and loads it from the
            // snapshot's string; later ones go on from the progress reached so far.
            CStoredProgress& copy = progress[batch.nTask];
            if (!copy.IsLoaded() && !copy.Load(itTask->strParam))
            {
                *pError = strWhere + " follows task #" + std::to_string(batch.nTask) +
                          ", whose stored string has no progress list";
                return false;
            }
            // The count must follow on without a gap: after 3 sent, a record with 2 slices has to
            // say 5. A record that is lost, doubled or out of order shows up here.
            if (batch.nSentCount != copy.GetSentCount() + static_cast<int>(batch.slices.size()))
            {
                *pError = strWhere + " gives task #" + std::to_string(batch.nTask) + " the sent count " +
                          std::to_string(batch.nSentCount) + " after " + std::to_string(batch.slices.size()) +
                          " slices, but its string had " + std::to_string(copy.GetSentCount());
                return false;
            }
            // A sent slice must match one that was still pending, by lots and price, so a record
            // of another order is not applied even if its count happens to fit.
            for (const CStoredSlice& slice : batch.slices)
                if (!copy.TakeSent(slice.nLots, slice.fPrice))
                {
                    *pError = strWhere + ": slice " + slice.strID + " (" + std::to_string(slice.nLots) +
                              " lots at " + std::to_string(slice.fPrice) +
                              ") is not one of the pending slices of task #" + std::to_string(batch.nTask);
                    return false;
                }
            copy.SetSentCount(batch.nSentCount);
            itTask->nBatches = batch.nBatch;
            store.nSends = batch.nSend;
            // The market clock and the time written move forward only, whatever a record says,
            // while the send counter is simply that of the latest record.
            store.nMarket = std::max<std::int64_t>(store.nMarket, batch.nT);
            store.tWritten = std::max(store.tWritten.value_or(tRecord), tRecord);
            // Moved last because the lines above still read the batch. The last record thus
            // replaces the snapshot's batch in flight.
            store.inFlight = std::move(batch);
            ++store.nRecords;
        }
        // A last record cut short: the write ahead of a batch that never reached the exchange.
        store.bCutRecord = records.Cut();
    }
    // The last record says how far through the events to come the run had got: those it passed leave
    // them, and their quotes are the latest ones.
    if (store.nRecords > 0 && store.inFlight->nPassed)
    {
        // The count starts from the snapshot's list of events, not from the record before, so the
        // last record is enough. A batch in flight that came from the snapshot itself does not get
        // here, as that needs at least one record.
        const long long nPassed = *store.inFlight->nPassed;
        // Also keeps the indexing and the erase below inside the list.
        if (nPassed > static_cast<long long>(store.events.size()))
            return fail("the last batch record has passed " + std::to_string(nPassed) +
                        " events to come, but the store holds " + std::to_string(store.events.size()));
        // In list order, so the later of two quotes for one product wins. With 5 events and 2
        // passed, the first two become latest quotes and three stay to come.
        for (long long i = 0; i < nPassed; ++i)
            if (store.events[i].eKind != ESimEventKind::Quote)
                return fail("the last batch record has passed event to come " + std::to_string(i + 1) +
                            ", which is not a quote");
            else
                store.quotes[store.events[i].strProduct] = store.events[i].fPrice;
        store.events.erase(store.events.begin(), store.events.begin() + nPassed);
    }
    for (CStoredTask& task : tasks)
    {
        auto it = progress.find(task.nNumber);
        if (it != progress.end())
            task.strParam = it->second.Compose(task.order.nInterval);
        // What the store says was sent must fit the order.
        CStoredProgress copy;
        // Runs after the replay, so it covers what the records added as well. A string without a
        // progress list does not load and has nothing to compare. An order that makes 4 slices is
        // refused with 5 sent.
        if (copy.Load(task.strParam) && copy.GetSentCount() > SlicesOfOrder(task.order))
            return fail("task #" + std::to_string(task.nNumber) + " has sent " +
                        std::to_string(copy.GetSentCount()) + " slices, more than the " +
                        std::to_string(SlicesOfOrder(task.order)) + " its order makes");
    }
    // Checks the batch wherever it came from, snapshot or last record. The id is the task's
    // identity, a colon and the slice number: slice 3 of identity A7 must be "A7:3".
    if (store.inFlight)
    {
        auto itTask =
            std::find_if(tasks.begin(), tasks.end(),
                         [&](const CStoredTask& task) { return task.nNumber == store.inFlight->nTask; });
        if (itTask == tasks.end())
            return fail("the batch in flight names task #" + std::to_string(store.inFlight->nTask) +
                        ", which the store does not hold");
        const std::string strIdentity = StoredIdentity(itTask->strParam);
        for (const CStoredSlice& slice : store.inFlight->slices)
            if (slice.strID != strIdentity + ":" + std::to_string(slice.nNumber))
                return fail("the batch in flight holds the slice id " + slice.strID +
                            ", which is not task #" + std::to_string(itTask->nNumber) + "'s slice " +
                            std::to_string(slice.nNumber));
    }
    *pStore = std::move(store);
    return true;
}

namespace
{
// Writes the current format whatever the store was loaded from, so an older store is brought up to
// it by its first snapshot.
std::string SnapshotText(const CStore& store)
{
    json root = json::object();
    root[kFormatKey] = kFormatVersion;
    // An unset time is left out rather than written empty, since the reader takes absence as unset
    // but refuses a text that is no date.
    if (store.tWritten)
        root["time"] = TimeText(*store.tWritten);
    if (store.tOrigin)
        root["origin"] = TimeText(*store.tOrigin);
    root["market"] = store.nMarket;
    root["sends"] = store.nSends;
    root["generation"] = store.nGeneration;
    json list = json::array();
    for (const CStoredTask& task : store.tasks)
    {
        json item = json::object();
        item["task"] = task.nNumber;
        item["order"] = OrderFields(task.order);
        item["param"] = FwCp950ToUtf8(task.strParam);
        item["stopped"] = task.bStopped;
        item["batches"] = task.nBatches;
        item["journalFrom"] = task.nJournalFrom;
        item["slicings"] = task.slicingIDs;
        list.push_back(std::move(item));
    }
    root["tasks"] = std::move(list);
    json events = json::array();
    for (const CSimEvent& event : store.events)
    {
        json fields = ScenarioEventFields(event);
        if (!event.strWhere.empty())
            fields["from"] = event.strWhere;
        // LoadStore refuses a number below 1 and a number on anything but a quote, so the 0 of an
        // event without one must not be written.
        if (event.nQuote > 0)
            fields["number"] = event.nQuote;
        events.push_back(std::move(fields));
    }
    root["events"] = std::move(events);
    json quotes = json::object();
    for (const auto& [strProduct, fPrice] : store.quotes)
        quotes[strProduct] = fPrice;
    root["quotes"] = std::move(quotes);
    if (store.inFlight)
        root["inFlight"] = BatchFields(*store.inFlight);
    return Dump(root, 1) + "\n";
}
} // namespace

// nGeneration must be that of the snapshot on disk: appended records carry it, and a load skips a
// lower one and refuses a higher one.
bool CStoreWriter::Open(const std::string& strPath, bool bSync, long long nGeneration, std::string* pError)
{
    m_strPath = strPath;
    m_bSync = bSync;
    m_nGeneration = nGeneration;
    // A temporary file a crash left is no store.
    SimDisk().Remove(TemporaryPathOf(strPath));
    return m_records.Open(BatchRecordsPathOf(strPath), bSync, false, "batch records", pError);
}

// Needs the store complete with all batches appended so far, because their records are dropped
// once it is written. It can return false with the new snapshot already in place, when emptying
// the records fails.
bool CStoreWriter::WriteSnapshot(CStore& store, const char* pszCrashPoint, std::string* pError)
{
    // The caller's store takes the new number before the write, the writer's own after it
    // succeeded. After a failed replacement, records therefore go on under the old generation.
    store.nGeneration = m_nGeneration + 1;
    const std::string strText = SnapshotText(store);
    if (!ReplaceFileWhole(m_strPath, strText, m_bSync, "store file", pszCrashPoint, &m_counts, pError))
        return false;
    // Reached once the new file is in place. Emptying the records before that would lose their
    // batches in a crash; afterwards, any that remain are of an older generation and are skipped
    // by a load.
    m_nGeneration = store.nGeneration;
    m_nSnapshotBytes = static_cast<std::int64_t>(strText.size());
    ++m_nSnapshots;
    // The records of the generation before are no longer read; they go.
    return m_records.Size() == 0 || m_records.Cut(0, &m_counts, pError);
}

// Adds one line in place of a whole new snapshot, so the cost of a batch does not grow with the
// number of tasks. The record holds just the change, and a load needs the snapshot of the same
// generation to make sense of it.
bool CStoreWriter::AppendBatch(const CStoredBatch& batch, FwTime64 tNow, const char* pszCrashPoint,
                               std::string* pError)
{
    json record = BatchFields(batch);
    record["generation"] = m_nGeneration;
    record["time"] = TimeText(tNow);
    if (!m_records.Append(Dump(record) + "\n", pszCrashPoint, &m_counts, pError))
        return false;
    ++m_nRecords;
    return true;
}

// The limit is the larger of the fixed minimum and twice the last snapshot: with a snapshot of
// 10000 bytes the records must pass 20000, with one of 5000 bytes 16384. This bounds what a load
// replays while keeping rewrites rare.
bool CStoreWriter::WantsSnapshot() const
{
    return m_records.Size() > std::max(kLeastRecordBytes, 2 * m_nSnapshotBytes);
}
