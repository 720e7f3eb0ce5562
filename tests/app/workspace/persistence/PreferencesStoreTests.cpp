// The preferences file: every kind of value comes back as itself after a restart, an
// unreadable file is set aside (or, when that fails, left untouched and never written), and a
// write that fails leaves the previous file in place.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SetAside.h"
#include "tests/app/workspace/persistence/ManualTime.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary and closes at the end of the statement, so the content is in the file
// before the test goes on. Binary mode keeps the bytes as given. The folder must already exist.
void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts the direct entries of the folder, whatever their names, so a temporary file or a copy set
// aside shows up as one too many.
std::size_t filesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    // Opening again on the same path stands for a restart: the new store knows only what the file
    // holds.
    std::unique_ptr<PreferencesStore> open() { return std::make_unique<PreferencesStore>(file, clock); }

    test::TemporaryDirectory folder;
    // The fixture does not create the two folders in between. Tests that write the file themselves
    // create them first.
    fs::path file = folder / "config" / "Quessel" / "Preferences.json";
    // The clock stands still unless it is set, so a test can work out the exact name of a file
    // that was set aside.
    std::shared_ptr<test::ManualWallClock> clock = std::make_shared<test::ManualWallClock>();
};

TEST_F(PreferencesStoreTest, EveryValueComesBackWithItsKindAfterARestart)
{
    struct Case {
        const char* key;
        PreferenceValue value;
    };
    // The types are spelled out because they choose the kind that is stored: std::int64_t{0} is an
    // integer and 3000.0 a double of whole value. 5e-324 is the smallest positive double, and the
    // bytes include a quote and a line break.
    const Case cases[] = {
        {"emptyText", std::string()},
        {"text", std::string("Ilford HP5 «Plus» \"400\"\n")},
        {"flagOn", true},
        {"flagOff", false},
        {"zero", std::int64_t{0}},
        {"negative", std::int64_t{-3}},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"wholeDouble", 3000.0},  // stays a double, not an integer
        {"fraction", 0.92},
        {"negativeZero", -0.0},
        {"tiny", 5e-324},
        {"noBytes", PreferenceBytes{}},
        {"bytes", PreferenceBytes{0, 1, 0xfe, 0xff, '"', '\n'}},
    };
    {
        // No flush() is called. The values must have reached the file by the time the store is
        // destroyed at the end of this block.
        auto first = open();
        EXPECT_EQ(first->loadOutcome(), PreferencesStore::LoadOutcome(PreferencesStore::NoFile{}));
        for (const Case& c : cases)
            first->set(c.key, c.value);
    }
    auto second = open();
    EXPECT_EQ(second->loadOutcome(), PreferencesStore::LoadOutcome(PreferencesStore::Read{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto read = second->value(c.key);
        ASSERT_TRUE(read);
        // Compares the kind on its own first, so a double that came back as an integer is reported
        // as such.
        EXPECT_EQ(read->index(), c.value.index());
        EXPECT_EQ(*read, c.value);
    }
    // -0.0 == 0.0 holds, so the comparison above cannot notice a lost sign.
    EXPECT_TRUE(std::signbit(std::get<double>(*second->value("negativeZero"))));
}

TEST_F(PreferencesStoreTest, TypedReadersAnswerOnlyForTheirKind)
{
    auto store = open();
    store->set("text", std::string("42"));
    store->set("flag", true);
    store->set("whole", std::int64_t{42});
    store->set("double", 42.5);
    store->set("bytes", PreferenceBytes{4, 2});

    EXPECT_EQ(store->string("text"), "42");
    EXPECT_EQ(store->flag("flag"), true);
    EXPECT_EQ(store->integer("whole"), 42);
    EXPECT_EQ(store->number("double"), 42.5);
    EXPECT_EQ(store->number("whole"), 42.0);  // a whole number serves where a number is asked for
    EXPECT_EQ(store->bytes("bytes"), (PreferenceBytes{4, 2}));

    // Nothing is converted to fit: the text "42" is not parsed and 42.5 is not cut to 42. The one
    // widening is from integer to number, and a wrong kind answers like a missing key.
    EXPECT_FALSE(store->integer("text"));
    EXPECT_FALSE(store->integer("double"));
    EXPECT_FALSE(store->flag("whole"));
    EXPECT_FALSE(store->string("flag"));
    EXPECT_FALSE(store->bytes("text"));
    EXPECT_FALSE(store->number("missing"));
}

TEST_F(PreferencesStoreTest, TheFileIsSortedPrettyJsonWithTaggedBytes)
{
    {
        auto store = open();
        // Set out of alphabetical order, so the order in the file has to come from sorting the
        // keys.
        store->set("textSize", std::string("large"));
        store->set("histogramShowsRGB", false);
        store->set("exportMediumLongEdge", std::int64_t{3000});
        store->set("exportLastJPEGQuality", 92.0);
        store->set("exportLastDestinationBookmark", PreferenceBytes{'{', '}'});
        store->set("removed", true);
        store->remove("removed");
    }
    // The bytes 0x7b 0x7d split into the six-bit groups 30, 55 and 52, which Base64 writes as
    // "e30" with one "=" of padding. The quality keeps its ".0", which tells it from an integer
    // when read back.
    EXPECT_EQ(readFile(file), "{\n"
                              "  \"exportLastDestinationBookmark\" : {\n"
                              "    \"base64\" : \"e30=\"\n"
                              "  },\n"
                              "  \"exportLastJPEGQuality\" : 92.0,\n"
                              "  \"exportMediumLongEdge\" : 3000,\n"
                              "  \"histogramShowsRGB\" : false,\n"
                              "  \"textSize\" : \"large\"\n"
                              "}\n");
}

TEST_F(PreferencesStoreTest, AValueJsonCannotCarryIsLeftOutAndTheRestIsSaved)
{
    {
        auto store = open();
        // JSON has no form for NaN, and its strings must be valid Unicode, which the bytes 0xff
        // 0xfe are not.
        store->set("notANumber", std::nan(""));
        store->set("notUtf8", std::string("\xff\xfe"));
        store->set("kept", std::int64_t{7});
        // Leaving values out does not count as a failed write. The NaN also stays readable from
        // memory until the store is gone.
        EXPECT_TRUE(store->flush());
        EXPECT_TRUE(std::isnan(*store->number("notANumber")));
    }
    auto reopened = open();
    EXPECT_EQ(reopened->integer("kept"), 7);
    EXPECT_FALSE(reopened->contains("notANumber"));
    EXPECT_FALSE(reopened->contains("notUtf8"));
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsSetAsideUnchangedAndTheStoreStartsEmpty)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // A single bad value makes the whole file unreadable. "e30" lacks its padding, and
    // 18446744073709551615 is 2^64 - 1, beyond the 2^63 - 1 that std::int64_t holds.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", "{\n  \"textSize\" : \"lar"},
        {"not an object", "[\"textSize\"]"},
        {"a null value", R"({"textSize": null})"},
        {"a list value", R"({"textSize": ["large"]})"},
        {"an untagged object", R"({"bookmark": {"data": "e30="}})"},
        {"a tag among others", R"({"bookmark": {"base64": "e30=", "more": 1}})"},
        {"bytes that are not Base64", R"({"bookmark": {"base64": "e30"}})"},
        {"a number too large", R"({"exportSmallLongEdge": 18446744073709551615})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock does not move between cases, so a file set aside by the case before would hold
        // number 1 and this one would get number 2.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        writeFile(file, c.text);

        auto store = open();
        const fs::path expectedAside =
            file.parent_path() / setAsideName("Preferences", setAsideStamp(clock->now()), 1, ".json");
        EXPECT_EQ(store->loadOutcome(),
                  PreferencesStore::LoadOutcome(PreferencesStore::SetAside{file, expectedAside}));
        EXPECT_EQ(readFile(expectedAside), c.text);
        // The file was moved, not copied, which leaves its place free for the new file written
        // below.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(store->contains("textSize"));

        store->set("textSize", std::string("medium"));
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(open()->string("textSize"), "medium");
        EXPECT_EQ(readFile(expectedAside), c.text);
    }
}

TEST_F(PreferencesStoreTest, ASecondSetAsideTheSameSecondTakesTheNextNumber)
{
    fs::create_directories(file.parent_path());
    writeFile(file, "not JSON");
    // This store is dropped at once. Its only effect is to move the first file aside under number
    // 1.
    open();
    writeFile(file, "not JSON either");
    auto store = open();
    const fs::path second =
        file.parent_path() / setAsideName("Preferences", setAsideStamp(clock->now()), 2, ".json");
    EXPECT_EQ(store->loadOutcome(), PreferencesStore::LoadOutcome(PreferencesStore::SetAside{file, second}));
    EXPECT_EQ(readFile(second), "not JSON either");
}

TEST_F(PreferencesStoreTest, AnUnreadableFileThatCannotBeSetAsideIsNeverWritten)
{
    fs::create_directories(file.parent_path());
    writeFile(file, "{\"savedFilmBaseLibrary.v1\": {\"base64\": ");
    std::unique_ptr<PreferencesStore> store;
    {
        // The fault lasts only for this block. Later renames would work again, so the refusals
        // below show that the store decided at load time not to write.
        brisane::atomicfile::InjectedFault cannotMove(brisane::atomicfile::FaultPoint::rename, EACCES);
        store = open();
    }
    EXPECT_EQ(store->loadOutcome(), PreferencesStore::LoadOutcome(PreferencesStore::KeptUnreadable{file}));
    EXPECT_FALSE(store->writesFile());

    store->set("textSize", std::string("large"));
    EXPECT_EQ(store->string("textSize"), "large");  // kept in memory for this run
    EXPECT_FALSE(store->flush());
    // Destroying a store normally saves its values, so this checks that the last save is held back
    // as well.
    store.reset();
    EXPECT_EQ(readFile(file), "{\"savedFilmBaseLibrary.v1\": {\"base64\": ");
    EXPECT_EQ(filesIn(file.parent_path()), 1u);
}

// A read that failed for want of descriptors or memory says nothing about the file: a good
// file is neither set aside nor overwritten by this run's values.
TEST_F(PreferencesStoreTest, AReadThatRanOutOfResourcesLeavesAGoodFileAlone)
{
    fs::create_directories(file.parent_path());
    // The temporary store is destroyed at the end of the statement, which writes the file that is
    // compared below.
    open()->set("textSize", std::string("large"));
    const std::string saved = readFile(file);
    for (int error : {EMFILE, ENFILE, ENOMEM, ENOBUFS}) {
        SCOPED_TRACE(error);
        std::unique_ptr<PreferencesStore> store;
        {
            brisane::atomicfile::InjectedFault outOfResources(brisane::atomicfile::FaultPoint::open, error);
            store = open();
        }
        EXPECT_EQ(store->loadOutcome(), PreferencesStore::LoadOutcome(PreferencesStore::KeptUnreadable{file}));
        // Differs from the saved value, so a write that slipped through would change the file.
        store->set("textSize", std::string("small"));
        EXPECT_FALSE(store->flush());
        store.reset();
        EXPECT_EQ(readFile(file), saved);
        EXPECT_EQ(filesIn(file.parent_path()), 1u);
    }
    EXPECT_EQ(open()->string("textSize"), "large");
}

TEST_F(PreferencesStoreTest, AFailedWriteKeepsThePreviousFileAndTheNextFlushWritesAgain)
{
    auto store = open();
    store->set("textSize", std::string("small"));
    ASSERT_TRUE(store->flush());
    const std::string before = readFile(file);
    {
        // Closing fails late in a save, when the new content has been handed over but must not yet
        // take the place of the old file.
        brisane::atomicfile::InjectedFault fault(brisane::atomicfile::FaultPoint::close, EIO);
        store->set("textSize", std::string("large"));
        EXPECT_FALSE(store->flush());
    }
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(filesIn(file.parent_path()), 1u);
    EXPECT_EQ(store->string("textSize"), "large");
    // Memory and file differ at this point: string() answers from memory with "large", while
    // readFileBack() shows the "small" that is still on disk.
    EXPECT_EQ(store->readFileBack()->at("textSize"), PreferenceValue(std::string("small")));

    // Nothing was set in between, so the value from the failed write must still be waiting to be
    // saved.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->readFileBack()->at("textSize"), PreferenceValue(std::string("large")));
}

TEST_F(PreferencesStoreTest, ReadingLeavesTheFileAloneAndClearsWhatAnInterruptedSaveLeft)
{
    fs::create_directories(file.parent_path());
    writeFile(file, R"({"textSize": "large"})");
    // The name is built by the same library as the saving temporaries, so opening the store can
    // recognize the file as the remains of a save to this path.
    const fs::path leftover = brisane::atomicfile::savingTemporaryFor(file, brisane::Uuid::random());
    writeFile(leftover, "{\"textSize\": \"sm");

    auto store = open();
    EXPECT_EQ(store->string("textSize"), "large");
    EXPECT_FALSE(fs::exists(leftover));
    // The text was written on one line, unlike the indented form the store writes, so even a
    // rewrite with equal values would show.
    EXPECT_EQ(readFile(file), R"({"textSize": "large"})");
}

TEST_F(PreferencesStoreTest, WithoutAFileTheStoreKeepsValuesInMemory)
{
    // With no path there is nowhere to write, so flush() reports false and readFileBack() has
    // nothing to return, while set and read work as usual.
    PreferencesStore store(std::nullopt, clock);
    store.set("textSize", std::string("large"));
    EXPECT_EQ(store.string("textSize"), "large");
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.readFileBack());
}

}  // namespace
}  // namespace quessel
