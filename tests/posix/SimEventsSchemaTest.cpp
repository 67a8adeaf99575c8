// The JSON event stream against its published schema (docs/dasim-events.schema.json), checked by a real
// validator: every event of a run that has each kind of event, and of a run that ends in an error, fits;
// an event in the old form (texts for numbers, other key styles) does not.
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include <set>

using nlohmann::json;

namespace
{
class SimulatorEventSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const json document = json::parse(ReadFile(DA_SIM_EVENT_SCHEMA));
        valijson::SchemaParser parser;
        valijson::adapters::NlohmannJsonAdapter adapter(document);
        parser.populateSchema(adapter, m_schema);
    }

    // The validator's reasons, empty when the event fits.
    std::string Check(const json& event) const
    {
        valijson::Validator validator;
        valijson::ValidationResults results;
        valijson::adapters::NlohmannJsonAdapter target(event);
        if (validator.validate(m_schema, target, &results))
            return std::string();
        std::string strWhy;
        valijson::ValidationResults::Error error;
        while (results.popError(error))
        {
            std::string strPath;
            for (const std::string& strPart : error.context)
                strPath += strPart;
            strWhy += strPath + ": " + error.description + "\n";
        }
        return strWhy.empty() ? "refused" : strWhy;
    }

    valijson::Schema m_schema;
};
} // namespace

TEST_F(SimulatorEventSchema, EveryEventOfARichRunFits)
{
    // Two orders (one priced in ticks), quotes, stop and start, a cancel and a reschedule of a slicing, a
    // restart, a warning, fills at a quote with a volume, an IOC slice the quote does not reach, and the
    // end.
    const std::string strScenario = WriteFile("rich.json", R"({
        "orders": [{"product": "2330.TW", "volume": 10300, "slice": 3000, "interval": 30, "price": 1050},
                   {"product": "2317.TW", "side": "sell", "volume": 4000, "slice": 1000, "interval": 20,
                    "ticks": 2, "at": 5}],
        "events": [{"at": 5, "event": "quote", "product": "2317.TW", "price": 150.5},
                   {"at": 35, "event": "stop", "task": 1},
                   {"at": 40, "event": "start", "task": 2},
                   {"at": 45, "event": "start", "task": 1},
                   {"at": 50, "event": "reschedule", "task": 2, "slicing": 1},
                   {"at": 55, "event": "restart"},
                   {"at": 60, "event": "cancel", "task": 1},
                   {"at": 65, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 2},
                   {"at": 70, "event": "order", "product": "2330.TW", "volume": 1000, "slice": 1000,
                    "interval": 10, "price": 1040, "cond": "IOC"},
                   {"at": 200, "event": "quit"}]})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    std::set<std::string> kinds;
    for (const json& event : run.events)
    {
        kinds.insert(event.value("event", ""));
        EXPECT_EQ("", Check(event)) << event.dump();
    }
    for (const char* pszKind :
         {"run",     "note",   "warning",  "order", "task",  "row",        "quote",   "slicing",
          "status",  "send",   "progress", "stop",  "start", "reschedule", "restart", "rule",
          "restore", "cancel", "quit",     "end",   "fill",  "unfilled"})
        EXPECT_EQ(1u, kinds.count(pszKind)) << pszKind;
    std::remove(strScenario.c_str());
}

TEST_F(SimulatorEventSchema, AnErrorEndsTheStreamAsAnEventThatFits)
{
    const CSimRun run = RunSim({"--price", "150.53"});
    EXPECT_EQ(2, run.process.nExit);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ("error", run.events.back()["event"]);
    for (const json& event : run.events)
        EXPECT_EQ("", Check(event)) << event.dump();
}

TEST_F(SimulatorEventSchema, RefusesEventsInTheOldForm)
{
    const json good =
        json::parse(R"({"version": 5, "event": "progress", "t": 30, "clock": "2024-03-05 09:00:30",
        "task": 1, "lotsSent": 6, "lotsTotal": 10, "batches": 2, "pending": 2, "nextDue": 60})");
    ASSERT_EQ("", Check(good));
    const struct
    {
        const char* pszKey;
        json value;
    } kBroken[] = {{"lotsSent", "6"}, {"version", 0}, {"lots-sent", 6}, {"t", 30.5}, {"event", "batch"}};
    for (const auto& broken : kBroken)
    {
        json event = good;
        event[broken.pszKey] = broken.value;
        EXPECT_NE("", Check(event)) << event.dump();
    }
    json noVersion = good;
    noVersion.erase("version");
    EXPECT_NE("", Check(noVersion));

    // A plan's slice carries the number it will be sent with; the form without it is refused.
    const json slicing =
        json::parse(R"({"version": 5, "event": "slicing", "t": 0, "clock": "2024-03-05 09:00:00", "task": 1,
        "slicing": 1, "slicingId": "a", "price": 1050.0, "slices": 1, "lots": 3, "lot": 1000,
        "plan": [{"number": 1, "lots": 3, "price": 1050.0, "due": 0}]})");
    ASSERT_EQ("", Check(slicing));
    json unnumbered = slicing;
    unnumbered["plan"][0].erase("number");
    EXPECT_NE("", Check(unnumbered));

    // A slicing that failed says why.
    const json failed =
        json::parse(R"({"version": 5, "event": "slicing", "t": 0, "clock": "2024-03-05 09:00:00",
        "task": 1, "slicing": 1, "slices": 0, "why": "quote symbol unknown to the symbol directory"})");
    EXPECT_EQ("", Check(failed));
    json unexplained = failed;
    unexplained["why"] = 1;
    EXPECT_NE("", Check(unexplained));
}

// The order event carries the second leg's side only for an order of two products.
TEST_F(SimulatorEventSchema, AnOrderOfOneProductCarriesNoSecondSide)
{
    const struct
    {
        std::vector<std::string> args;
        bool bSide2;
    } kCases[] = {{{"--price", "1050"}, false},
                  {{"--product", "2884.TW", "--side", "sell", "--volume", "2000", "--slice", "1000", "--kind",
                    "6", "--product2", "2330.TW", "--quote", "1050", "--until", "5"},
                   true}};
    for (const auto& c : kCases)
    {
        const CSimRun run = RunSim(c.args);
        ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
        ASSERT_EQ(1u, run.Of("order").size());
        const json order = run.Of("order").front();
        EXPECT_EQ(c.bSide2, order.contains("side2")) << order.dump();
        EXPECT_EQ("", Check(order)) << order.dump();
    }
}

TEST_F(SimulatorEventSchema, TheEventsOfAResumeAndOfTheExchangeFit)
{
    // A run ended at once after its second batch was written ahead, then resumed: the resume reconciles
    // that batch and every send names its slices' numbers and ids.
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-write:2");
        ASSERT_TRUE(RunProcess(DA_SIM_EXECUTABLE, {"--store", strStore, "--start", kStart}).bKilled);
    }
    const CSimRun run = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    ASSERT_EQ(1u, run.Of("reconcile").size());
    for (const json& event : run.events)
        EXPECT_EQ("", Check(event)) << event.dump();
    RemoveStore(strStore);

    // The exchange's rejection of a duplicate, and a send whose slice lacks its id, which does not fit.
    const json reject =
        json::parse(R"({"version": 5, "event": "reject", "t": 30, "clock": "2024-03-05 09:00:30",
        "task": 1, "number": 2, "id": "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58:2", "reason": "duplicate"})");
    EXPECT_EQ("", Check(reject));
    json send = run.Of("send").at(0);
    send["slices"][0].erase("id");
    EXPECT_NE("", Check(send));
}

// The end of a run's cost of each task and a comparison's table (a sell whose slices rest, so its span
// runs to the end, and a buy; one setting that gives nothing to fill).
TEST_F(SimulatorEventSchema, TheCostsAndAComparisonFit)
{
    const std::string strScenario = WriteFile("compare.json", R"({
        "orders": [{"product": "2330.TW", "volume": 4000, "slice": 2000, "interval": 20, "price": 1050},
                   {"product": "2317.TW", "side": "sell", "volume": 2000, "slice": 1000, "interval": 10,
                    "price": 151}],
        "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 3},
                   {"at": 0, "event": "quote", "product": "2317.TW", "price": 150.5},
                   {"at": 30, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 5}],
        "compare": {"slice": [1000, 4000], "interval": [5]}})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(2u, run.Of("cost").size());
    ASSERT_EQ(1u, run.Of("compare").size());
    EXPECT_EQ(3u, run.Of("compare").front()["settings"].size());
    for (const json& event : run.events)
        EXPECT_EQ("", Check(event)) << event.dump();
    json cost = run.Of("cost").front();
    cost["lotsResting"] = -1;
    EXPECT_NE("", Check(cost));
    std::remove(strScenario.c_str());
}
