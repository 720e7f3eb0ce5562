// The user's preferences: what a fresh start proposes, what stored values of every kind read as
// after a restart (the Open panel's folder and the main window's frame among them), the
// assignment rule (an equal value is written again but not announced), the export sheet's
// initial state, and the export folder with real bookmarks: the access kept for the same
// folder, ended for another, refused for a bookmark of another folder, and a bookmark that
// cannot be made.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/platform/Tasks.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/ManualScheduler.h"
#include "tests/app/workspace/persistence/ManualTime.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Format = CustomExportOptions::Format;

// Runs the settings over a real preferences file in a temporary folder, with tasks stepped by a
// manual scheduler. A restart destroys the settings and the store and builds both again from the
// same file, so a test reads what a next launch would; the bookmarks, the runtime and the folder
// live on across it. Tests assign through the settings or plant raw values in the store, restart
// and read back. The export folder tests also wait for the worker that makes the bookmark, then
// compare the writable folder with the number of accesses the bookmarks hold.
class AppSettingsTest : public ::testing::Test {
protected:
    // Each store opens the same file with the same clock, so a new one finds what the previous one
    // wrote.
    std::unique_ptr<PreferencesStore> openStore() { return std::make_unique<PreferencesStore>(file, clock); }

    // A fresh start: the store reads the file, the settings read the store.
    void restart()
    {
        // The settings go before the store, because they were built on a reference to it.
        settings.reset();
        store.reset();  // writes what is waiting before the next one reads
        store = openStore();
        settings = std::make_unique<AppSettings>(*store, bookmarks, runtime);
    }

    // Stores raw values as an earlier run (or another version) may have left them, then restarts.
    void restartWith(const PreferenceValues& values)
    {
        // The fixture's own store is closed first, so that a write it still has waiting cannot
        // land on top of the values planted below.
        settings.reset();
        store.reset();
        {
            // Lives in its own block: its end writes the values to the file before restart() opens
            // the next store. The resets inside restart() then find both pointers already empty.
            PreferencesStore earlier(file, clock);
            for (const auto& [key, value] : values)
                earlier.set(key, value);
        }
        restart();
    }

    void runTask(Task<void> task)
    {
        // The started task is kept until it is done. The scheduler is manual, so the task makes
        // progress while runUntil steps it, not by itself.
        Task<void> started = owner.start(std::move(task));
        ASSERT_TRUE(scheduler.runUntil([&] { return started.isDone(); }));
    }

    // Chooses the folder and waits until its bookmark is stored or reported as failed: the
    // bookmark is made on the one worker of the interactive lane, so a step posted by a job
    // submitted after it runs after its result.
    void chooseFolderAndWait(const fs::path& folder)
    {
        settings->rememberExportDestination(folder);
        scheduler.runUntilIdle();  // the task's first step hands the bookmark to the worker
        bool behind = false;
        runtime.pool(WorkerLane::interactive).submit([&] { scheduler.post([&] { behind = true; }); });
        ASSERT_TRUE(scheduler.runUntil([&] { return behind; }));
    }

    LocationAccessCheck accessCheck()
    {
        // Reading is allowed everywhere. Writing looks the path up in readOnly at the time of the
        // check, so a test can still add a folder after the bookmarks were built, but it must use
        // the same spelling.
        return {
            .canRead = [](const fs::path&) { return true; },
            .canWrite = [this](const fs::path& p) { return !readOnly.contains(p.native()); },
        };
    }

    // Declared first and so destroyed last: the store writes what is waiting when it goes, and its
    // file lies under this folder.
    test::TemporaryDirectory folder;
    // The "config" folder is not made here; the store has to create it on its first write, and
    // again after a test has deleted it.
    fs::path file = folder / "config" / "Preferences.json";
    std::shared_ptr<test::ManualWallClock> clock = std::make_shared<test::ManualWallClock>();
    std::set<std::string> readOnly;
    test::ManualScheduler scheduler;
    // chooseFolderAndWait depends on the single interactive worker: with two, its marker job could
    // overtake the one that makes the bookmark.
    TaskRuntime runtime{scheduler, WorkerPoolSizes{.interactive = 1, .background = 1}};
    SecurityScopedBookmarks bookmarks{accessCheck()};
    // openStore() uses file and clock, so both must be declared above this line. In the same way
    // the settings below need the store, the bookmarks and the runtime.
    std::unique_ptr<PreferencesStore> store = openStore();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(*store, bookmarks, runtime);
    // Declared last, so it is destroyed before the runtime and the scheduler its tasks run on.
    TaskOwner owner{runtime};
};

TEST_F(AppSettingsTest, AFreshStartProposesTheDefaults)
{
    EXPECT_EQ(settings->textSize(), TextSizeStep::small);
    EXPECT_TRUE(settings->histogramShowsRGB());
    EXPECT_EQ(settings->exportDefaultSize(), ExportSizePreset::full);
    EXPECT_EQ(settings->exportMediumLongEdge(), 3000);
    EXPECT_EQ(settings->exportSmallLongEdge(), 1600);
    EXPECT_EQ(settings->exportRawFormat(), RawExportFormat::jpegMaximum);
    EXPECT_EQ(settings->exportJPEGQuality(), JPEGQualityTier::high);
    EXPECT_EQ(settings->exportLastCounterWidth(), 4);
    EXPECT_FALSE(settings->exportLastFormat());
    EXPECT_FALSE(settings->exportLastDestination());
    EXPECT_FALSE(settings->openPanelLastFolder());
    EXPECT_FALSE(settings->mainWindowFrame());
    EXPECT_FALSE(settings->writableExportDestination());
    EXPECT_FALSE(settings->exportDestinationBookmarkFailed());
    // With no remembered format, the sheet is built from the preferences: the full size gives
    // "original" with a long edge of 0, and the high quality tier gives 92.
    EXPECT_EQ(settings->exportSheetInitialState(), (ExportSheetInitialState{
                                                       .format = Format::jpeg,
                                                       .sizeChoiceRaw = "original",
                                                       .longEdge = 0,
                                                       .quality = 92,
                                                       .pattern = "{name}_positive",
                                                       .dateFormatRaw = "hyphens",
                                                       .counterWidth = 4,
                                                   }));
    // The labels carry the current long edges, 3000 and 1600, and not fixed texts, so they follow
    // a change of either preference.
    EXPECT_EQ(settings->exportSizePresetLabel(ExportSizePreset::full), "Full Size (source resolution)");
    EXPECT_EQ(settings->exportSizePresetLabel(ExportSizePreset::medium), "Medium (3000 px)");
    EXPECT_EQ(settings->exportSizePresetLabel(ExportSizePreset::small), "Small (1600 px)");
    // The full size sets no limit, which is reported as no value and not as 0.
    EXPECT_FALSE(settings->presetLongEdge(ExportSizePreset::full));
}

TEST_F(AppSettingsTest, StoredValuesReadAfterARestartAsTheirKindAndRangeAllow)
{
    struct Case {
        const char* name;
        PreferenceValues stored;
        std::function<void(const AppSettings&)> check;
    };
    // Each case plants raw values and checks the getters after a restart. A value of the wrong
    // kind or an unknown name reads as the default, and so does a long edge of 0 or less for the
    // medium and small presets.
    const Case cases[] = {
        {"a medium long edge of 0 reads as 3000", {{"exportMediumLongEdge", std::int64_t{0}}},
         [](const AppSettings& s) { EXPECT_EQ(s.exportMediumLongEdge(), 3000); }},
        {"a negative medium long edge reads as 3000", {{"exportMediumLongEdge", std::int64_t{-20}}},
         [](const AppSettings& s) { EXPECT_EQ(s.exportMediumLongEdge(), 3000); }},
        {"a medium long edge of 100 stays, the preset gives 512", {{"exportMediumLongEdge", std::int64_t{100}}},
         [](const AppSettings& s) {
             // The getter returns the stored number, while the preset holds it between 512 and
             // 16384. So 100 reads back as 100, but the preset and its label say 512.
             EXPECT_EQ(s.exportMediumLongEdge(), 100);
             EXPECT_EQ(s.presetLongEdge(ExportSizePreset::medium), 512);
             EXPECT_EQ(s.exportSizePresetLabel(ExportSizePreset::medium), "Medium (512 px)");
         }},
        {"a medium long edge of 20000 gives the preset 16384", {{"exportMediumLongEdge", std::int64_t{20000}}},
         [](const AppSettings& s) {
             // The same at the upper end: 20000 is kept as stored and the preset stops at 16384.
             EXPECT_EQ(s.exportMediumLongEdge(), 20000);
             EXPECT_EQ(s.presetLongEdge(ExportSizePreset::medium), 16384);
         }},
        {"a small long edge of 0 reads as 1600, one of 900 stays",
         {{"exportSmallLongEdge", std::int64_t{0}}},
         [](const AppSettings& s) { EXPECT_EQ(s.exportSmallLongEdge(), 1600); }},
        {"a long edge stored as text is of the wrong kind", {{"exportMediumLongEdge", std::string("2000")}},
         [](const AppSettings& s) { EXPECT_EQ(s.exportMediumLongEdge(), 3000); }},
        {"a counter width of 0 reads as 4, a last long edge of 0 stays 0",
         {{"exportLastCounterWidth", std::int64_t{0}}, {"exportLastLongEdge", std::int64_t{0}}},
         [](const AppSettings& s) {
             // Zero is handled per key: it is no usable counter width, so 4 is returned, but it is
             // a valid last long edge, the same value a fresh sheet carries with "original".
             EXPECT_EQ(s.exportLastCounterWidth(), 4);
             EXPECT_EQ(s.exportLastLongEdge(), 0);
         }},
        {"the histogram mode stored as text reads as RGB", {{"histogramShowsRGB", std::string("false")}},
         [](const AppSettings& s) { EXPECT_TRUE(s.histogramShowsRGB()); }},
        {"the histogram mode stored as false reads as false", {{"histogramShowsRGB", false}},
         [](const AppSettings& s) { EXPECT_FALSE(s.histogramShowsRGB()); }},
        {"an unknown text size reads as small", {{"textSize", std::string("huge")}},
         [](const AppSettings& s) { EXPECT_EQ(s.textSize(), TextSizeStep::small); }},
        {"every raw value of the enumerations",
         {{"textSize", std::string("extraLarge")},
          {"exportDefaultSize", std::string("small")},
          {"exportRawFormat", std::string("tiff16")},
          {"exportJPEGQuality", std::string("maximum")}},
         [](const AppSettings& s) {
             EXPECT_EQ(s.textSize(), TextSizeStep::extraLarge);
             EXPECT_EQ(s.exportDefaultSize(), ExportSizePreset::small);
             EXPECT_EQ(s.exportRawFormat(), RawExportFormat::tiff16);
             EXPECT_EQ(s.exportJPEGQuality(), JPEGQualityTier::maximum);
             // No last format is stored here, so the sheet follows the preferences just read: the
             // TIFF raw format selects the TIFF format, small gives 1600 and the maximum tier
             // gives 100.
             EXPECT_EQ(s.exportSheetInitialState(), (ExportSheetInitialState{
                                                        .format = Format::tiff16,
                                                        .sizeChoiceRaw = "small",
                                                        .longEdge = 1600,
                                                        .quality = 100,
                                                        .pattern = "{name}_positive",
                                                        .dateFormatRaw = "hyphens",
                                                        .counterWidth = 4,
                                                    }));
         }},
        {"an unknown last format hides the other remembered sheet values",
         {{"exportLastFormat", std::string("png")},
          {"exportLastSizeChoice", std::string("custom")},
          {"exportLastLongEdge", std::int64_t{2400}},
          {"exportLastJPEGQuality", 85.0},
          {"exportLastNamingPattern", std::string("{name}_{counter}")}},
         [](const AppSettings& s) {
             // The last format decides whether the remembered sheet values are used at all. "png"
             // is not a known format, so the stored "custom" size and the counter pattern are
             // ignored and the defaults appear.
             EXPECT_FALSE(s.exportLastFormat());
             EXPECT_EQ(s.exportSheetInitialState().sizeChoiceRaw, "original");
             EXPECT_EQ(s.exportSheetInitialState().pattern, "{name}_positive");
         }},
        {"remembered sheet values come back as stored, unchecked",
         {{"exportLastFormat", std::string("dng")},
          {"exportLastSizeChoice", std::string("not a size")},
          {"exportLastLongEdge", std::int64_t{-7}},
          {"exportLastJPEGQuality", std::int64_t{85}},
          {"exportLastNamingPattern", std::string("{name}")},
          {"exportLastDateFormat", std::string("compact")},
          {"exportLastCounterWidth", std::int64_t{12}}},
         [](const AppSettings& s) {
             // A known format lets the rest through without a range check, even a long edge of -7.
             // The quality was stored as the integer 85 and still reads as a number, so the two
             // numeric kinds are both accepted for it.
             EXPECT_EQ(s.exportSheetInitialState(), (ExportSheetInitialState{
                                                        .format = Format::dng,
                                                        .sizeChoiceRaw = "not a size",
                                                        .longEdge = -7,
                                                        .quality = 85,
                                                        .pattern = "{name}",
                                                        .dateFormatRaw = "compact",
                                                        .counterWidth = 12,
                                                    }));
         }},
        {"the last destination", {{"exportLastDestinationPath", std::string("/photos/exports")}},
         [](const AppSettings& s) {
             EXPECT_EQ(s.exportLastDestination(), fs::path("/photos/exports"));
             // A remembered path alone gives no write access; that needs a folder chosen in this
             // run or a restored bookmark.
             EXPECT_FALSE(s.writableExportDestination());
         }},
        {"the Open panel's folder", {{"openPanelLastFolderPath", std::string("/photos/scans")}},
         [](const AppSettings& s) { EXPECT_EQ(s.openPanelLastFolder(), fs::path("/photos/scans")); }},
        {"a window frame off the desktop's origin",
         {{"mainWindowFrameX", std::int64_t{-300}},
          {"mainWindowFrameY", std::int64_t{-20}},
          {"mainWindowFrameWidth", std::int64_t{1200}},
          {"mainWindowFrameHeight", std::int64_t{800}}},
         [](const AppSettings& s) { EXPECT_EQ(s.mainWindowFrame(), (WindowFrame{-300, -20, 1200, 800})); }},
        {"a window frame without its height",
         {{"mainWindowFrameX", std::int64_t{0}},
          {"mainWindowFrameY", std::int64_t{0}},
          {"mainWindowFrameWidth", std::int64_t{1200}}},
         [](const AppSettings& s) { EXPECT_FALSE(s.mainWindowFrame()); }},
        {"a window frame of no width",
         {{"mainWindowFrameX", std::int64_t{0}},
          {"mainWindowFrameY", std::int64_t{0}},
          {"mainWindowFrameWidth", std::int64_t{0}},
          {"mainWindowFrameHeight", std::int64_t{800}}},
         [](const AppSettings& s) { EXPECT_FALSE(s.mainWindowFrame()); }},
        {"a window frame with a part stored as text or beyond any screen",
         {{"mainWindowFrameX", std::string("10")},
          {"mainWindowFrameY", std::int64_t{1} << 40},
          {"mainWindowFrameWidth", std::int64_t{1200}},
          {"mainWindowFrameHeight", std::int64_t{800}}},
         [](const AppSettings& s) { EXPECT_FALSE(s.mainWindowFrame()); }},
    };
    for (const Case& c : cases) {
        // The checks run inside each case's function, so this trace is what names the case in a
        // failure message.
        SCOPED_TRACE(c.name);
        store->flush();  // a write the last case's settings started ends before its folder goes
        // Deletes the whole settings folder, so keys of earlier cases cannot remain beside the
        // ones planted next.
        fs::remove_all(file.parent_path());
        restartWith(c.stored);
        c.check(*settings);
    }
}

TEST_F(AppSettingsTest, EveryAssignedValueComesBackAfterARestart)
{
    // The values from here to the restart differ from what a fresh start reads, so a setting that
    // was not stored would show up as its default.
    settings->setExportRawFormat(RawExportFormat::tiff16);
    settings->setExportJPEGQuality(JPEGQualityTier::maximum);
    settings->setExportLastFormat(Format::tiff16);
    settings->setExportLastSizeChoice("medium");
    settings->setExportLastLongEdge(2400);
    settings->setExportLastJPEGQuality(87.5);
    settings->setExportLastNamingPattern("{name}_{date}");
    settings->setExportLastDateFormat("compact");
    settings->setExportLastCounterWidth(3);
    settings->setTextSize(TextSizeStep::large);
    settings->setHistogramShowsRGB(false);
    settings->setExportDefaultSize(ExportSizePreset::medium);
    settings->setExportMediumLongEdge(100);  // setters do not clamp
    settings->setExportSmallLongEdge(900);
    settings->setExportLastDestination(folder / "exports");
    settings->setOpenPanelLastFolder(folder / "scans");
    settings->setMainWindowFrame({40, 32, 1480, 900});
    restart();

    EXPECT_EQ(settings->exportRawFormat(), RawExportFormat::tiff16);
    EXPECT_EQ(settings->exportJPEGQuality(), JPEGQualityTier::maximum);
    EXPECT_EQ(settings->textSize(), TextSizeStep::large);
    EXPECT_FALSE(settings->histogramShowsRGB());
    EXPECT_EQ(settings->exportDefaultSize(), ExportSizePreset::medium);
    // Comes back as the 100 that was assigned; neither the setter, the file nor the getter applies
    // the preset's lower limit of 512.
    EXPECT_EQ(settings->exportMediumLongEdge(), 100);
    EXPECT_EQ(settings->exportSmallLongEdge(), 900);
    EXPECT_EQ(settings->exportLastDestination(), folder / "exports");
    EXPECT_EQ(settings->openPanelLastFolder(), folder / "scans");
    EXPECT_EQ(settings->mainWindowFrame(), (WindowFrame{40, 32, 1480, 900}));
    // The frame is stored as separate integer keys, one for each part, and this looks at one of
    // them directly.
    EXPECT_EQ(store->value("mainWindowFrameWidth"), PreferenceValue(std::int64_t{1480}));
    // A last format is stored now, so the remembered values win over the preferences: "medium"
    // comes with the remembered 2400, not with the 512 that the medium preset would give for its
    // stored 100.
    EXPECT_EQ(settings->exportSheetInitialState(), (ExportSheetInitialState{
                                                       .format = Format::tiff16,
                                                       .sizeChoiceRaw = "medium",
                                                       .longEdge = 2400,
                                                       .quality = 87.5,
                                                       .pattern = "{name}_{date}",
                                                       .dateFormatRaw = "compact",
                                                       .counterWidth = 3,
                                                   }));
    // Each kept its kind in the file.
    EXPECT_EQ(store->value("exportLastJPEGQuality"), PreferenceValue(87.5));
    EXPECT_EQ(store->value("exportLastLongEdge"), PreferenceValue(std::int64_t{2400}));
    // A boolean must be stored as a boolean: the text "false" would read back as the default,
    // true.
    EXPECT_EQ(store->value("histogramShowsRGB"), PreferenceValue(false));
    EXPECT_EQ(store->value("textSize"), PreferenceValue(std::string("large")));

    // Absent values remove their keys.
    settings->setExportLastFormat(std::nullopt);
    settings->setExportLastDestination(std::nullopt);
    restart();
    // Looks in the store itself, because the getter also returns nothing for an unknown name that
    // is still stored.
    EXPECT_FALSE(store->contains("exportLastFormat"));
    EXPECT_FALSE(store->contains("exportLastDestinationPath"));
    EXPECT_FALSE(settings->exportLastFormat());
}

TEST_F(AppSettingsTest, AnUnchangedValueIsWrittenAgainButNotAnnounced)
{
    struct Case {
        const char* name;
        const char* key;
        // The signal to count, held as a member pointer so that one loop can connect a different
        // signal for each case.
        void (AppSettings::*changed)();
        std::function<void(AppSettings&)> assignCurrent;
        std::function<void(AppSettings&)> assignOther;
    };
    // assignCurrent passes the value the setting has on a fresh start, and assignOther one that
    // differs from it. The cases cover enumeration, boolean, integer, floating-point and text
    // settings.
    const Case cases[] = {
        {"textSize", "textSize", &AppSettings::textSizeChanged,
         [](AppSettings& s) { s.setTextSize(TextSizeStep::small); },
         [](AppSettings& s) { s.setTextSize(TextSizeStep::medium); }},
        {"histogramShowsRGB", "histogramShowsRGB", &AppSettings::histogramShowsRGBChanged,
         [](AppSettings& s) { s.setHistogramShowsRGB(true); }, [](AppSettings& s) { s.setHistogramShowsRGB(false); }},
        {"exportMediumLongEdge", "exportMediumLongEdge", &AppSettings::exportMediumLongEdgeChanged,
         [](AppSettings& s) { s.setExportMediumLongEdge(3000); },
         [](AppSettings& s) { s.setExportMediumLongEdge(2000); }},
        {"exportLastJPEGQuality", "exportLastJPEGQuality", &AppSettings::exportLastJPEGQualityChanged,
         [](AppSettings& s) { s.setExportLastJPEGQuality(0); }, [](AppSettings& s) { s.setExportLastJPEGQuality(90); }},
        {"exportLastNamingPattern", "exportLastNamingPattern", &AppSettings::exportLastNamingPatternChanged,
         [](AppSettings& s) { s.setExportLastNamingPattern(""); },
         [](AppSettings& s) { s.setExportLastNamingPattern("{name}"); }},
        {"exportDefaultSize", "exportDefaultSize", &AppSettings::exportDefaultSizeChanged,
         [](AppSettings& s) { s.setExportDefaultSize(ExportSizePreset::full); },
         [](AppSettings& s) { s.setExportDefaultSize(ExportSizePreset::small); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int announced = 0;
        QObject::connect(settings.get(), c.changed, settings.get(), [&] { ++announced; });
        // Takes the key out behind the settings' back, so finding it after the assignment proves
        // that the setter wrote it although the value was equal.
        store->remove(c.key);
        c.assignCurrent(*settings);
        EXPECT_EQ(announced, 0);
        EXPECT_TRUE(store->contains(c.key)) << "written again";
        c.assignOther(*settings);
        EXPECT_EQ(announced, 1);
        // The value assigned a second time is now the current one, so the count stays at 1.
        c.assignOther(*settings);
        EXPECT_EQ(announced, 1);
        // The connected function refers to this iteration's counter, so it must be disconnected
        // before the counter goes out of scope.
        settings->disconnect();
    }
}

TEST_F(AppSettingsTest, ChoosingAFolderMakesItWritableRemembersItAndStoresItsBookmark)
{
    const fs::path exports = folder / "exports";
    fs::create_directory(exports);
    int lastDestinationChanges = 0;
    QObject::connect(settings.get(), &AppSettings::exportLastDestinationChanged, [&] { ++lastDestinationChanges; });

    chooseFolderAndWait(exports);
    EXPECT_EQ(settings->writableExportDestination(), exports);
    EXPECT_EQ(settings->exportLastDestination(), exports);
    // The path is announced once for the whole choice; storing the bookmark afterwards must not
    // announce it again.
    EXPECT_EQ(lastDestinationChanges, 1);
    EXPECT_FALSE(settings->exportDestinationBookmarkFailed());
    // Later steps restart and restore from these bytes, so the test stops here if they are
    // missing.
    ASSERT_TRUE(store->bytes("exportLastDestinationBookmark"));

    // The next launch restores the access from the bookmark.
    restart();
    // The path and the bookmark are both stored, but the folder is not writable until the restore
    // task has run.
    EXPECT_FALSE(settings->writableExportDestination());
    runTask(settings->restoreExportDestinationAccess());
    EXPECT_EQ(settings->writableExportDestination(), exports);
    // Exactly one access is held. A higher count would need more than one release to end it.
    EXPECT_EQ(bookmarks.accessCount(exports), 1);
}

TEST_F(AppSettingsTest, TheSameFolderKeepsItsAccessAndAnotherEndsIt)
{
    const fs::path first = folder / "first";
    const fs::path second = folder / "second";
    fs::create_directory(first);
    fs::create_directory(second);
    chooseFolderAndWait(first);
    // The restart and restore make the access one that was started from the bookmark, which the
    // count below can follow.
    restart();
    runTask(settings->restoreExportDestinationAccess());
    ASSERT_EQ(bookmarks.accessCount(first), 1);

    chooseFolderAndWait(folder / "first" / "." / "");  // the same folder, spelled otherwise
    // The paths differ as text but name the same folder, so the running access is neither ended
    // nor started a second time.
    EXPECT_EQ(bookmarks.accessCount(first), 1);
    EXPECT_EQ(settings->writableExportDestination(), first) << "the spelling whose access was started";

    chooseFolderAndWait(second);
    // Choosing a different folder gives back the access to the old one, so accesses do not pile up
    // over a run.
    EXPECT_EQ(bookmarks.accessCount(first), 0);
    EXPECT_EQ(settings->writableExportDestination(), second);
}

TEST_F(AppSettingsTest, MovingTheLastDestinationElsewhereEndsTheAccessButClearingItDoesNot)
{
    const fs::path exports = folder / "exports";
    fs::create_directory(exports);
    chooseFolderAndWait(exports);
    restart();
    runTask(settings->restoreExportDestinationAccess());
    ASSERT_EQ(bookmarks.accessCount(exports), 1);

    // Clearing removes just the remembered path. The folder stays writable and its access stays
    // held.
    settings->setExportLastDestination(std::nullopt);
    EXPECT_EQ(settings->writableExportDestination(), exports);
    EXPECT_EQ(bookmarks.accessCount(exports), 1);

    // This folder was never created: the path naming another place is enough to end the access.
    settings->setExportLastDestination(folder / "elsewhere");
    EXPECT_FALSE(settings->writableExportDestination());
    EXPECT_EQ(bookmarks.accessCount(exports), 0);
}

TEST_F(AppSettingsTest, ABookmarkOfAnotherFolderThanTheRememberedPathRestoresNothing)
{
    const fs::path exports = folder / "exports";
    const fs::path other = folder / "other";
    const fs::path link = folder / "link to exports";
    fs::create_directory(exports);
    fs::create_directory(other);
    // The link gives the exports folder a second path, so the comparison must go by the folder
    // reached and not by the text.
    fs::create_directory_symlink(exports, link);
    // The bookmark is made once, for exports. The loop then changes just the remembered path
    // beside it.
    chooseFolderAndWait(exports);

    struct Case {
        const char* name;
        std::string rememberedPath;
        bool restored;
    };
    const Case cases[] = {
        {"the same folder", exports.string(), true},
        {"the folder through a symbolic link", link.string(), true},
        {"the folder with a trailing separator", exports.string() + "/", true},
        {"another folder", other.string(), false},
        {"a folder that is gone", (folder / "gone").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the store: setting the path through the settings could end an
        // access, while here a mismatch must be met by the restore itself.
        store->set("exportLastDestinationPath", c.rememberedPath);
        restart();
        runTask(settings->restoreExportDestinationAccess());
        EXPECT_EQ(settings->writableExportDestination().has_value(), c.restored);
        // The has_value check alone would miss an access that was started for the comparison and
        // left open, so the count is checked as well.
        EXPECT_EQ(bookmarks.accessCount(exports), c.restored ? 1 : 0) << "a mismatching access is ended";
        // The bookmarks outlive a restart, so a restored access must be given back here or the
        // next case would start with a count of 1. The stored bookmark is not lost by this, as the
        // next case restores from it.
        settings->releaseWritableExportDestination();
        ASSERT_EQ(bookmarks.accessCount(exports), 0);
    }

    // Without a remembered path, the bookmark's folder is accepted.
    store->remove("exportLastDestinationPath");
    restart();
    runTask(settings->restoreExportDestinationAccess());
    EXPECT_EQ(settings->writableExportDestination(), exports);
}

TEST_F(AppSettingsTest, ARestoreFindsNothingToDoWithoutABookmarkOrWithAWritableFolder)
{
    // Nothing is stored yet: the task must still finish, since runTask waits for it, and leave no
    // writable folder.
    runTask(settings->restoreExportDestinationAccess());
    EXPECT_FALSE(settings->writableExportDestination());

    const fs::path exports = folder / "exports";
    const fs::path chosen = folder / "chosen";
    fs::create_directory(exports);
    fs::create_directory(chosen);
    chooseFolderAndWait(exports);
    restart();
    // Called without waiting for its bookmark, so the one stored for exports may still be there
    // when the restore starts. The folder chosen in this run must win over it.
    settings->rememberExportDestination(chosen);
    runTask(settings->restoreExportDestinationAccess());
    EXPECT_EQ(settings->writableExportDestination(), chosen);
    // The restore must not open the old folder's access, or must have given it back.
    EXPECT_EQ(bookmarks.accessCount(exports), 0);
}

TEST_F(AppSettingsTest, AStaleBookmarkIsReplacedByTheFreshOne)
{
    const fs::path exports = folder / "exports";
    fs::create_directory(exports);
    chooseFolderAndWait(exports);
    const auto original = store->bytes("exportLastDestinationBookmark");
    const fs::path replacement = folder / "exports.new";
    fs::create_directory(replacement);  // made while the old one exists: another inode
    fs::remove(exports);
    // The same path now leads to a different directory, so the stored bookmark no longer matches
    // what it was made from.
    fs::rename(replacement, exports);

    restart();
    runTask(settings->restoreExportDestinationAccess());
    // The folder is still restored by its path, and the bookmark is made anew so that the next
    // launch finds a matching one.
    EXPECT_EQ(settings->writableExportDestination(), exports);
    // Checked first, because a missing bookmark would also count as different from the original
    // below.
    ASSERT_TRUE(store->bytes("exportLastDestinationBookmark"));
    EXPECT_NE(store->bytes("exportLastDestinationBookmark"), original);
}

TEST_F(AppSettingsTest, ABookmarkThatCannotBeMadeIsReportedAndTheOldOneStays)
{
    const fs::path exports = folder / "exports";
    const fs::path readOnlyFolder = folder / "read only";
    fs::create_directory(exports);
    fs::create_directory(readOnlyFolder);
    // From here canWrite refuses this folder, which is what makes its bookmark fail. The directory
    // itself keeps its normal permissions.
    readOnly.insert(readOnlyFolder.native());
    // A first, successful choice puts a bookmark in the store, so the test can see whether the
    // failure overwrites it.
    chooseFolderAndWait(exports);
    const auto exportsBookmark = store->bytes("exportLastDestinationBookmark");
    int failureChanges = 0;
    QObject::connect(settings.get(), &AppSettings::exportDestinationBookmarkFailedChanged, [&] { ++failureChanges; });

    chooseFolderAndWait(readOnlyFolder);
    EXPECT_TRUE(settings->exportDestinationBookmarkFailed());
    EXPECT_EQ(failureChanges, 1);
    EXPECT_EQ(settings->writableExportDestination(), readOnlyFolder) << "writable for the rest of this run";
    // The remembered path has moved to the new folder while the bookmark still belongs to exports,
    // a mismatch that the restart below depends on.
    EXPECT_EQ(store->bytes("exportLastDestinationBookmark"), exportsBookmark);

    // The old bookmark names another folder than the remembered one: nothing is restored.
    restart();
    // The failure belongs to the run in which it happened and is not read back from the file.
    EXPECT_FALSE(settings->exportDestinationBookmarkFailed());
    runTask(settings->restoreExportDestinationAccess());
    EXPECT_FALSE(settings->writableExportDestination());
    // Any access started from the old bookmark has to be ended once its folder turns out not to be
    // the remembered one.
    EXPECT_EQ(bookmarks.accessCount(exports), 0);

    chooseFolderAndWait(exports);
    EXPECT_FALSE(settings->exportDestinationBookmarkFailed());
}

}  // namespace
}  // namespace quessel
