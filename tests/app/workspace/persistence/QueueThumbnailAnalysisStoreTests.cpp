// The cache of queue-thumbnail analyses: entries valid for one state of one file under one set
// of options, the file's format and header, the generation guard, the bound of 2000 entries,
// coalesced writes (on manual time) and writes that fail without losing the previous file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Json.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "tests/app/workspace/persistence/ManualTime.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Store = QueueThumbnailAnalysisStore;
using brisane::NegativeAutoAnalysis;
using brisane::QSAnalysisOptions;

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// are in the file before a test goes on to look it up. An existing file is replaced. Missing
// parent directories are not created, so they must be there first.
void writeStoreFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Stream-buffer iterators take the bytes as they are, white space included, which the
// byte-for-byte comparisons and the checks for compact output rely on. A file that cannot be
// opened reads as an empty string.
std::string readStoreFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The result depends on the arguments alone, so a test can compare a looked-up analysis with a
// freshly built one. A `tBase` of 0.8 gives about 0.56 for green and 0.32 for blue. Blue has a
// gamma override and the other channels have none, so a written analysis carries both forms.
NegativeAutoAnalysis analysisWith(double tBase, std::string detectorVersion = "qs-film-type-v2")
{
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.detectorVersion = std::move(detectorVersion);
    analysis.filmTypeDetection.classification = brisane::QSFilmTypeClassification::colorNegative;
    analysis.luminance = {.tWhite = 0.05, .tBase = tBase, .gammaOverride = std::nullopt};
    analysis.red = {.tWhite = 0.04, .tBase = tBase, .gammaOverride = std::nullopt};
    analysis.green = {.tWhite = 0.05, .tBase = tBase * 0.7, .gammaOverride = std::nullopt};
    analysis.blue = {.tWhite = 0.06, .tBase = tBase * 0.4, .gammaOverride = 0.9};
    return analysis;
}

// The identity of a file that need not exist (records take the identity they are given).
Store::FileIdentity madeUpIdentity(std::int64_t size = 1000)
{
    // Records that share this identity and the same options are kept apart by their paths alone,
    // which lets the tests below make thousands of entries without creating files.
    return {.size = size, .modified = 1'700'000'000.25, .inode = 77, .device = 2049};
}

// Runs real stores over a temporary folder with time under the test's control. A store works on
// its own queue and hands its delayed writes to `delays`, which holds them until `elapse()`. A
// test therefore settles the queue, lets the delay elapse and settles again, without real waiting.
// GoogleTest builds a new fixture for each test, so folder, clock and delays start fresh.
class QueueThumbnailAnalysisStoreTest : public ::testing::Test {
protected:
    // The scans have to exist because a lookup takes the file's identity from disk. "negative scan
    // bytes" is 19 bytes long, the size the first test expects, so changing the text means
    // changing that number too.
    void SetUp() override
    {
        writeStoreFile(scan, "negative scan bytes");
        writeStoreFile(otherScan, "another negative");
    }

    // Without a `url` the store has no file to read or write. The 0 is the analysis size that
    // appears in the entry keys, so expected keys must be built with 0 as well. Stores made in one
    // test share its clock and delays, so counts of requested delays run across them.
    std::unique_ptr<Store> makeStore(std::optional<fs::path> url, std::optional<Store::Header> header = std::nullopt)
    {
        return std::make_unique<Store>(std::move(url), 0,
                                       Store::Seams{.clock = clock, .delayedSubmit = delays.submitter(), .header = header});
    }

    // Waits for the queue by running an empty task on it: when `sync` returns, the work submitted
    // earlier has run.
    static void settle(Store& store)
    {
        store.queue().sync([] {});
    }

    // Looks the file up and records `analysis` against what the lookup answered.
    void lookUpAndRecord(Store& store, const fs::path& file, const NegativeAutoAnalysis& analysis,
                         const QSAnalysisOptions& options = {})
    {
        Store::Lookup answer = store.lookup(file, options);
        // A failed assertion returns from this helper alone, before the identity is dereferenced
        // below; the calling test carries on with the failure noted.
        ASSERT_TRUE(answer.identity) << file;
        store.recordAnalysis(file, *answer.identity, answer.generation, options, analysis);
        // Settling here means that a write caused by this record has already been asked for, so
        // callers can inspect `delays` straight away.
        settle(store);
    }

    // Lets the time of the delayed write come, once the work submitted so far has run, and
    // waits for the write.
    void runDelayedWrite(Store& store)
    {
        // The first settle lets the store ask for its delay; were `elapse()` to run earlier, there
        // might be nothing pending to release. The second waits for the write that the elapsed
        // delay has put on the queue.
        settle(store);
        delays.elapse();
        settle(store);
    }

    // Also serves for changes made before writes were enabled, since enabling them schedules the
    // write that is due. Tests call it repeatedly on one store.
    void writeNow(Store& store)
    {
        store.enableWrites();
        runDelayedWrite(store);
    }

    // Reads and parses the file anew at each call. Callers keep the returned value in a local
    // variable while they use what `find` returns, because those pointers lead into it.
    brisane::JsonValue fileDocument() const { return brisane::parseJson(readStoreFile(cacheFile)); }

    std::vector<std::string> keysInFile() const
    {
        std::vector<std::string> keys;
        const brisane::JsonValue document = fileDocument();
        const brisane::JsonValue* entries = document.find("entries");
        if (!entries)
            return {"(no entries in the file)"};
        for (const auto& entry : entries->elements())
            keys.push_back(entry.find("key")->stringValue());
        return keys;
    }

    // Declared ahead of the paths because their initialisers use it, and members are initialised
    // in order of declaration.
    test::TemporaryDirectory folder;
    fs::path scan = folder / "roll 7 frame 12.tif";
    fs::path otherScan = folder / "roll 7 frame 13.tif";
    // `SetUp` does not create the directories "data" and "Quessel", so a store's first write has
    // to make them.
    fs::path cacheFile = folder / "data" / "Quessel" / "QueueThumbnailAnalyses.json";
    // Shared with the stores, so moving the clock changes the time seen by a store that already
    // exists.
    std::shared_ptr<test::ManualWallClock> clock = std::make_shared<test::ManualWallClock>();
    test::ManualDelays delays;
};

TEST_F(QueueThumbnailAnalysisStoreTest, ARecordedAnalysisIsFoundForTheSameFileAndOptions)
{
    auto store = makeStore(cacheFile);
    store->load();
    Store::Lookup first = store->lookup(scan, {});
    EXPECT_FALSE(first.analysis);
    ASSERT_TRUE(first.identity);
    EXPECT_EQ(first.identity, Store::FileIdentity::of(scan));
    EXPECT_EQ(first.identity->size, 19);

    // Nothing is settled or written between this record and the next lookup: a record has to be
    // visible in memory at once. It leaves the generation as it was, since removals are what raise
    // it.
    store->recordAnalysis(scan, *first.identity, first.generation, {}, analysisWith(0.8));
    Store::Lookup again = store->lookup(scan, {});
    EXPECT_EQ(again.analysis, analysisWith(0.8));
    EXPECT_EQ(again.identity, first.identity);
    EXPECT_EQ(again.generation, first.generation);
    EXPECT_FALSE(store->lookup(otherScan, {}).analysis);
}

// Without an identity the caller has nothing to record an analysis against. The generation is
// answered even so, and is 0 in a store that has seen no removal.
TEST_F(QueueThumbnailAnalysisStoreTest, AFileThatCannotBeReadAnswersWithoutIdentity)
{
    auto store = makeStore(cacheFile);
    Store::Lookup answer = store->lookup(folder / "gone.tif", {});
    EXPECT_FALSE(answer.analysis);
    EXPECT_FALSE(answer.identity);
    EXPECT_EQ(answer.generation, 0);
}

// Each case alters the file in a different way, after which the lookup must miss and report a new
// identity. The entry is not deleted by the miss: it stays under its old key and is written out
// with it.
TEST_F(QueueThumbnailAnalysisStoreTest, AChangedFileFindsNoEntryAndTheOldEntryStays)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"size", [](const fs::path& p) { std::ofstream(p, std::ios::app) << " more"; }},
        {"modification time",
         [](const fs::path& p) {
             // `UTIME_OMIT` leaves the access time alone. The new modification time lies far in
             // the past, so it cannot coincide with that of the file just written.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 500}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
        {"inode (replaced by a copy)",
         [](const fs::path& p) {
             // The copy is made while the original still exists, so the two must have different
             // inodes. The rename then puts the copy's inode under the original path.
             fs::path copy = p;
             copy += ".copy";
             fs::copy_file(p, copy);
             struct stat original {};
             ::stat(p.c_str(), &original);
             // The copy has a modification time of its own, so the original's is carried over to
             // the nanosecond; otherwise the case would pass on the time and prove nothing about
             // the inode.
             const struct timespec times[2] = {original.st_atim, original.st_mtim};
             ::utimensat(AT_FDCWD, copy.c_str(), times, 0);  // same size and time: only the inode differs
             fs::rename(copy, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `load()` is left out on purpose of the check below: the store starts empty although the
        // previous round left a cache file, so the file it writes holds this round's key alone.
        auto store = makeStore(cacheFile);
        const fs::path file = folder / (std::string(c.name) + ".tif");
        writeStoreFile(file, "negative");
        lookUpAndRecord(*store, file, analysisWith(0.7));
        const auto before = store->lookup(file, {}).identity;

        c.change(file);
        Store::Lookup after = store->lookup(file, {});
        EXPECT_FALSE(after.analysis);
        ASSERT_TRUE(after.identity);
        EXPECT_NE(after.identity, before);

        writeNow(*store);  // the old entry is still there, under the old identity
        EXPECT_EQ(keysInFile(), std::vector{*Store::entryKey(file, *before, 0, {})});
    }
}

// Keys are compared directly, so the paths need not exist. Each case differs from the reference in
// one part, such as size 1001 against 1000 or device 2050 against 2049. The spelling check at the
// end works on the text of the path: "/scans/./raw/../a.tif" reduces to "/scans/a.tif" though
// there is no such directory.
TEST_F(QueueThumbnailAnalysisStoreTest, EveryPartOfTheKeyKeepsEntriesApart)
{
    QSAnalysisOptions warm;
    warm.profile = brisane::QSConversionProfile::warmLab;
    QSAnalysisOptions sampled;
    sampled.filmBaseSample = brisane::FilmBaseSample();
    sampled.filmBaseSample->red = 0.8;
    const Store::FileIdentity identity = madeUpIdentity();
    auto withDevice = identity;
    withDevice.device = 2050;
    const auto key = [&](const fs::path& file, const Store::FileIdentity& id, int size, const QSAnalysisOptions& o) {
        // `value()` throws if no key could be made, so a missing key cannot pass for a different
        // one.
        return Store::entryKey(file, id, size, o).value();
    };

    struct Case {
        const char* name;
        std::string other;
    };
    const std::string reference = key("/scans/a.tif", identity, 0, {});
    const Case cases[] = {
        {"path", key("/scans/b.tif", identity, 0, {})},
        {"size", key("/scans/a.tif", madeUpIdentity(1001), 0, {})},
        {"device", key("/scans/a.tif", withDevice, 0, {})},
        {"analysis size", key("/scans/a.tif", identity, 256, {})},
        {"profile", key("/scans/a.tif", identity, 0, warm)},
        {"film-base sample", key("/scans/a.tif", identity, 0, sampled)},
    };
    for (const Case& c : cases)
        EXPECT_NE(c.other, reference) << c.name;
    // One file, however its path is spelled.
    EXPECT_EQ(key("/scans/./raw/../a.tif", identity, 0, {}), reference);
}

// The film type is part of the options in the key, so the other lookup misses. The second
// expectation shows that this miss leaves the entry for the default options in place.
TEST_F(QueueThumbnailAnalysisStoreTest, TheSameFileUnderOtherOptionsFindsNoEntry)
{
    auto store = makeStore(cacheFile);
    lookUpAndRecord(*store, scan, analysisWith(0.8));
    QSAnalysisOptions blackAndWhite;
    blackAndWhite.filmType = brisane::FilmType::blackAndWhite;
    EXPECT_FALSE(store->lookup(scan, blackAndWhite).analysis);
    EXPECT_TRUE(store->lookup(scan, {}).analysis);
}

TEST_F(QueueThumbnailAnalysisStoreTest, TheEntryKeyAndLastUsedAreWrittenInTheirExactForm)
{
    // `lastUsed` counts seconds from the start of 2001, so this time must be written as 100.25.
    clock->set(std::chrono::sys_days{std::chrono::year{2001} / 1 / 1} + 100s + 250ms);
    auto store = makeStore(cacheFile);
    const Store::FileIdentity identity{.size = 4096, .modified = 1'700'000'123.5, .inode = 99, .device = 2049};
    store->recordAnalysis("/scans/roll 1/../roll 2/frame.tif", identity, 0, {}, analysisWith(0.8));
    writeNow(*store);

    // The path is followed by a NUL, then by size, modification time, inode, device, analysis size
    // and the options as JSON with sorted names. The NUL is appended as a character because a
    // string built from a literal would stop at it. The given path "/scans/roll 1/../roll
    // 2/frame.tif" appears in its normalised form. Any change to this text makes existing entries
    // unfindable.
    const std::string expectedKey = std::string("/scans/roll 2/frame.tif") + '\0' +
                                    "|4096|1700000123.5|99|2049|0|"
                                    R"({"edgeExclusion":0.1,"filmType":"automatic","inputSource":"automatic",)"
                                    R"("preSaturation":1.0,"profile":"neutral"})";
    const brisane::JsonValue document = fileDocument();
    ASSERT_EQ(document.find("entries")->elements().size(), 1u);
    const brisane::JsonValue& entry = document.find("entries")->elements().front();
    EXPECT_EQ(entry.find("key")->stringValue(), expectedKey);
    EXPECT_DOUBLE_EQ(entry.find("lastUsed")->numberValue(), 100.25);
    EXPECT_EQ(brisane::NegativeAutoAnalysis::fromJson(brisane::JsonReader(*entry.find("analysis"))), analysisWith(0.8));
    EXPECT_EQ(document.find("version")->integerValue(), 2);
    const brisane::JsonValue& header = *document.find("header");
    EXPECT_EQ(header.find("analysisVersion")->stringValue(), "qs-analysis-v7");
    EXPECT_EQ(header.find("detectorVersion")->stringValue(), "qs-film-type-v2");
    EXPECT_EQ(header.find("osBuild")->stringValue(), Store::Header::current().osBuild);
    EXPECT_EQ(header.find("appBuild")->stringValue(), Store::Header::current().appBuild);
    // Compact: no white space outside the strings.
    EXPECT_EQ(readStoreFile(cacheFile).find('\n'), std::string::npos);
    // Searches for a quote, a colon and a space, as a spaced-out member would have. Looking for a
    // space alone would not do, because the path in the key contains one.
    EXPECT_EQ(readStoreFile(cacheFile).find("\": "), std::string::npos);
}

TEST_F(QueueThumbnailAnalysisStoreTest, TheHeaderNamesThisBuild)
{
    const Store::Header header = Store::Header::current();
    EXPECT_FALSE(header.osBuild.empty());
    EXPECT_FALSE(header.appBuild.empty());
    // The version is looked for inside the build text, so this literal has to follow a change of
    // version.
    EXPECT_NE(header.appBuild.find("0.1.0"), std::string::npos);
}

TEST_F(QueueThumbnailAnalysisStoreTest, ASecondStoreReadsTheFileTheFirstWrote)
{
    {
        auto first = makeStore(cacheFile);
        first->load();
        lookUpAndRecord(*first, scan, analysisWith(0.8));
        lookUpAndRecord(*first, otherScan, analysisWith(0.6));
        writeNow(*first);
    }
    auto second = makeStore(cacheFile);
    second->load();
    EXPECT_EQ(second->lookup(scan, {}).analysis, analysisWith(0.8));
    EXPECT_EQ(second->lookup(otherScan, {}).analysis, analysisWith(0.6));
    // Reading changed nothing: no write is due.
    second->enableWrites();
    // Settled first so that a write scheduled from the queue would show up in the pending count.
    // The lookups above refreshed the times of use, which does not make a write due.
    settle(*second);
    EXPECT_EQ(delays.pendingCount(), 0u);
}

// A file is used as a whole or not at all: one differing header field is enough to ignore it.
// Unlike a missing file, an ignored one makes a write due by itself, so enabling writes replaces
// it with an empty, current file even though nothing was recorded.
TEST_F(QueueThumbnailAnalysisStoreTest, AFileOfAnotherBuildOrFormatIsIgnoredAndReplacedOnceWritesAreEnabled)
{
    const Store::Header current = Store::Header::current();
    struct Case {
        const char* name;
        std::optional<Store::Header> writer;  // the header of the store that writes the old file
        std::string text;                     // or the old file's text
    };
    // Copies the current header and lets the caller alter one field, so that the field named by
    // the case is the sole reason for ignoring the file.
    auto with = [&](auto change) {
        Store::Header header = current;
        change(header);
        return header;
    };
    const Case cases[] = {
        {"another application build", with([](auto& h) { h.appBuild = "0.0.9 (0123456789ab)"; }), ""},
        {"another kernel", with([](auto& h) { h.osBuild = "5.10.0-28-amd64"; }), ""},
        {"another analysis version", with([](auto& h) { h.analysisVersion = "qs-analysis-v6"; }), ""},
        {"another detector version", with([](auto& h) { h.detectorVersion = "qs-film-type-v1"; }), ""},
        {"another format version", std::nullopt, R"({"entries":[],"header":{},"version":3})"},
        {"a missing header", std::nullopt, R"({"entries":[],"version":2})"},
        {"not JSON", std::nullopt, "{\"entries\":[{\"key\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, including the replacement file written at its end.
        fs::remove_all(cacheFile.parent_path());
        if (c.writer) {
            // This store writes a well-formed file with an entry for the same scan and options
            // under the foreign header. The miss further down is therefore due to the header and
            // not to a missing entry.
            auto old = makeStore(cacheFile, c.writer);
            lookUpAndRecord(*old, scan, analysisWith(0.8));
            writeNow(*old);
        } else {
            fs::create_directories(cacheFile.parent_path());
            writeStoreFile(cacheFile, c.text);
        }
        const std::string oldText = readStoreFile(cacheFile);

        auto store = makeStore(cacheFile);
        store->load();
        EXPECT_FALSE(store->lookup(scan, {}).analysis);
        settle(*store);
        EXPECT_EQ(readStoreFile(cacheFile), oldText);  // nothing written before writes are enabled

        writeNow(*store);
        const brisane::JsonValue document = fileDocument();
        EXPECT_EQ(document.find("header")->find("appBuild")->stringValue(), current.appBuild);
        EXPECT_EQ(document.find("header")->find("osBuild")->stringValue(), current.osBuild);
        EXPECT_TRUE(document.find("entries")->elements().empty());
    }
}

// Loading a missing file leaves nothing to write, so enabling writes neither asks for a delay nor
// creates the file. The first record asks for one delay of 2000 ms.
TEST_F(QueueThumbnailAnalysisStoreTest, AMissingFileIsWrittenOnlyAfterTheFirstRecord)
{
    auto store = makeStore(cacheFile);
    store->load();
    store->enableWrites();
    settle(*store);
    EXPECT_TRUE(delays.requested().empty());
    EXPECT_FALSE(fs::exists(cacheFile));

    lookUpAndRecord(*store, scan, analysisWith(0.8));
    EXPECT_EQ(delays.requested(), std::vector{2000ms});
    delays.elapse();
    settle(*store);
    EXPECT_EQ(keysInFile().size(), 1u);
}

// Until writes are enabled a record stays in memory without even asking for a delay. Enabling them
// must pick up that earlier change, or it would wait for the next record.
TEST_F(QueueThumbnailAnalysisStoreTest, RecordsMadeBeforeWritesAreEnabledAreWrittenAfterwards)
{
    auto store = makeStore(cacheFile);
    store->load();
    lookUpAndRecord(*store, scan, analysisWith(0.8));
    EXPECT_TRUE(delays.requested().empty());
    EXPECT_FALSE(fs::exists(cacheFile));
    writeNow(*store);
    EXPECT_EQ(keysInFile().size(), 1u);
}

TEST_F(QueueThumbnailAnalysisStoreTest, TwentyRecordsInOneSecondBecomeOneWriteTwoSecondsAfterTheFirst)
{
    auto store = makeStore(cacheFile);
    store->enableWrites();
    for (int i = 0; i < 20; ++i) {
        // The files do not exist; a made-up identity and generation 0, which a store without
        // removals has, are enough for a record to be accepted.
        store->recordAnalysis(folder / ("frame " + std::to_string(i) + ".tif"), madeUpIdentity(), 0, {},
                              analysisWith(0.5 + i / 100.0));
        // Twenty steps of 50 ms make one second on the wall clock. Delayed writes do not follow
        // this clock: they wait for `delays.elapse()`, so the file is still absent after the loop.
        clock->advance(50ms);
    }
    settle(*store);
    EXPECT_EQ(delays.requested(), std::vector{2000ms});
    EXPECT_FALSE(fs::exists(cacheFile));

    delays.elapse();
    settle(*store);
    EXPECT_EQ(keysInFile().size(), 20u);
    EXPECT_EQ(delays.pendingCount(), 0u);

    // A lookup only refreshes the time of use: no write.
    lookUpAndRecord(*store, scan, analysisWith(0.8));
    delays.elapse();
    settle(*store);
    store->lookup(scan, {});
    settle(*store);
    // The two requests are the one for the twenty records and the one for the record just above;
    // the lookup has added none.
    EXPECT_EQ(delays.requested().size(), 2u);
}

// By the manual clock `scan` is recorded at 0 s, `otherScan` at 1 s, `scan` is looked up at 2 s
// and the 1998 frames follow at 3 s, which makes 2000 entries. The next record has to drop the
// entry with the oldest use, `otherScan` at 1 s. Evicting by time of recording would drop `scan`
// instead.
TEST_F(QueueThumbnailAnalysisStoreTest, TheTwoThousandAndFirstRecordEvictsTheLeastRecentlyUsedEntry)
{
    auto store = makeStore(cacheFile);
    lookUpAndRecord(*store, scan, analysisWith(0.8));  // the oldest record…
    clock->advance(1s);
    lookUpAndRecord(*store, otherScan, analysisWith(0.6));
    clock->advance(1s);
    EXPECT_TRUE(store->lookup(scan, {}).analysis);  // …but the most recently used
    clock->advance(1s);
    for (int i = 0; i < 1998; ++i)
        store->recordAnalysis(folder / ("frame " + std::to_string(i) + ".tif"), madeUpIdentity(), 0, {},
                              analysisWith(0.5));
    writeNow(*store);
    EXPECT_EQ(keysInFile().size(), 2000u);  // 2000 are allowed

    store->recordAnalysis(folder / "frame 2001.tif", madeUpIdentity(), 0, {}, analysisWith(0.5));
    EXPECT_FALSE(store->lookup(otherScan, {}).analysis);
    EXPECT_TRUE(store->lookup(scan, {}).analysis);
    writeNow(*store);
    EXPECT_EQ(keysInFile().size(), 2000u);

    // Recording into a key that is there already evicts nothing.
    clock->advance(1s);
    // The store is full at this point, so this catches an eviction made before checking whether
    // the key is already present: replacing an entry leaves the count at 2000.
    store->recordAnalysis(folder / "frame 0.tif", madeUpIdentity(), 0, {}, analysisWith(0.55));
    writeNow(*store);
    EXPECT_EQ(keysInFile().size(), 2000u);
    EXPECT_TRUE(store->lookup(scan, {}).analysis);
}

// An analysis may finish after the user's removal of the entries it was looked up beside;
// recording it then would bring back what was removed. Each removal raises the generation by one,
// and a record carrying an older generation is dropped. The counter belongs to the whole store, so
// removing another file's entries drops the record too.
TEST_F(QueueThumbnailAnalysisStoreTest, ARecordWhoseLookupRanBeforeAnyRemovalIsDropped)
{
    struct Case {
        const char* name;
        std::function<void(Store&, const fs::path&)> removal;
    };
    const Case cases[] = {
        {"removing everything", [](Store& s, const fs::path&) { s.removeAll(); }},
        {"removing this file's entries", [](Store& s, const fs::path& file) { s.removeEntries(file); }},
        {"removing another file's entries", [](Store& s, const fs::path& file) { s.removeEntries(file.parent_path() / "x.tif"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = makeStore(cacheFile);
        Store::Lookup answer = store->lookup(scan, {});
        ASSERT_TRUE(answer.identity);
        c.removal(*store, scan);
        store->recordAnalysis(scan, *answer.identity, answer.generation, {}, analysisWith(0.8));
        Store::Lookup after = store->lookup(scan, {});
        EXPECT_FALSE(after.analysis);
        EXPECT_EQ(after.generation, answer.generation + 1);
        // A record made against the new generation is kept.
        store->recordAnalysis(scan, *after.identity, after.generation, {}, analysisWith(0.8));
        EXPECT_TRUE(store->lookup(scan, {}).analysis);
    }
}

// Matching on the bare path as a prefix would also take "b.tif2" when "b.tif" is removed. The two
// entries for `b` under different options must both go, and together they ask for one write.
TEST_F(QueueThumbnailAnalysisStoreTest, RemovingAFilesEntriesLeavesAFileWhoseNameContinuesIt)
{
    auto store = makeStore(cacheFile);
    const fs::path b = folder / "b.tif";
    const fs::path b2 = folder / "b.tif2";
    writeStoreFile(b, "b");
    writeStoreFile(b2, "b2");
    QSAnalysisOptions warm;
    warm.profile = brisane::QSConversionProfile::warmLab;
    lookUpAndRecord(*store, b, analysisWith(0.8));
    lookUpAndRecord(*store, b, analysisWith(0.7), warm);
    lookUpAndRecord(*store, b2, analysisWith(0.6));
    writeNow(*store);
    const std::size_t writesBefore = delays.requested().size();

    // Spelled with a "." to show that the path is normalised before it is matched against the
    // keys.
    store->removeEntries(folder / "." / "b.tif");
    EXPECT_FALSE(store->lookup(b, {}).analysis);
    EXPECT_FALSE(store->lookup(b, warm).analysis);
    EXPECT_EQ(store->lookup(b2, {}).analysis, analysisWith(0.6));
    EXPECT_EQ(delays.requested().size(), writesBefore + 1);

    // Removing a file that has no entries schedules no write.
    runDelayedWrite(*store);
    store->removeEntries(folder / "never added.tif");
    settle(*store);
    EXPECT_EQ(delays.requested().size(), writesBefore + 1);
}

TEST_F(QueueThumbnailAnalysisStoreTest, RemovingEverythingRemovesTheFileOnlyOnceWritesAreEnabled)
{
    {
        auto first = makeStore(cacheFile);
        lookUpAndRecord(*first, scan, analysisWith(0.8));
        writeNow(*first);
    }
    ASSERT_TRUE(fs::exists(cacheFile));

    // The first store has already asked for a delay from the same `delays`, so the count is
    // compared with this value and not with zero.
    const std::size_t writesBefore = delays.requested().size();
    auto store = makeStore(cacheFile);
    store->load();
    store->removeAll();
    EXPECT_FALSE(store->lookup(scan, {}).analysis);
    EXPECT_TRUE(fs::exists(cacheFile));  // before writes are enabled the disk is not touched
    store->enableWrites();
    settle(*store);
    EXPECT_EQ(delays.requested().size(), writesBefore);  // emptied memory is not "changed"

    // The same call as above, now with writes enabled, deletes the file. The earlier removal is
    // not caught up on when writes are enabled, which is why the file was still there.
    store->removeAll();
    settle(*store);
    EXPECT_FALSE(fs::exists(cacheFile));
}

// Recording with writes enabled leaves a delayed write pending. When its time comes after the
// removal, it must not create a file for the emptied store.
TEST_F(QueueThumbnailAnalysisStoreTest, APendingWriteAfterRemovingEverythingWritesNothing)
{
    auto store = makeStore(cacheFile);
    store->enableWrites();
    lookUpAndRecord(*store, scan, analysisWith(0.8));
    store->removeAll();
    delays.elapse();
    settle(*store);
    EXPECT_FALSE(fs::exists(cacheFile));
}

// The first store writes a current header, so the file is accepted on loading; the old detector
// version is in the one analysis and is noticed at its lookup. The identity is still answered, so
// the caller can analyse and record anew. Dropping the entry counts as a change, and the next
// write leaves just the other scan's key.
TEST_F(QueueThumbnailAnalysisStoreTest, AnEntryOfAnOlderDetectorIsRemovedAtItsNextLookup)
{
    {
        auto first = makeStore(cacheFile);
        lookUpAndRecord(*first, scan, analysisWith(0.8, "qs-film-type-v1"));
        lookUpAndRecord(*first, otherScan, analysisWith(0.6));
        writeNow(*first);
    }
    auto store = makeStore(cacheFile);
    store->load();
    store->enableWrites();
    Store::Lookup answer = store->lookup(scan, {});
    EXPECT_FALSE(answer.analysis);
    EXPECT_TRUE(answer.identity);
    delays.elapse();
    settle(*store);
    EXPECT_EQ(keysInFile(), std::vector{*Store::entryKey(otherScan, *Store::FileIdentity::of(otherScan), 0, {})});
}

TEST_F(QueueThumbnailAnalysisStoreTest, WithoutAFileTheStoreWorksInMemory)
{
    auto store = makeStore(std::nullopt);
    store->load();
    store->enableWrites();
    lookUpAndRecord(*store, scan, analysisWith(0.8));
    EXPECT_EQ(store->lookup(scan, {}).analysis, analysisWith(0.8));
    delays.elapse();
    store->removeAll();
    settle(*store);
    // Counts the directory entries in the folder. A cache written by mistake would add the "data"
    // directory as a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
        << "only the two scans";
}

// One failure is injected at each stage of replacing the file. The old content must survive it, no
// temporary file may remain beside it, and the unwritten record must stay in memory for a later
// write.
TEST_F(QueueThumbnailAnalysisStoreTest, AWriteThatFailsKeepsThePreviousFileAndIsTriedAgainWithTheNextChange)
{
    struct Case {
        const char* name;
        brisane::atomicfile::FaultPoint point;
    };
    const Case cases[] = {
        {"the write", brisane::atomicfile::FaultPoint::write},
        {"the flush", brisane::atomicfile::FaultPoint::flush},
        {"the close", brisane::atomicfile::FaultPoint::close},
        {"the rename", brisane::atomicfile::FaultPoint::rename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cacheFile.parent_path());
        auto store = makeStore(cacheFile);
        store->enableWrites();
        lookUpAndRecord(*store, scan, analysisWith(0.8));
        runDelayedWrite(*store);
        const std::string before = readStoreFile(cacheFile);

        lookUpAndRecord(*store, otherScan, analysisWith(0.6));
        {
            // The fault lasts for this block, so the later write runs without it. The count of one
            // failure confirms that the stage in question was reached; without it the unchanged
            // file could simply mean that no write was tried.
            brisane::atomicfile::InjectedFault fault(c.point, EIO, 1);
            runDelayedWrite(*store);
            EXPECT_EQ(fault.failures(), 1);
        }
        EXPECT_EQ(readStoreFile(cacheFile), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(cacheFile.parent_path()), fs::directory_iterator()), 1)
            << "only the cache file is left";

        // The next change writes both records.
        store->recordAnalysis(folder / "third.tif", madeUpIdentity(), 0, {}, analysisWith(0.5));
        runDelayedWrite(*store);
        // The three are `scan` from the first write, `otherScan` whose write failed, and the third
        // record, which set off this write.
        EXPECT_EQ(keysInFile().size(), 3u);
    }
}

}  // namespace
}  // namespace quessel
