// The saved film-base library: stored as bytes of compact JSON, read back strictly; data that
// cannot be read is copied aside and checked on disk before the original key goes, and when
// that cannot be done safely, saving stays off for the session. The film type a base sample
// implies.
#include <cerrno>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/platform/AtomicFileFaults.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/FilmTypeImpliedByBaseSample.h"
#include "app/workspace/persistence/SetAside.h"
#include "tests/app/workspace/persistence/ManualTime.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using brisane::FilmType;

// Compared character by character with what() of the thrown error, so a change of wording in the
// library has to be made here too.
constexpr const char* cannotSaveThisSession =
    "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.";
constexpr const char* notAValidNumber = "This film base couldn't be saved because its measurement isn't a valid number.";

PreferenceBytes preferenceBytesOf(std::string_view text)
{
    return PreferenceBytes(text.begin(), text.end());
}

// The rectangle and channel values are sums of powers of two, so they have short exact decimals,
// and the date falls on a whole second. The expected JSON text further down is spelled out from
// these values and changes with them.
SavedFilmBase portraBase()
{
    SavedFilmBase base;
    base.id = *brisane::Uuid::fromString("6F9619FF-8B86-4011-B42D-00C04FC964FF");
    base.name = "Portra 400, roll 12";
    base.sample.normalizedRect = {0.25, 0.5, 0.125, 0.0625};
    base.sample.red = 0.75;
    base.sample.green = 0.5;
    base.sample.blue = 0.25;
    base.sample.measuredColorSpace = "display-p3";
    base.fenceFilmType = FilmType::colorNegative;
    base.donorResolvedFilmType = FilmType::colorNegative;
    base.donorFrameName = "roll12_frame03.tif";
    base.savedDate = sys_days{year{2026} / 12 / 13} + 11h + 34min + 8s;
    return base;
}

// Covers what portraBase leaves out: an absent colour space, the automatic film type, and 0.6,
// which has no exact binary form and so survives a round trip only if enough digits are written.
// The rectangle and the date are the ones from portraBase.
SavedFilmBase hp5Base()
{
    SavedFilmBase base = portraBase();
    base.id = *brisane::Uuid::fromString("00000000-0000-4000-8000-000000000001");
    base.name = "HP5";
    base.sample.red = base.sample.green = base.sample.blue = 0.6;
    base.sample.measuredColorSpace.reset();
    base.fenceFilmType = FilmType::blackAndWhite;
    base.donorResolvedFilmType = FilmType::automatic;
    base.donorFrameName = "hp5_01.tif";
    return base;
}

// One stored library entry as JSON text, with the member `without` left out and `savedDate`
// as the date's text.
std::string entryText(const std::string& without = "", const std::string& savedDate = "2026-12-13T11:34:08Z")
{
    // The values are finished JSON fragments, with their own quotes where they are strings. The
    // sample has no measuredColorSpace, which is optional, so the entry is still readable.
    std::vector<std::pair<std::string, std::string>> members = {
        {"donorFrameName", R"("f.tif")"},
        {"donorResolvedFilmType", R"("colorNegative")"},
        {"fenceFilmType", R"("colorNegative")"},
        {"id", R"("6F9619FF-8B86-4011-B42D-00C04FC964FF")"},
        {"name", R"("Portra")"},
        {"sample", R"({"blue":0.25,"green":0.5,"normalizedRect":{"height":1,"width":1,"x":0,"y":0},"red":0.75})"},
        {"savedDate", "\"" + savedDate + "\""},
    };
    std::string text = "{";
    // A length above 1 means that a member already follows the opening brace, so the comma is
    // right even when the first member, donorFrameName, is the one left out. The default empty
    // name matches no member and gives the complete entry.
    for (const auto& [key, value] : members)
        if (key != without)
            text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":" + value);
    return text + "}";
}

class FilmBaseLibraryTest : public ::testing::Test {
protected:
    // Each call builds a new store over the same file, which is how the tests imitate a restart or
    // look at what reached the disk.
    std::unique_ptr<PreferencesStore> openStore() { return std::make_unique<PreferencesStore>(file, clock); }

    // Builds the expected name from the same clock that the library is given. It matches only
    // while the clock reads the same as it did during load.
    std::string setAsideKey(int number) const
    {
        return setAsideName(FilmBaseLibrary::key, setAsideStamp(clock->now()), number);
    }

    // Must stay declared before the file path, because members are initialised in declaration
    // order and the path is built from the folder.
    test::TemporaryDirectory folder;
    fs::path file = folder / "Preferences.json";
    std::shared_ptr<test::ManualWallClock> clock = std::make_shared<test::ManualWallClock>();
};

TEST_F(FilmBaseLibraryTest, ASavedLibraryIsReadBackInOrderAfterARestart)
{
    {
        // The store and the library are destroyed at the end of this block, so the second half can
        // find the list only through the file.
        auto store = openStore();
        FilmBaseLibrary library(*store, clock);
        // A key that was never stored is an ordinary empty library and not a failed read: the
        // result equals a default Loaded.
        EXPECT_EQ(library.load(), FilmBaseLibrary::Loaded{});
        library.save({portraBase(), hp5Base()});
    }
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    const FilmBaseLibrary::Loaded loaded = library.load();
    EXPECT_EQ(loaded.library, (std::vector{portraBase(), hp5Base()}));
    EXPECT_FALSE(loaded.couldNotBeRead);
    EXPECT_FALSE(loaded.setAsideKey);
    EXPECT_TRUE(store->bytes(FilmBaseLibrary::key)) << "stored as bytes";
}

TEST_F(FilmBaseLibraryTest, TheStoredBytesAreCompactJsonWithSortedKeysAndInternetDates)
{
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    library.save({portraBase()});
    const PreferenceBytes stored = *store->bytes(FilmBaseLibrary::key);
    EXPECT_EQ(std::string(stored.begin(), stored.end()),
              R"([{"donorFrameName":"roll12_frame03.tif","donorResolvedFilmType":"colorNegative",)"
              R"("fenceFilmType":"colorNegative","id":"6F9619FF-8B86-4011-B42D-00C04FC964FF",)"
              R"("name":"Portra 400, roll 12","sample":{"blue":0.25,"green":0.5,"measuredColorSpace":"display-p3",)"
              R"("normalizedRect":{"height":0.0625,"width":0.125,"x":0.25,"y":0.5},"red":0.75},)"
              R"("savedDate":"2026-12-13T11:34:08Z"}])");
}

TEST_F(FilmBaseLibraryTest, AnEmptyListIsStoredAsAnEmptyArray)
{
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    library.save({portraBase()});
    library.save({});
    // Saving replaces the whole list, and an empty one keeps its key with the two bytes of an
    // empty array instead of removing it.
    EXPECT_EQ(store->bytes(FilmBaseLibrary::key), preferenceBytesOf("[]"));
    EXPECT_EQ(library.load(), FilmBaseLibrary::Loaded{});
}

TEST_F(FilmBaseLibraryTest, ABaseSavedWithAFractionOfASecondReadsBackUnequal)
{
    SavedFilmBase fresh = portraBase();
    // The stored date has whole seconds only: 11:34:08.250 is written as 11:34:08Z. A base kept in
    // memory with a fraction therefore differs from its own stored copy, and code that compares
    // the two has to allow for that.
    fresh.savedDate += 250ms;
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    library.save({fresh});
    const std::vector<SavedFilmBase> readBack = FilmBaseLibrary(*store, clock).load().library;
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_NE(readBack.front(), fresh);
    EXPECT_EQ(readBack.front(), portraBase());
}

TEST_F(FilmBaseLibraryTest, UnreadableDataIsCopiedAsideUnchangedAndTheKeyRemoved)
{
    {
        auto store = openStore();
        // Shows that the unmodified entry can be read, so a refusal below comes from what the case
        // changes and not from a mistake in entryText.
        store->set(std::string(FilmBaseLibrary::key), preferenceBytesOf("[" + entryText() + "]"));
        ASSERT_EQ(FilmBaseLibrary(*store, clock).load().library.size(), 1u) << "the entry the cases break is readable";
    }
    struct Case {
        const char* name;
        PreferenceValue stored;
    };
    // The first case pairs a good entry with a broken one: one bad entry makes the whole list
    // unreadable, and the good one is not rescued. The string case holds the same text as the
    // readable list, so only the stored type is wrong. The date with an offset names the same
    // instant as 11:34:08Z and is refused all the same, because only the Z form is accepted.
    const Case cases[] = {
        {"an entry without donorFrameName", preferenceBytesOf("[" + entryText() + "," + entryText("donorFrameName") + "]")},
        {"a string instead of bytes", std::string("[" + entryText() + "]")},
        {"a number instead of bytes", std::int64_t{1}},
        {"bytes that are not JSON", preferenceBytesOf("[{\"id\":")},
        {"an object instead of a list", preferenceBytesOf(entryText())},
        {"a date with a fraction", preferenceBytesOf("[" + entryText("", "2026-12-13T11:34:08.250Z") + "]")},
        {"a date with an offset", preferenceBytesOf("[" + entryText("", "2026-12-13T12:34:08+01:00") + "]")},
        {"a day that does not exist", preferenceBytesOf("[" + entryText("", "2026-02-30T11:34:08Z") + "]")},
        {"an unknown film type", preferenceBytesOf(R"([{"fenceFilmType":"slide"}])")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case without earlier set-aside copies. The clock gives the same stamp each
        // time, so a copy left by the previous case would take number 1 and push this one to 2.
        fs::remove(file);
        {
            // Written and closed before the library opens its own store, so load meets the damaged
            // value as it comes from the file.
            auto store = openStore();
            store->set(std::string(FilmBaseLibrary::key), c.stored);
        }
        {
            auto store = openStore();
            FilmBaseLibrary library(*store, clock);
            const FilmBaseLibrary::Loaded loaded = library.load();
            EXPECT_TRUE(loaded.library.empty());
            EXPECT_TRUE(loaded.couldNotBeRead);
            EXPECT_EQ(loaded.setAsideKey, setAsideKey(1));
            EXPECT_FALSE(library.savingSwitchedOff());
            library.save({hp5Base()});  // saving goes on as usual
        }
        auto store = openStore();
        // Compares the whole value and its type: a string is set aside as a string and a number as
        // a number, not converted to bytes.
        EXPECT_EQ(store->value(setAsideKey(1)), c.stored);
        // The new list stands alone under the original key; nothing from the copy set aside is
        // merged back into it.
        EXPECT_EQ(FilmBaseLibrary(*store, clock).load().library, std::vector{hp5Base()});
    }
}

TEST_F(FilmBaseLibraryTest, ATakenSetAsideKeyIsNumberedFromTwo)
{
    auto store = openStore();
    store->set(setAsideKey(1), std::string("an earlier unreadable library"));
    store->set(std::string(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
    FilmBaseLibrary library(*store, clock);
    // Number 1 is occupied under the same stamp, so the copy goes to the next free number and the
    // earlier copy is left as it was.
    EXPECT_EQ(library.load().setAsideKey, setAsideName(FilmBaseLibrary::key, setAsideStamp(clock->now()), 2));
    EXPECT_EQ(store->string(setAsideKey(1)), "an earlier unreadable library");
    EXPECT_EQ(store->bytes(setAsideKey(2)), preferenceBytesOf("not JSON"));
}

TEST_F(FilmBaseLibraryTest, WhenEverySetAsideKeyIsTakenNothingMovesAndSavingStaysOff)
{
    {
        auto store = openStore();
        // Takes the numbers 1 to 1000, after which load finds no free name and gives up instead of
        // overwriting one.
        for (int number = 1; number <= 1000; ++number)
            store->set(setAsideKey(number), std::int64_t{number});
        store->set(std::string(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
    }
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    const FilmBaseLibrary::Loaded loaded = library.load();
    EXPECT_TRUE(loaded.library.empty());
    // A failed read without a set-aside key is how a caller can tell that the data is still under
    // its original key. A successful move reports the key and leaves saving on.
    EXPECT_TRUE(loaded.couldNotBeRead);
    EXPECT_FALSE(loaded.setAsideKey);
    EXPECT_TRUE(library.savingSwitchedOff());
    EXPECT_EQ(store->bytes(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));

    // The second attempt shows that the refusal lasts and is not used up by the first error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            library.save({hp5Base()});
            ADD_FAILURE() << "saved although the unreadable library is still in place";
        } catch (const FilmBaseLibraryError& error) {
            EXPECT_EQ(error.reason(), FilmBaseLibraryError::Reason::savingSwitchedOff);
            EXPECT_STREQ(error.what(), cannotSaveThisSession);
        }
    }
    // Reads through a second store, so the check is on the file and not on what the first store
    // holds in memory.
    EXPECT_EQ(openStore()->bytes(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
}

TEST_F(FilmBaseLibraryTest, ACopyThatDoesNotReachTheDiskLeavesTheOriginalAndSwitchesSavingOff)
{
    {
        auto store = openStore();
        store->set(std::string(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
    }
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    // Declared outside the block so that the result outlives the injected fault, which covers the
    // load alone.
    FilmBaseLibrary::Loaded loaded;
    {
        // The copy is made in memory, but writing the file fails: the read-back from disk
        // does not find it.
        brisane::atomicfile::InjectedFault fault(brisane::atomicfile::FaultPoint::close, EIO);
        loaded = library.load();
    }
    EXPECT_TRUE(loaded.couldNotBeRead);
    EXPECT_FALSE(loaded.setAsideKey);
    EXPECT_TRUE(library.savingSwitchedOff());
    // The original key may go only after its copy has been read back from disk. Since that check
    // failed, both values remain in the store, and a later write can only add the copy, not lose
    // the original.
    EXPECT_EQ(store->bytes(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
    EXPECT_EQ(store->bytes(setAsideKey(1)), preferenceBytesOf("not JSON")) << "the copy stays too";
    // Even an empty list is refused, since storing it would overwrite the unreadable original.
    EXPECT_THROW(library.save({}), FilmBaseLibraryError);
    // Closes the store before the file is read, so anything it still does on closing is included
    // in the check. The library refers to this store and must not be used after this line.
    store.reset();
    EXPECT_EQ(openStore()->bytes(FilmBaseLibrary::key), preferenceBytesOf("not JSON"));
}

TEST_F(FilmBaseLibraryTest, AMeasurementThatIsNotANumberIsNotSaved)
{
    auto store = openStore();
    FilmBaseLibrary library(*store, clock);
    // Puts a good list in place first, so the end of the test can show that a refused save leaves
    // the earlier one untouched.
    library.save({hp5Base()});
    // JSON has no form for NaN or infinity; HUGE_VAL is positive infinity with IEEE doubles.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        SavedFilmBase broken = portraBase();
        broken.sample.green = bad;
        try {
            library.save({hp5Base(), broken});
            ADD_FAILURE() << "saved a measurement of " << bad;
        } catch (const FilmBaseLibraryError& error) {
            EXPECT_EQ(error.reason(), FilmBaseLibraryError::Reason::measurementNotANumber);
            EXPECT_STREQ(error.what(), notAValidNumber);
        }
    }
    // The refusal covers the whole list: the valid entry beside the broken one does not cause a
    // partial write.
    EXPECT_EQ(FilmBaseLibrary(*store, clock).load().library, std::vector{hp5Base()});
    // A bad measurement concerns that call only, unlike an unreadable library, which stops saving
    // for the session.
    EXPECT_FALSE(library.savingSwitchedOff());
}

TEST_F(FilmBaseLibraryTest, APreferencesFileLeftInPlaceCountsAsALibraryThatCouldNotBeSetAside)
{
    // Cut off inside the Base64 string, with no closing quote or braces, so the whole preferences
    // file fails to parse and not just one value.
    const std::string unreadable = R"({"savedFilmBaseLibrary.v1": {"base64": "W3siaWQi)";
    {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the store opens it.
        std::ofstream(file, std::ios::binary) << unreadable;
    }
    std::unique_ptr<PreferencesStore> store;
    {
        // The rename fails only while the store is being opened, so the damaged file stays where
        // it is. The fault is gone by the time load runs, so the library must learn from the store
        // that the file was left in place.
        brisane::atomicfile::InjectedFault cannotMove(brisane::atomicfile::FaultPoint::rename, EACCES);
        store = openStore();
    }
    FilmBaseLibrary library(*store, clock);
    EXPECT_EQ(library.load(), (FilmBaseLibrary::Loaded{.library = {}, .couldNotBeRead = true, .setAsideKey = std::nullopt}));
    EXPECT_TRUE(library.savingSwitchedOff());
    // A save here would replace a file that may still hold the user's film bases.
    EXPECT_THROW(library.save({hp5Base()}), FilmBaseLibraryError);
}

TEST(FilmTypeImpliedByBaseSample, EqualChannelsAreBlackAndWhiteAndATintIsColourNegative)
{
    struct Case {
        const char* name;
        double red, green, blue;
        std::optional<FilmType> expected;
    };
    // The ratio is the largest channel over the smallest: 0.57 over 0.5 is 1.14 and still black
    // and white, 1.18 gives no answer, and 1.2 is already colour negative. Channels are first
    // brought into 0 to 1, so 1.5 against 0.95 becomes 1 over 0.95, about 1.05, where the raw
    // values would give 1.58. A smallest channel of 0 counts as 1e-5, which avoids a division by
    // zero: 0.6 over it is about 60000, and all black gives 1.
    const Case cases[] = {
        {"equal channels", 0.5, 0.5, 0.5, FilmType::blackAndWhite},
        {"ratio 1.14 exactly", 0.57, 0.5, 0.5, FilmType::blackAndWhite},
        {"ratio 2.67", 0.8, 0.5, 0.3, FilmType::colorNegative},
        {"ratio 1.18, undecided", 0.59, 0.53, 0.5, std::nullopt},
        {"ratio 1.2 exactly", 0.6, 0.5, 0.5, FilmType::colorNegative},
        {"a black channel", 0.6, 0.3, 0.0, FilmType::colorNegative},
        {"a negative channel counts as 0", 0.6, 0.6, -0.2, FilmType::colorNegative},
        {"a channel above 1 counts as 1", 1.5, 0.95, 0.95, FilmType::blackAndWhite},
        {"a channel that is not finite counts as 0", 0.5, std::nan(""), 0.5, FilmType::colorNegative},
        {"all black: 1e-5 over 1e-5", 0.0, 0.0, 0.0, FilmType::blackAndWhite},
    };
    for (const Case& c : cases) {
        brisane::FilmBaseSample sample;
        sample.red = c.red;
        sample.green = c.green;
        sample.blue = c.blue;
        // An empty optional is a real answer here, meaning that the sample does not decide the
        // film type.
        EXPECT_EQ(filmTypeImpliedByBaseSample(sample), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quessel
