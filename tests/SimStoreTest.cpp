// The host's store as the simulator keeps it, piece by piece: its copy of a task's progress that follows
// the batches (and knows when it cannot), a file appended to by two writers, and the snapshot with its batch
// records read back into the strings a resume hands to the rule, and the store object a run keeps them
// through (open, hand on, a resume reconciled or refused), driven without a run or the plug-in.
#include "store/SimStore.h"
#include "disk/DurableFile.h"
#include "exchange/SimExchange.h"
#include "order/SimCalendar.h"
#include "output/SimOutput.h"
#include "store/StoreFile.h"
#include "store/StoredProgress.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using nlohmann::json;

namespace
{
// The part of a task string ahead of its progress in _#F03. Batch below spells out the id of _#F02
// again in its slice ids, so a change to one needs the same change to the other.
const char kBase[] = "_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";

// A string with the sent count and the pending slices' lots, all at 1050.
std::string Param(int nSent, const std::vector<int>& pending, const char* pszStamp = "2024/03/05_09:00:00")
{
    // Every field ends with a comma, the last one too: Param(2, {3, 1}) ends in
    // _#F03=2,2024/03/05_09:00:00,3,1050.0000,1,1050.0000, and a list without pending slices stops
    // after the stamp.
    std::string strParam = std::string(kBase) + "_#F03=" + std::to_string(nSent) + "," + pszStamp + ",";
    // The price needs its four decimals, because some tests compare this text with a composed
    // string character by character.
    for (int nLots : pending)
        strParam += std::to_string(nLots) + ",1050.0000,";
    return strParam;
}

// One starting list, one batch taken from it and the result. The cases below fill it by position,
// so the order of the fields matters.
struct ProgressCase
{
    // Becomes part of the test's name in GoogleTest, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* pszName;
    std::vector<int> pending;
    std::vector<int> sent;  // the lots of the slices of one batch, in its order
    std::vector<int> after; // the pending lots after it; ignored when the copy cannot follow
    bool bFollows;
};

class StoredProgressFollows : public ::testing::TestWithParam<ProgressCase>
{
};
} // namespace

// The cases turn on whether the list left over is certain. Taking 1 from {1, 2, 1} may leave {2,
// 1} or {1, 2}, so the copy must give up; once the 2 has gone, {1, 1} leaves {1} whichever slice
// goes. In MoreSlicesThanPending the first 3 is taken and the second finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Batches, StoredProgressFollows,
    ::testing::Values(ProgressCase{"FromTheFront", {3, 3, 3, 1}, {3}, {3, 3, 1}, true},
                      ProgressCase{"TheLastSliceOfItsLots", {3, 3, 3, 1}, {1}, {3, 3, 3}, true},
                      ProgressCase{"AWholeBatch", {3, 3, 3, 1}, {3, 3, 3, 1}, {}, true},
                      // The run between two equal runs goes: they become one, and then one of them may go.
                      ProgressCase{"JoinsTheRunsAround", {1, 2, 1}, {2, 1}, {1}, true},
                      // Which slice of 1 lot went is not in the batch, and the lists after differ.
                      ProgressCase{"EqualSlicesInTwoRuns", {1, 2, 1}, {1}, {}, false},
                      ProgressCase{"ASliceThatIsNotPending", {3, 3}, {2}, {}, false},
                      ProgressCase{"MoreSlicesThanPending", {3}, {3, 3}, {}, false}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.pszName); });

// Takes the batch slice by slice from a loaded copy, then compares the copy with a second one
// loaded from the string expected afterwards.
TEST_P(StoredProgressFollows, ABatchOrKnowsItCannot)
{
    const ProgressCase& c = GetParam();
    CStoredProgress progress;
    ASSERT_TRUE(progress.Load(Param(2, c.pending)));
    bool bFollows = true;
    // The && stops calling TakeSent after the first refusal, so one slice that cannot be followed
    // decides the whole batch.
    for (int nLots : c.sent)
        bFollows = bFollows && progress.TakeSent(nLots, 1050.0);
    EXPECT_EQ(c.bFollows, bFollows);
    if (!c.bFollows)
    {
        // Unusable until loaded again: the host takes the task's string then.
        EXPECT_FALSE(progress.IsLoaded());
        // In ASliceThatIsNotPending two slices of 3 lots were pending at the start, so this
        // refusal comes from the state of the copy, not from the lots asked for.
        EXPECT_FALSE(progress.TakeSent(3, 1050.0));
        return;
    }
    // The test sets the new count itself, from the 2 loaded above: AWholeBatch ends at 2 + 4 = 6
    // with nothing pending.
    progress.SetSentCount(2 + static_cast<int>(c.sent.size()));
    CStoredProgress expected;
    ASSERT_TRUE(expected.Load(Param(2 + static_cast<int>(c.sent.size()), c.after)));
    EXPECT_TRUE(progress.SameProgress(expected));
}

TEST(StoredProgress, ComposesTheStringTheTaskGives)
{
    // The stamp is the creation time and an interval for each slice sent, as the task writes it.
    CStoredProgress progress;
    // Two slices sent at an interval of 30 seconds put the stamp 60 seconds after the creation
    // time of 09:00:00 in _#F01.
    ASSERT_TRUE(progress.Load(Param(2, {3, 3, 1}, "2024/03/05_09:01:00")));
    ASSERT_TRUE(progress.TakeSent(3, 1050.0));
    progress.SetSentCount(3);
    // The stamp is worked out from the new count: 3 slices of 30 seconds are 90 seconds, hence
    // 09:01:30.
    EXPECT_EQ(Param(3, {3, 1}, "2024/03/05_09:01:30"), progress.Compose(30));
    EXPECT_EQ("12,101.5000,", CStoredProgress::ItemOf(12, 101.5));
    EXPECT_EQ("1,0.0001,", CStoredProgress::ItemOf(1, 0.0001));
}

// Each string breaks off at a different place: before _#F03, after the sent count, and before the
// comma that must close the last item.
TEST(StoredProgress, AStringWithoutProgressIsNoCopy)
{
    CStoredProgress progress;
    EXPECT_FALSE(progress.Load(kBase));
    EXPECT_FALSE(progress.Load(std::string(kBase) + "_#F03=2,"));                  // no stamp
    EXPECT_FALSE(progress.Load(std::string(kBase) + "_#F03=2,stamp,3,1050.0000")); // an item cut short
    // The last string did name 3 lots at 1050, so a refusal here shows that a failed Load leaves
    // nothing to take.
    EXPECT_FALSE(progress.TakeSent(3, 1050.0));
}

TEST(AppendFile, EachLineLandsAtTheEndWhateverElseWroteThere)
{
    // A file begun empty by one writer and appended to by another meanwhile (a run stalled while another
    // went on): the first one's later line comes after the other's, over none of them.
    const std::string strPath = WriteFile("lines", "a line of before\n");
    {
        CAppendFile first, second;
        CDurableCounts counts;
        std::string strError;
        ASSERT_TRUE(first.Open(strPath, false, true, "lines", &strError)) << strError;
        ASSERT_TRUE(first.Append("first 1\n", nullptr, &counts, &strError)) << strError;
        ASSERT_TRUE(second.Open(strPath, false, false, "lines", &strError)) << strError;
        ASSERT_TRUE(second.Append("second 1\n", nullptr, &counts, &strError)) << strError;
        ASSERT_TRUE(second.Append("second 2\n", nullptr, &counts, &strError)) << strError;
        ASSERT_TRUE(first.Append("first 2\n", nullptr, &counts, &strError)) << strError;
        EXPECT_EQ("first 1\nsecond 1\nsecond 2\nfirst 2\n", ReadFile(strPath));
        // Cut short, it is written on at its new end.
        ASSERT_TRUE(first.Cut(8, &counts, &strError)) << strError;
        ASSERT_TRUE(second.Append("second 3\n", nullptr, &counts, &strError)) << strError;
        EXPECT_EQ("first 1\nsecond 3\n", ReadFile(strPath));
    }
    std::remove(strPath.c_str());
}

namespace
{
// A store of one task as the writer writes it: its snapshot, then a batch record for each of batches.
class StoreFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strPath = TempPath("store.json");
        RemoveStore(m_strPath);
        std::remove((m_strPath + ".batches").c_str());
    }
    void TearDown() override { RemoveStore(m_strPath); }

    // The order of 10000 in slices of 3000 makes 3, 3, 3 and 1 lots of 1000. Nothing here ties
    // strParam to that, so the caller must pass a matching list, or a wrong one on purpose. It
    // also sets m_tStart, which is 0 until then and from which Write dates its batches.
    CStore OneTask(const std::string& strParam)
    {
        CStore store;
        ParseLocalTime("2024-03-05 09:00:00", &m_tStart);
        store.tWritten = m_tStart;
        store.tOrigin = m_tStart;
        CStoredTask task;
        task.nNumber = 1;
        task.order.nVolume = 10000;
        task.order.nSlice = 3000;
        task.order.nInterval = 30;
        task.strParam = strParam;
        store.tasks.push_back(task);
        return store;
    }
    // nSentCount is the count after the batch and nBatch starts at 1, so batch 1 lies at market
    // second 0 and batch 2 at 30.
    static CStoredBatch Batch(int nSentCount, int nBatch, const std::vector<int>& lots)
    {
        CStoredBatch batch;
        batch.nTask = 1;
        batch.nSentCount = nSentCount;
        batch.nBatch = nBatch;
        batch.nSend = nBatch;
        batch.nT = 30 * (nBatch - 1);
        for (size_t i = 0; i < lots.size(); ++i)
        {
            CStoredSlice slice;
            // Counts back from the sent count to the batch's first slice: a count of 3 with two
            // slices gives 3 - 2 + 0 + 1 = 2, then 3. The casts keep the subtraction signed.
            slice.nNumber = nSentCount - static_cast<long long>(lots.size()) + static_cast<long long>(i) + 1;
            slice.strID = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58:" + std::to_string(slice.nNumber);
            slice.strProduct = "2330.TW";
            slice.nLots = lots[i];
            slice.nUnits = lots[i] * 1000;
            slice.fPrice = 1050.0;
            batch.slices.push_back(slice);
        }
        return batch;
    }
    // The snapshot goes first, since the batch records build on it. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    void Write(CStore store, const std::vector<CStoredBatch>& batches)
    {
        CStoreWriter writer;
        std::string strError;
        // Opened with 0, the writer gives its first snapshot generation 1, the number the records
        // written by hand in the tests refer to.
        ASSERT_TRUE(writer.Open(m_strPath, false, 0, &strError)) << strError;
        ASSERT_TRUE(writer.WriteSnapshot(store, nullptr, &strError)) << strError;
        for (const CStoredBatch& batch : batches)
            ASSERT_TRUE(writer.AppendBatch(batch, m_tStart + batch.nT, nullptr, &strError)) << strError;
    }
    // Adds raw text past the writer, so a test can leave a fragment or name any generation. The
    // temporary stream closes at the end of the statement, and the text is in the file before the
    // next load.
    void AppendToRecords(const std::string& strText)
    {
        std::ofstream(m_strPath + ".batches", std::ios::binary | std::ios::app) << strText;
    }
    // Loads the store afresh on each call and fails the test if that succeeds, so callers need
    // only look at the text.
    std::string LoadError()
    {
        CStore store;
        std::string strError;
        EXPECT_FALSE(LoadStore(m_strPath, &store, &strError));
        return strError;
    }

    std::string m_strPath;
    FwTime64 m_tStart = 0;
};
} // namespace

TEST_F(StoreFiles, TheBatchRecordsGiveTheStringAfterEachBatchAndTheLastIsInFlight)
{
    Write(OneTask(Param(0, {3, 3, 3, 1})), {Batch(1, 1, {3}), Batch(2, 2, {3})});
    CStore store;
    std::string strError;
    ASSERT_TRUE(LoadStore(m_strPath, &store, &strError)) << strError;
    ASSERT_EQ(1u, store.tasks.size());
    // Two batches of 3 taken from {3, 3, 3, 1} leave {3, 1}, and two intervals of 30 seconds move
    // the stamp to 09:01:00.
    EXPECT_EQ(Param(2, {3, 1}, "2024/03/05_09:01:00"), store.tasks[0].strParam);
    EXPECT_EQ(2, store.tasks[0].nBatches);
    EXPECT_EQ(2, store.nSends);
    EXPECT_EQ(2u, store.nRecords);
    EXPECT_FALSE(store.bCutRecord);
    ASSERT_TRUE(store.inFlight.has_value());
    EXPECT_EQ(2, store.inFlight->nBatch);
    ASSERT_EQ(1u, store.inFlight->slices.size());
    EXPECT_EQ("5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58:2", store.inFlight->slices[0].strID);
    // The time comes from the last record, not from the snapshot, which was written at m_tStart.
    EXPECT_EQ(m_tStart + 30, store.tWritten.value_or(0));
    EXPECT_EQ(30, store.nMarket);
}

TEST_F(StoreFiles, ARecordCutByACrashIsABatchThatNeverLeft)
{
    Write(OneTask(Param(0, {3, 3, 3, 1})), {Batch(1, 1, {3})});
    // No newline closes this text, which marks it as cut; the whole record before it still counts.
    AppendToRecords("{\"generation\":1,\"task\":1,\"sentCo");
    CStore store;
    std::string strError;
    ASSERT_TRUE(LoadStore(m_strPath, &store, &strError)) << strError;
    EXPECT_TRUE(store.bCutRecord);
    EXPECT_EQ(1u, store.nRecords);
    EXPECT_EQ(Param(1, {3, 3, 1}, "2024/03/05_09:00:30"), store.tasks[0].strParam);
}

TEST_F(StoreFiles, RecordsOfAnOlderSnapshotAreNotRead)
{
    // A snapshot written again and the records not yet cut when the process ended.
    CStore store = OneTask(Param(1, {3, 3, 1}));
    Write(store, {});
    CStoreWriter writer;
    std::string strError;
    // Opened with 1, so the next snapshot becomes generation 2 and a record of generation 1 is out
    // of date.
    ASSERT_TRUE(writer.Open(m_strPath, false, 1, &strError));
    ASSERT_TRUE(writer.WriteSnapshot(store, nullptr, &strError));
    // This record has no slices, and its count of 9 does not follow 1. It would not fit the store
    // if applied, so the load succeeds only if the generation is looked at first.
    AppendToRecords("{\"generation\":1,\"task\":1,\"sentCount\":9}\n");
    CStore loaded;
    ASSERT_TRUE(LoadStore(m_strPath, &loaded, &strError)) << strError;
    EXPECT_EQ(2, loaded.nGeneration);
    EXPECT_EQ(0u, loaded.nRecords);
    EXPECT_EQ(store.tasks[0].strParam, loaded.tasks[0].strParam);
}

TEST_F(StoreFiles, RefusesRecordsThatDisagreeWithTheStore)
{
    // In the second case one slice sent after a count of 0 must give 1, but the record says 3.
    const struct
    {
        const char* pszName;
        std::vector<CStoredBatch> batches;
        const char* pszWhy;
    } kCases[] = {
        {"a slice not pending", {Batch(1, 1, {2})}, "is not one of the pending slices of task #1"},
        {"a sent count that does not follow", {Batch(3, 1, {3})}, "gives task #1 the sent count 3 after 1"},
    };
    for (const auto& c : kCases)
    {
        // Writes to the same path for each case, and the new snapshot starts the records over, so
        // the faulty record is number 1 each time.
        Write(OneTask(Param(0, {3, 3, 3, 1})), c.batches);
        const std::string strError = LoadError();
        EXPECT_NE(std::string::npos, strError.find(c.pszWhy)) << c.pszName << ": " << strError;
        EXPECT_NE(std::string::npos, strError.find(m_strPath + ".batches: record 1")) << strError;
    }
    // Of a newer generation than the snapshot: the snapshot that goes with it is missing.
    Write(OneTask(Param(0, {3, 3, 3, 1})), {});
    // Complete and closed by a newline, so it is not taken for a cut record and its generation is
    // judged.
    AppendToRecords("{\"generation\":5,\"task\":1}\n");
    EXPECT_NE(std::string::npos, LoadError().find("is of generation 5, newer than the store's 1"));
}

TEST_F(StoreFiles, RefusesAStoreThatIsCutShortOfAnotherFormatOrSentMoreThanItsOrder)
{
    Write(OneTask(Param(0, {3, 3, 3, 1})), {});
    const std::string strText = ReadFile(m_strPath);
    std::ofstream(m_strPath, std::ios::binary | std::ios::trunc) << strText.substr(0, strText.size() / 2);
    EXPECT_NE(std::string::npos, LoadError().find(m_strPath + ": not JSON from line ")) << LoadError();
    EXPECT_NE(std::string::npos, LoadError().find("or a store cut short or damaged")) << LoadError();

    std::ofstream(m_strPath, std::ios::binary | std::ios::trunc) << R"({"dasim-store": 9, "tasks": []})";
    EXPECT_NE(std::string::npos, LoadError().find("a store of format 9, which this dasim does not know"));

    // The order makes 4 slices; a sent count of 5 is no count of it.
    Write(OneTask(Param(5, {})), {});
    EXPECT_NE(std::string::npos,
              LoadError().find("task #1 has sent 5 slices, more than the 4 its order makes"));
}

TEST_F(StoreFiles, TheRecordsAreWrittenAnewAsASnapshotOnceTheyOutgrowIt)
{
    CStoreWriter writer;
    std::string strError;
    ASSERT_TRUE(writer.Open(m_strPath, false, 0, &strError));
    CStore store = OneTask(Param(0, {3, 3, 3, 1}));
    ASSERT_TRUE(writer.WriteSnapshot(store, nullptr, &strError));
    int nRecords = 0;
    // The bound ends the loop should the writer never ask for a snapshot; the upper limit below
    // then fails.
    while (!writer.WantsSnapshot() && nRecords < 100000)
    {
        // The same batch is appended again and again. That would not load as a store, but only the
        // size of the records matters here.
        ASSERT_TRUE(writer.AppendBatch(Batch(1, 1, {3}), m_tStart, nullptr, &strError));
        ++nRecords;
    }
    // Not before the records reach their least size, and then at once.
    EXPECT_GT(nRecords, 16 * 1024 / 400);
    // Integer division makes the limits 40 and 81, so 41 to 80 records pass. This rests on a
    // record taking roughly 200 to 400 bytes, and a change to the record's fields may move it out
    // of that range.
    EXPECT_LT(nRecords, 16 * 1024 / 200);
    ASSERT_TRUE(writer.WriteSnapshot(store, nullptr, &strError));
    EXPECT_FALSE(writer.WantsSnapshot());
    // The new snapshot holds the state by itself, so the records start again from an empty file.
    EXPECT_EQ(0, static_cast<long long>(ReadFile(m_strPath + ".batches").size()));
}

namespace
{
// The store object of a run over the store the fixture writes, with the exchange's journal beside it, and
// its events as the JSON stream gives them.
class RunStore : public StoreFiles
{
protected:
    void SetUp() override
    {
        StoreFiles::SetUp();
        std::remove(JournalPathOf(m_strPath).c_str());
        m_pEvents = std::tmpfile();
        ASSERT_NE(nullptr, m_pEvents);
        ASSERT_NE(nullptr, m_pErr);
        m_output.AddWriter(MakeJsonWriter(m_pEvents), true);
    }
    void TearDown() override
    {
        std::remove(JournalPathOf(m_strPath).c_str());
        std::fclose(m_pEvents);
        std::fclose(m_pErr);
        StoreFiles::TearDown();
    }
    // A journal beside the store that holds these slice ids, accepted.
    void Journal(const std::vector<std::string>& ids)
    {
        CSimExchange exchange;
        std::string strError;
        ASSERT_TRUE(exchange.OpenJournal(JournalPathOf(m_strPath), true, false, &strError)) << strError;
        for (const std::string& strID : ids)
        {
            CExchangeSlice slice;
            slice.strID = strID;
            slice.nTask = 1;
            slice.nNumber = std::stoll(strID.substr(strID.rfind(':') + 1));
            slice.strSide = "buy";
            slice.strProduct = "2330.TW";
            slice.nLots = 3;
            slice.fPrice = 1050.0;
            bool bAccepted = false;
            ASSERT_TRUE(exchange.Receive(slice, 0, "2024-03-05 09:00:00", &bAccepted, &strError)) << strError;
        }
        ASSERT_TRUE(exchange.Commit(&strError)) << strError;
    }
    CStoreOpening Resume()
    {
        std::string strError;
        EXPECT_TRUE(LoadStore(m_strPath, &m_resumed, &strError)) << strError;
        CStoreOpening opening;
        opening.strStoreFile = m_strPath;
        opening.strResumeFile = m_strPath;
        opening.pResumed = &m_resumed;
        opening.bSync = false;
        return opening;
    }
    std::vector<json> Events(const char* pszEvent)
    {
        m_output.Flush();
        std::vector<json> events;
        std::rewind(m_pEvents);
        char szLine[4096];
        while (std::fgets(szLine, sizeof szLine, m_pEvents) != nullptr)
        {
            const json line = json::parse(szLine, nullptr, false);
            if (line.is_object() && line.value("event", "") == pszEvent)
                events.push_back(line);
        }
        return events;
    }
    std::vector<std::string> JournalIDs()
    {
        std::vector<std::string> ids;
        for (const json& line : ReadJsonLines(JournalPathOf(m_strPath)))
            ids.push_back(line["id"].get<std::string>() + (line["accepted"] == true ? "" : " rejected"));
        return ids;
    }

    static constexpr const char* kID = "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58:";
    std::FILE* m_pEvents = nullptr;
    std::FILE* m_pErr = std::tmpfile(); // the warnings' lines
    CSimOutput m_output{m_pErr};
    CStore m_resumed;
};
} // namespace

TEST_F(RunStore, ABatchInFlightIsHandedOnOnceOnResume)
{
    // A run of its own: the store begun, a batch written ahead and handed on, then one written ahead and
    // half handed on when the run ends (a crash after its first slice).
    {
        CSimStore store(m_output);
        CStoreOpening opening;
        opening.strStoreFile = m_strPath;
        opening.bSync = false;
        ASSERT_TRUE(store.Open(opening)) << store.GetError();
        std::string strError;
        CStore snapshot = OneTask(Param(0, {3, 3, 3, 1}));
        ASSERT_TRUE(store.Writer().WriteSnapshot(snapshot, nullptr, &strError)) << strError;
        const CStoredBatch first = Batch(1, 1, {3}), second = Batch(3, 2, {3, 3});
        ASSERT_TRUE(store.Writer().AppendBatch(first, m_tStart, nullptr, &strError)) << strError;
        ASSERT_TRUE(store.HandOn(1, first, m_tStart, 0)) << store.GetError();
        ASSERT_TRUE(store.Writer().AppendBatch(second, m_tStart + 30, nullptr, &strError)) << strError;
        CStoredBatch firstSlice = second;
        firstSlice.slices.resize(1);
        ASSERT_TRUE(store.HandOn(1, firstSlice, m_tStart + 30, 30)) << store.GetError();
        EXPECT_FALSE(store.NewJournal());
    }
    EXPECT_EQ((std::vector<std::string>{kID + std::string("1"), kID + std::string("2")}), JournalIDs());

    // The resume: the batch in flight is reconciled, its second slice handed on now and its first not again.
    const CStoreOpening opening = Resume();
    ASSERT_TRUE(m_resumed.inFlight.has_value());
    CSimStore store(m_output);
    ASSERT_TRUE(store.Open(opening)) << store.GetError();
    ASSERT_TRUE(store.Reconcile(*m_resumed.inFlight, m_tStart + 60, 60)) << store.GetError();
    EXPECT_EQ(
        (std::vector<std::string>{kID + std::string("1"), kID + std::string("2"), kID + std::string("3")}),
        JournalIDs());
    const std::vector<json> reconciled = Events("reconcile");
    ASSERT_EQ(1u, reconciled.size());
    EXPECT_EQ(json::array({kID + std::string("3")}), reconciled[0]["handedOn"]);
    EXPECT_EQ(json::array({kID + std::string("2")}), reconciled[0]["accepted"]);

    // A slice handed on again after all is the exchange's duplicate, rejected and shown, never accepted
    // twice.
    CStoredBatch again = *m_resumed.inFlight;
    ASSERT_TRUE(store.HandOn(1, again, m_tStart + 60, 60)) << store.GetError();
    EXPECT_EQ(2u, Events("reject").size());
    EXPECT_EQ(3, store.Exchange().Accepted());
}

namespace
{
struct JournalCase
{
    const char* pszName;
    std::vector<std::string> numbers; // the slices of task 1 the journal holds (or "other:1")
    const char* pszRefusal;           // empty: the resume goes on
};

class RunStoreJournal : public RunStore, public ::testing::WithParamInterface<JournalCase>
{
};
} // namespace

// The store has sent three slices of task 1, the second and third in flight; the journal beside it says what
// the exchange took. A journal that disagrees is refused before anything is written.
TEST_P(RunStoreJournal, AResumeGoesOnOnlyWithAJournalThatAgreesWithItsStore)
{
    Write(OneTask(Param(0, {3, 3, 3, 1})), {Batch(1, 1, {3}), Batch(3, 2, {3, 3})});
    std::vector<std::string> ids;
    for (const std::string& strNumber : GetParam().numbers)
        ids.push_back(strNumber.find(':') == std::string::npos ? kID + strNumber : strNumber);
    Journal(ids);
    const std::vector<std::string> before = JournalIDs();

    const CStoreOpening opening = Resume();
    CSimStore store(m_output);
    const bool bOpened = store.Open(opening);
    if (*GetParam().pszRefusal == '\0')
    {
        EXPECT_TRUE(bOpened) << store.GetError();
        return;
    }
    ASSERT_FALSE(bOpened);
    EXPECT_TRUE(store.IsRefusal());
    EXPECT_NE(std::string::npos, store.GetError().find("disagrees with its store")) << store.GetError();
    EXPECT_NE(std::string::npos, store.GetError().find(GetParam().pszRefusal)) << store.GetError();
    EXPECT_EQ(before, JournalIDs());
}

INSTANTIATE_TEST_SUITE_P(
    Journals, RunStoreJournal,
    ::testing::Values(
        JournalCase{"Agrees", {"1"}, ""}, JournalCase{"HoldsPartOfTheBatchInFlight", {"1", "2"}, ""},
        JournalCase{"HoldsTheWholeBatchInFlight", {"1", "2", "3"}, ""},
        JournalCase{"HoldsASliceNeverHandedOut", {"1", "2", "3", "4"}, "which the store never handed out"},
        JournalCase{"LacksAnAcknowledgedSlice", {"2"}, "it lacks slice 1 of task #1"},
        JournalCase{"SkipsASliceOfTheBatchInFlight", {"1", "3"}, "skip slice 2"},
        JournalCase{"HoldsAnotherTask",
                    {"1", "0c1d2e3f-aaaa-bbbb-cccc-000000000000:1"},
                    "a task the store does not hold"}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return std::string(info.param.pszName); });

TEST_F(StoreFiles, AQuoteToComeKeepsItsVolumeAndItsNumberInTheDay)
{
    CStore store = OneTask(Param(0, {3, 3, 3, 1}));
    CSimEvent quote;
    quote.eKind = ESimEventKind::Quote;
    quote.nAt = 45;
    quote.strProduct = "2330.TW";
    quote.fPrice = 1045.0;
    quote.nVolume = 7;
    quote.nQuote = 12;
    store.events.push_back(quote);
    CSimEvent stop;
    stop.eKind = ESimEventKind::Stop;
    stop.nAt = 50;
    stop.nTask = 1;
    store.events.push_back(stop);
    Write(store, {});
    CStore read;
    std::string strError;
    ASSERT_TRUE(LoadStore(m_strPath, &read, &strError)) << strError;
    ASSERT_EQ(2u, read.events.size());
    EXPECT_EQ(ESimEventKind::Quote, read.events[0].eKind);
    EXPECT_EQ(45, read.events[0].nAt);
    EXPECT_EQ(1045.0, read.events[0].fPrice);
    EXPECT_EQ(7, read.events[0].nVolume);
    EXPECT_EQ(12, read.events[0].nQuote);
    EXPECT_EQ(0, read.events[1].nQuote);
    EXPECT_EQ(0, read.events[1].nVolume);
}

TEST_F(StoreFiles, ABatchInFlightKeepsWhatTheExchangeFillsItsSlicesBy)
{
    // A slice priced by the market with IOC, handed on again after a resume, reaches the exchange as it
    // was sent; a record written before the store kept these says a limit of the rest of the day.
    CStoredBatch batch = Batch(2, 1, {1, 1});
    batch.slices[1].bMarket = true;
    batch.slices[1].eCond = 'I';
    Write(OneTask(Param(0, {1, 1, 1})), {batch});
    CStore store;
    std::string strError;
    ASSERT_TRUE(LoadStore(m_strPath, &store, &strError)) << strError;
    ASSERT_TRUE(store.inFlight.has_value());
    ASSERT_EQ(2u, store.inFlight->slices.size());
    EXPECT_FALSE(store.inFlight->slices[0].bMarket);
    EXPECT_EQ('R', store.inFlight->slices[0].eCond);
    EXPECT_TRUE(store.inFlight->slices[1].bMarket);
    EXPECT_EQ('I', store.inFlight->slices[1].eCond);

    std::vector<json> records = ReadJsonLines(m_strPath + ".batches");
    ASSERT_EQ(1u, records.size());
    for (json& slice : records[0]["slices"])
    {
        slice.erase("market");
        slice.erase("cond");
    }
    std::ofstream(m_strPath + ".batches", std::ios::binary | std::ios::trunc) << records[0].dump() << "\n";
    ASSERT_TRUE(LoadStore(m_strPath, &store, &strError)) << strError;
    ASSERT_TRUE(store.inFlight.has_value());
    EXPECT_FALSE(store.inFlight->slices[1].bMarket);
    EXPECT_EQ('R', store.inFlight->slices[1].eCond);

    records[0]["slices"][1]["cond"] = "GTC";
    std::ofstream(m_strPath + ".batches", std::ios::binary | std::ios::trunc) << records[0].dump() << "\n";
    EXPECT_NE(std::string::npos, LoadError().find("\"cond\" must be ROD, IOC or FOK")) << LoadError();
}
