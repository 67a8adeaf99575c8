/*
 * Turns scenario JSON into timed events for the simulator, and a single event back into JSON.
 * LoadScenario reads the file and hands its text to ParseScenario, which walks the keys of the
 * root object and passes orders to ReadOrder and events to ReadEvent; an event of the order kind
 * goes on from there to ReadOrder. The inner readers give a bare reason, and ParseScenario puts
 * the file's name and the place in front of it. The caller's scenario is assigned last, so a
 * failed parse leaves it as it was.
 */
#include "order/Scenario.h"

#include <nlohmann/json.hpp>

#include "disk/SimFiles.h"

#include <climits>
#include <sstream>

namespace
{
using nlohmann::json;

// Ties an event's word to its enum value. ReadEvent searches by word and EventKindName by value,
// so one entry serves both directions; the list of words in ReadEvent's error text is kept by
// hand.
struct CKindName
{
    const char* pszName;
    ESimEventKind eKind;
};
const CKindName kKinds[] = {{"order", ESimEventKind::Order},     {"quote", ESimEventKind::Quote},
                            {"stop", ESimEventKind::Stop},       {"start", ESimEventKind::Start},
                            {"cancel", ESimEventKind::Cancel},   {"reschedule", ESimEventKind::Reschedule},
                            {"restart", ESimEventKind::Restart}, {"quit", ESimEventKind::Quit}};

// A scalar as the text SetOrderField reads; false for arrays, objects and null.
bool ScalarText(const json& value, std::string* pText)
{
    // A text passes through as it stands, so "3000" and 3000 reach SetOrderField alike. A boolean
    // matches no branch and is refused.
    if (value.is_string())
        *pText = value.get<std::string>();
    else if (value.is_number_integer() || value.is_number_unsigned())
        *pText = value.dump();
    else if (value.is_number_float())
    {
        // Fifteen significant digits give back a short decimal as written: 28.55 stays "28.55"
        // without the tail of its nearest double, and 1050.0 becomes "1050".
        std::ostringstream text;
        text.precision(15);
        text << value.get<double>();
        *pText = text.str();
    }
    else
        return false;
    return true;
}

// Takes an integer or a text holding one. The type test comes first because ScalarText would print
// the fraction 40.0 as "40", which would then pass as a whole number.
bool ReadWhole(const json& value, long long nMin, long long nMax, long long* pnOut)
{
    std::string strText;
    return value.is_number_integer() || value.is_number_unsigned() || value.is_string()
               ? ScalarText(value, &strText) && ParseWholeNumber(strText, nMin, nMax, pnOut)
               : false;
}

// Sets the fields one by one, so pOrder can be partly filled when this returns false. Rules
// between fields, such as price against ticks, are left to PrepareOrder.
bool ReadOrder(const json& item, CSimOrder* pOrder, bool bAllowEventKey, std::string* pError)
{
    if (!item.is_object())
    {
        *pError = "an order must be an object";
        return false;
    }
    for (auto it = item.begin(); it != item.end(); ++it)
    {
        // An order inside "events" carries its kind under "event", which is no order field. In the
        // "orders" list the flag is false and the key is refused as unknown.
        if (bAllowEventKey && it.key() == "event")
            continue;
        std::string strText;
        // The name is tested before the value, so a misspelt field holding a list is reported as
        // unknown and not as having the wrong type.
        if (!IsOrderField(it.key()))
        {
            *pError = "unknown order field '" + it.key() + "'";
            return false;
        }
        if (!ScalarText(it.value(), &strText))
        {
            *pError = "order field '" + it.key() + "' must be a number or a text";
            return false;
        }
        if (!SetOrderField(*pOrder, it.key(), strText, pError))
            return false;
    }
    return true;
}

// Reads the kind first, then the time, then the remaining keys, because the kind decides which
// keys are allowed. For a quote it leaves the price text in strWhere, which ParseScenario later
// extends.
bool ReadEvent(const json& item, CSimEvent* pEvent, std::string* pError)
{
    if (!item.is_object())
    {
        *pError = "an event must be an object";
        return false;
    }
    // The contains test must come first: operator[] on a const json object has no defined result
    // for a missing key.
    if (!item.contains("event") || !item["event"].is_string())
    {
        *pError =
            "an event needs \"event\": one of order, quote, stop, start, cancel, reschedule, restart, quit";
        return false;
    }
    const std::string strKind = item["event"].get<std::string>();
    bool bKnown = false;
    for (const CKindName& kind : kKinds)
    {
        if (strKind == kind.pszName)
        {
            pEvent->eKind = kind.eKind;
            bKnown = true;
        }
    }
    if (!bKnown)
    {
        *pError = "unknown event '" + strKind + "'";
        return false;
    }
    long long n = 0;
    // Without "at" the event keeps the default of second 0.
    if (item.contains("at"))
    {
        if (!ReadWhole(item["at"], 0, INT_MAX, &n))
        {
            *pError = "\"at\" must be a whole number of seconds from 0";
            return false;
        }
        pEvent->nAt = n;
    }
    if (pEvent->eKind == ESimEventKind::Order)
    {
        // ReadOrder meets "at" again as an order field and stores the same number, so the event
        // and its order agree on the time.
        pEvent->order.nAt = pEvent->nAt;
        return ReadOrder(item, &pEvent->order, true, pError);
    }
    for (auto it = item.begin(); it != item.end(); ++it)
    {
        const std::string& strKey = it.key();
        const json& value = it.value();
        // These flags gate the keys below: stop and start take a task, cancel and reschedule also
        // a slicing, while restart and quit end in the last branch for anything but "event" and
        // "at".
        const bool bTaskEvent =
            pEvent->eKind == ESimEventKind::Stop || pEvent->eKind == ESimEventKind::Start ||
            pEvent->eKind == ESimEventKind::Cancel || pEvent->eKind == ESimEventKind::Reschedule;
        const bool bSlicingEvent =
            pEvent->eKind == ESimEventKind::Cancel || pEvent->eKind == ESimEventKind::Reschedule;
        if (strKey == "event" || strKey == "at")
            continue;
        if (strKey == "task" && bTaskEvent)
        {
            // Zero stands for every task inside the program, but the file says so by leaving the
            // key out; a written 0 is refused.
            if (!ReadWhole(value, 1, INT_MAX, &n))
            {
                *pError = "\"task\" must be an order number from 1";
                return false;
            }
            pEvent->nTask = static_cast<int>(n);
        }
        else if (strKey == "slicing" && bSlicingEvent)
        {
            // The text test must come first, since ReadWhole also takes digits in a text: "2" is
            // the slicing whose id is "2", while 2 is the second slicing.
            if (value.is_string())
                pEvent->strSlicingID = value.get<std::string>();
            else if (ReadWhole(value, 1, INT_MAX, &n))
                pEvent->nSlicing = static_cast<int>(n);
            else
            {
                *pError = "\"slicing\" must be a slicing number from 1 or a slicing id text";
                return false;
            }
        }
        else if (strKey == "batch" && bSlicingEvent)
        {
            *pError = "\"batch\" names what one send hands over; a cancel or reschedule names a \"slicing\" "
                      "(its number from 1, or its id)";
            return false;
        }
        else if (strKey == "product" && pEvent->eKind == ESimEventKind::Quote)
        {
            if (!value.is_string())
            {
                *pError = "a quote's \"product\" must be a text";
                return false;
            }
            pEvent->strProduct = value.get<std::string>();
        }
        else if (strKey == "price" && pEvent->eKind == ESimEventKind::Quote)
        {
            std::string strText;
            // ParsePrice accepts zero and negative numbers, so the sign is tested here. The text
            // is kept because the double no longer shows how the price was written.
            if (!ScalarText(value, &strText) || !ParsePrice(strText, &pEvent->fPrice) ||
                !(pEvent->fPrice > 0.0))
            {
                *pError = "a quote's \"price\" must be a positive number";
                return false;
            }
            pEvent->strWhere = strText; // the price as written, for the check against the product's ticks
        }
        else if (strKey == "volume" && pEvent->eKind == ESimEventKind::Quote)
        {
            // A written volume starts at 1; leaving the key out keeps 0, which means no limit on
            // fills.
            long long nVolume = 0;
            if (!ReadWhole(value, 1, INT_MAX, &nVolume))
            {
                *pError = "a quote's \"volume\" must be a whole number of lots from 1";
                return false;
            }
            pEvent->nVolume = nVolume;
        }
        else
        {
            *pError = "a " + strKind + " event has no field '" + strKey + "'";
            return false;
        }
    }
    // A missing key shows only after the loop. The product and the price are required, and an
    // empty product text counts as missing; the volume may be absent.
    if (pEvent->eKind == ESimEventKind::Quote && (pEvent->strProduct.empty() || !(pEvent->fPrice > 0.0)))
    {
        *pError = "a quote needs \"product\" and \"price\"";
        return false;
    }
    return true;
}
} // namespace

// The reason carries no file name or item number, and a quote's strWhere holds just its price
// text, because ParseScenario adds the place for its own items.
bool ReadScenarioEvent(const json& item, CSimEvent* pEvent, std::string* pError)
{
    return ReadEvent(item, pEvent, pError);
}

json ScenarioEventFields(const CSimEvent& event)
{
    // OrderFields leaves out the time, so "at" is added below for orders as for other events.
    // "event" is the extra key that ReadOrder skips for them.
    json fields = event.eKind == ESimEventKind::Order ? OrderFields(event.order) : json::object();
    fields["event"] = EventKindName(event.eKind);
    fields["at"] = event.nAt;
    // Zero is left out because ReadEvent refuses it; the missing key reads back as 0.
    if (event.nTask != 0)
        fields["task"] = event.nTask;
    if (event.eKind == ESimEventKind::Quote)
    {
        fields["product"] = event.strProduct;
        fields["price"] = event.fPrice;
        // A volume of 0 means not given and would be refused when read back.
        if (event.nVolume > 0)
            fields["volume"] = event.nVolume;
    }
    // Number and id share one key, and the JSON type tells them apart on reading: 2 returns to
    // nSlicing, "2" to strSlicingID.
    if (event.nSlicing > 0)
        fields["slicing"] = event.nSlicing;
    else if (!event.strSlicingID.empty())
        fields["slicing"] = event.strSlicingID;
    return fields;
}

const char* EventKindName(ESimEventKind eKind)
{
    for (const CKindName& kind : kKinds)
        if (kind.eKind == eKind)
            return kind.pszName;
    return "?";
}

bool ParseScenario(const std::string& strText, const std::string& strName, CScenario* pScenario,
                   std::string* pError)
{
    json root;
    try
    {
        root = json::parse(strText);
    }
    catch (const json::exception& e)
    {
        // nlohmann's text: "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        std::string strWhy = e.what();
        const size_t nEnd = strWhy.find("] ");
        *pError = strName + ": " + (nEnd != std::string::npos ? strWhy.substr(nEnd + 2) : strWhy);
        return false;
    }
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&](const std::string& strWhere, const std::string& strWhy)
    {
        *pError = strName + ": " + strWhere + ": " + strWhy;
        return false;
    };
    if (!root.is_object())
        return fail("the file", "must hold one object with \"orders\" and \"events\"");
    CScenario scenario;
    // The json type keeps its keys sorted, so "events" is walked before "orders" however the file
    // arranges them, and their items are appended in that order.
    for (auto it = root.begin(); it != root.end(); ++it)
    {
        const std::string& strKey = it.key();
        if (strKey == "start")
        {
            if (!it.value().is_string())
                return fail("start", "must be a text \"YYYY-MM-DD HH:MM:SS\"");
            // Only the JSON type is checked here; whether the text is a real date is not tested in
            // this function.
            scenario.strStart = it.value().get<std::string>();
        }
        else if (strKey == "orders")
        {
            if (!it.value().is_array())
                return fail("orders", "must be a list of orders");
            // Counted from 1 for messages such as "FILE: order 2"; "events" has its own count.
            int nIndex = 0;
            for (const json& item : it.value())
            {
                ++nIndex;
                CSimEvent event;
                event.eKind = ESimEventKind::Order;
                std::string strWhy;
                if (!ReadOrder(item, &event.order, false, &strWhy))
                    return fail("order " + std::to_string(nIndex), strWhy);
                // The time was read as an order field, while the timeline is ordered by the
                // event's own nAt, so it is copied up.
                event.nAt = event.order.nAt;
                event.strWhere = strName + ": order " + std::to_string(nIndex);
                scenario.events.push_back(event);
            }
        }
        else if (strKey == "events")
        {
            if (!it.value().is_array())
                return fail("events", "must be a list of events");
            int nIndex = 0;
            for (const json& item : it.value())
            {
                ++nIndex;
                CSimEvent event;
                std::string strWhy;
                if (!ReadEvent(item, &event, &strWhy))
                    return fail("event " + std::to_string(nIndex), strWhy);
                // ReadEvent left the price as written in strWhere, which gives "FILE: event 3:
                // price 28.57".
                if (event.eKind == ESimEventKind::Quote)
                    event.strWhere =
                        strName + ": event " + std::to_string(nIndex) + ": price " + event.strWhere;
                else
                    event.strWhere = strName + ": event " + std::to_string(nIndex);
                scenario.events.push_back(event);
            }
        }
        else if (strKey == "compare")
        {
            CSimSweep sweep;
            std::string strWhy;
            if (!ReadSweep(it.value(), &sweep, &strWhy))
                return fail("compare", strWhy);
            scenario.sweep = sweep;
        }
        else
        {
            // Refusing an unknown key keeps a typing error such as "order" for "orders" from
            // silently dropping the list.
            return fail("the file", "unknown key '" + strKey + "' (expected start, orders, events, compare)");
        }
    }
    *pScenario = std::move(scenario);
    return true;
}

bool LoadScenario(const std::string& strPath, CScenario* pScenario, std::string* pError)
{
    std::string strText;
    // A read error gets the option's name in front; errors from the parse begin with the path
    // instead.
    if (!ReadWholeFile(strPath, "scenario file", &strText, pError))
    {
        *pError = "--scenario: " + *pError;
        return false;
    }
    return ParseScenario(strText, strPath, pScenario, pError);
}
