// What a newer version wrote into the workspace file is written back by this version's saves:
// unknown members at the top level and in jobs, and whole jobs this version cannot read.
#include <gtest/gtest.h>

#include <cerrno>

#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Json.h"
#include "support/TestPaths.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using brisane::JsonValue;
using test::readText;
using test::writeText;
using Store = WorkspaceStateStore;

// A job element: source path, optional bookmark text and extra members (JSON text).
std::string jobText(const std::string& sourcePath, const std::string& bookmark = {}, const std::string& extra = {})
{
    // The arguments are pasted in unescaped, so they must already be valid inside JSON. The
    // bookmark is base64 text: "AQ==" stands for the single byte 1.
    std::string text = R"({"sourcePath": ")" + sourcePath + R"(", "recipe": {"denoiseChromaOnly": false})";
    if (!bookmark.empty())
        text += R"(, "sourceBookmark": ")" + bookmark + R"(")";
    if (!extra.empty())
        text += ", " + extra;
    return text + "}";
}

// Joins ready-made job elements into a whole file. `extra` is the text of one or more top-level
// members without a leading comma; a version of 3 makes the file a newer version's.
std::string fileText(const std::vector<std::string>& jobs, const std::string& extra = {}, int version = 2)
{
    std::string text = R"({"version": )" + std::to_string(version) + R"(, "jobs": [)";
    for (std::size_t i = 0; i < jobs.size(); ++i)
        text += (i ? ", " : "") + jobs[i];
    text += "]";
    if (!extra.empty())
        text += ", " + extra;
    return text + "}";
}

// Takes the raw bytes where jobText takes base64, so {1} here matches "AQ==" there.
Store::PersistedJob jobWithBookmark(const std::string& sourcePath, std::vector<std::uint8_t> bookmark)
{
    Store::PersistedJob job = test::jobAt(sourcePath);
    job.sourceBookmark = std::move(bookmark);
    return job;
}

// One store serves both the load and the saves of a test, because the unknown members are
// remembered by the store and not by the loaded state. Unreadable jobs differ: the caller gets
// them from the load and must hand them back to each save.
class CarriedMembersTest : public ::testing::Test {
protected:
    fs::path file() const { return folder / "WorkspaceState.json"; }

    // Replaces the file and loads it through the shared store, which sets what later saves carry.
    // If the load fails, the test is marked failed and goes on with an empty state instead of
    // dereferencing null.
    Store::LoadedState load(const std::string& text)
    {
        writeText(file(), text);
        const Store::LoadOutcome outcome = store.load();
        EXPECT_TRUE(test::loadedOf(outcome));
        return test::loadedOf(outcome) ? *test::loadedOf(outcome) : Store::LoadedState{};
    }

    // The file as written by the last save.
    JsonValue saved() const { return brisane::parseJson(readText(file())); }
    // The result refers into `document`, which must outlive it; a temporary document is good only
    // within the same full expression.
    const JsonValue& savedJob(const JsonValue& document, std::size_t index) const
    {
        return document.find("jobs")->elements().at(index);
    }

    // The folder comes before the store, which is built from its path.
    test::TemporaryDirectory folder;
    Store store{folder.path()};
};

TEST_F(CarriedMembersTest, UnknownMembersAreWrittenBackAtTheTopLevelAndInTheirJob)
{
    const Store::LoadedState loaded =
        load(fileText({jobText("/a"), jobText("/b", "", R"("futureJob": {"stars": 4})")}, R"("futureTop": [1, "two"])"));
    ASSERT_TRUE(store.save(loaded.state, loaded.unreadableJobs));
    const JsonValue document = saved();
    EXPECT_EQ(*document.find("futureTop"), brisane::parseJson(R"([1, "two"])"));
    // The member belongs to /b alone, so /a must not pick it up.
    EXPECT_EQ(savedJob(document, 0).find("futureJob"), nullptr);
    EXPECT_EQ(*savedJob(document, 1).find("futureJob"), brisane::parseJson(R"({"stars": 4})"));
    // Every later save writes them again.
    ASSERT_TRUE(store.save(loaded.state, loaded.unreadableJobs));
    EXPECT_EQ(saved(), document);
}

// Which saved job receives the members of which loaded job.
TEST_F(CarriedMembersTest, JobMembersFindTheirJobByPathAndBookmark)
{
    // Each case saves a list of jobs that differs from the loaded one and names the member each
    // saved job should end up with.
    struct Case {
        const char* name;
        std::vector<Store::PersistedJob> saved;
        std::vector<const char*> expected;  // the "future" member of each saved job, "" for none
    };
    // Loaded: /a with bookmark "AQ==" (future "A"), /a again with bookmark "Ag==" (future "A2"),
    // /m with bookmark "Aw==" (future "M").
    const Case cases[] = {
        {"unchanged", {jobWithBookmark("/a", {1}), jobWithBookmark("/a", {2}), jobWithBookmark("/m", {3})},
         {"A", "A2", "M"}},
        {"the same path twice, reordered: the bookmark decides",
         {jobWithBookmark("/a", {2}), jobWithBookmark("/a", {1})},
         {"A2", "A"}},
        {"bookmark made anew since loading: the path pairs", {jobWithBookmark("/m", {9})}, {"M"}},
        {"bookmark dropped since loading: the path pairs", {test::jobAt("/m")}, {"M"}},
        {"file moved: the bookmark pairs", {jobWithBookmark("/elsewhere/m", {3})}, {"M"}},
        {"neither path nor bookmark", {jobWithBookmark("/z", {7})}, {""}},
    };
    // The base64 bookmarks decode to the bytes 1, 2 and 3, the values the cases give to
    // jobWithBookmark. With /a present twice, its path alone cannot tell "A" from "A2".
    const std::string text = fileText({jobText("/a", "AQ==", R"("future": "A")"), jobText("/a", "Ag==", R"("future": "A2")"),
                                       jobText("/m", "Aw==", R"("future": "M")")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, because a save forgets the members of jobs it does not
        // contain: after the reordered case, which has no /m, the next case would find no "M". The
        // returned state is not needed, as the store keeps the members.
        load(text);
        ASSERT_TRUE(store.save(test::stateOf(c.saved), {}));
        const JsonValue document = saved();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const JsonValue* future = savedJob(document, i).find("future");
            // An empty expectation means the member must be absent. Otherwise a missing member is
            // compared as "(none)", so it shows up as a mismatch and not as a null dereference.
            if (*c.expected[i] == '\0')
                EXPECT_EQ(future, nullptr) << i;
            else
                EXPECT_EQ(future ? future->stringValue() : "(none)", c.expected[i]) << i;
        }
    }
}

TEST_F(CarriedMembersTest, AJobRemovedBeforeASaveLosesItsMembersForGood)
{
    load(fileText({jobText("/a"), jobText("/b", "", R"("future": 1)")}));
    // Saving without /b ends the carrying of its members, so the next save finds nothing for /b
    // although its path is the one that was loaded.
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/a")}), {}));
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/a"), test::jobAt("/b")}), {}));
    EXPECT_EQ(savedJob(saved(), 1).find("future"), nullptr);
}

TEST_F(CarriedMembersTest, ASaveWhoseWriteFailsStillDropsTheMembersOfRemovedJobs)
{
    load(fileText({jobText("/a"), jobText("/b", "", R"("future": 1)")}));
    {
        // The fault makes the write fail with a full disk. Its scope ends before the next save,
        // which has to succeed.
        brisane::atomicfile::InjectedFault fault(brisane::atomicfile::FaultPoint::write, ENOSPC);
        ASSERT_FALSE(store.save(test::stateOf({test::jobAt("/a")}), {}));
    }
    // /b is back at its old path but gets no member: what is carried follows the jobs last handed
    // to save, whether or not they reached the disk.
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/a"), test::jobAt("/b")}), {}));
    EXPECT_EQ(savedJob(saved(), 1).find("future"), nullptr);
}

TEST_F(CarriedMembersTest, ClearForgetsTheCarriedMembers)
{
    const Store::LoadedState loaded = load(fileText({jobText("/a", "", R"("future": 1)")}, R"("futureTop": 2)"));
    // The state loaded before the clear is saved afterwards, which shows that the members come
    // from the store's memory and not from that state.
    store.clear();
    ASSERT_TRUE(store.save(loaded.state, {}));
    EXPECT_EQ(saved().find("futureTop"), nullptr);
    EXPECT_EQ(savedJob(saved(), 0).find("future"), nullptr);
}

TEST_F(CarriedMembersTest, NothingIsCarriedFromANewerVersionsFile)
{
    // The job of a version 3 file is still read, as the save below writes it at index 0; only its
    // unknown members are left behind.
    const Store::LoadedState loaded = load(fileText({jobText("/a", "", R"("future": 1)")}, R"("futureTop": 2)", 3));
    EXPECT_EQ(loaded.state.version, 3);
    Store::State state = loaded.state;
    // The loaded state still says 3, so it is set to the current version before it is saved.
    state.version = Store::currentVersion;
    ASSERT_TRUE(store.save(state, {}));
    EXPECT_EQ(saved().find("futureTop"), nullptr);
    EXPECT_EQ(savedJob(saved(), 0).find("future"), nullptr);
}

// Unreadable jobs go back at their old positions, sorted by them, clamped to the jobs there are.
TEST_F(CarriedMembersTest, UnreadableJobsAreWrittenBackAtTheirPositions)
{
    struct Case {
        const char* name;
        std::vector<Store::PersistedJob> jobs;
        std::vector<Store::UnreadableJob> carrying;
        std::vector<std::string> expected;  // "sourcePath" of jobs, or the carried string
    };
    // The carried element is a plain JSON string, which the check below can tell from a real job,
    // always an object.
    const auto carried = [](std::int64_t index, const char* text) {
        return Store::UnreadableJob{index, Store::JSONValue::string(text)};
    };
    // With B as the only readable job, A at 0 and C at 2 give A, B, C. With B removed, position 2
    // lies past the end of a list holding just A, so C goes last. In the same way -4 becomes the
    // front and 17 the end.
    const Case cases[] = {
        {"unchanged since loading", {test::jobAt("B")}, {carried(0, "A"), carried(2, "C")}, {"A", "B", "C"}},
        {"the readable job removed", {}, {carried(0, "A"), carried(2, "C")}, {"A", "C"}},
        {"given out of order", {test::jobAt("B")}, {carried(2, "C"), carried(0, "A")}, {"A", "B", "C"}},
        {"negative position goes first", {test::jobAt("B"), test::jobAt("D")}, {carried(-4, "A")}, {"A", "B", "D"}},
        {"beyond the end goes last", {test::jobAt("B")}, {carried(17, "Z")}, {"B", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No load comes first: the unreadable jobs are taken from the argument alone, so the cases
        // do not affect each other.
        ASSERT_TRUE(store.save(test::stateOf(c.jobs), c.carrying));
        std::vector<std::string> written;
        // Kept in a variable because the loop walks elements that live inside the document.
        const JsonValue document = saved();
        for (const JsonValue& element : document.find("jobs")->elements())
            written.push_back(element.isString() ? element.stringValue() : element.find("sourcePath")->stringValue());
        EXPECT_EQ(written, c.expected);
    }
}

TEST_F(CarriedMembersTest, AFileSavedUnchangedKeepsEverythingANewerVersionWrote)
{
    // This job has a source path and a recipe and still counts as unreadable, so it must come back
    // whole, as must the last one, which has no path at all.
    const std::string firstJob = R"({"sourcePath": "/a", "recipe": {}, "appliedFilmBaseID": "future-id"})";
    const std::string lastJob = R"({"kind": "folder", "n": 3})";
    const std::string text = fileText({firstJob, jobText("/b", "", R"("future": [true, null])"), lastJob},
                                      R"("activeSourcePath": "/b", "futureTop": {"x": -0.5})");
    const Store::LoadedState loaded = load(text);
    ASSERT_EQ(loaded.unreadableJobs.size(), 2u);
    // The index counts all jobs in the file, not just the unreadable ones: the two are at 0 and 2,
    // with the readable /b between them.
    EXPECT_EQ(loaded.unreadableJobs[1].originalIndex, 2);
    ASSERT_TRUE(store.save(loaded.state, loaded.unreadableJobs));
    const JsonValue document = saved();
    EXPECT_EQ(savedJob(document, 0), brisane::parseJson(firstJob));
    EXPECT_EQ(*savedJob(document, 1).find("future"), brisane::parseJson("[true, null]"));
    EXPECT_EQ(savedJob(document, 2), brisane::parseJson(lastJob));
    EXPECT_EQ(*document.find("futureTop"), brisane::parseJson(R"({"x": -0.5})"));
    EXPECT_EQ(*document.find("activeSourcePath"), JsonValue("/b"));
    // And the file reads back as it was loaded.
    EXPECT_EQ(Store(folder.path()).load(), Store::LoadOutcome(loaded));
}

// Only the member that holds a number no double or 64-bit integer carries exactly is dropped;
// the rest of what the newer version wrote is carried.
TEST_F(CarriedMembersTest, ANumberThatCannotBeCarriedDropsOnlyItsOwnMember)
{
    // The nearest double is the one that 0.1 also gives, so writing it back would lose the final
    // digits.
    const std::string inexact = "0.10000000000000000001";
    // The number is placed at three depths: in the recipe, in an array within the job and at the
    // top level. Each time a readable or harmless neighbour has to survive.
    const std::string recipe = R"({"denoiseChromaOnly": false, "futureRecipe": )" + inexact + "}";
    const std::string job = R"({"sourcePath": "/a", "recipe": )" + recipe + R"(, "future": "kept", "futureBad": [)" +
                            inexact + "]}";
    const Store::LoadedState loaded = load(fileText({job}, R"("futureTop": 1, "futureTopBad": )" + inexact));
    // The job stays readable in spite of the number inside its recipe.
    ASSERT_EQ(loaded.state.jobs.size(), 1u);
    ASSERT_TRUE(store.save(loaded.state, loaded.unreadableJobs));
    const JsonValue document = saved();
    EXPECT_EQ(*document.find("futureTop"), JsonValue(1));
    EXPECT_EQ(document.find("futureTopBad"), nullptr);
    EXPECT_EQ(*savedJob(document, 0).find("future"), JsonValue("kept"));
    // The whole array member goes, not just the element that holds the number.
    EXPECT_EQ(savedJob(document, 0).find("futureBad"), nullptr);
    EXPECT_EQ(savedJob(document, 0).find("recipe")->find("futureRecipe"), nullptr);
}

// Numbers are written back as the kind they were read as.
TEST_F(CarriedMembersTest, CarriedNumbersKeepTheirKindAndValue)
{
    struct Case {
        const char* written;
        Store::JSONValue::Kind kind;
        const char* rewritten;
    };
    // Integers have no negative zero, so -0 is read as a double. 18446744073709551615 is 2^64 - 1,
    // above the signed maximum of 2^63 - 1, and needs the unsigned kind; the two signed limits
    // still fit the signed one. 1.0 must not shrink to the integer 1.
    const Case cases[] = {
        {"-0", Store::JSONValue::Kind::number, "-0.0"},
        {"18446744073709551615", Store::JSONValue::Kind::unsignedInteger, "18446744073709551615"},
        {"9223372036854775807", Store::JSONValue::Kind::integer, "9223372036854775807"},
        {"-9223372036854775808", Store::JSONValue::Kind::integer, "-9223372036854775808"},
        {"2.5e-3", Store::JSONValue::Kind::number, "0.0025"},
        {"1.0", Store::JSONValue::Kind::number, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const Store::LoadedState loaded = load(fileText({}, std::string(R"("futureNumber": )") + c.written));
        ASSERT_TRUE(store.save(loaded.state, {}));
        EXPECT_EQ(Store::JSONValue::fromJson(*saved().find("futureNumber")).kind(), c.kind);
        // The raw text is searched because parsing would hide how the number was spelled. The
        // closing comma marks the end of the number, so that 1.0 could not match 1.05; it also
        // relies on another member following this one.
        EXPECT_NE(readText(file()).find(std::string(R"("futureNumber" : )") + c.rewritten + ","), std::string::npos);
    }
}

}  // namespace
}  // namespace quessel
