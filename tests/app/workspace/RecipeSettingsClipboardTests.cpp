// Copy Settings and Paste Settings over the fake host's clipboard: the recipe under its own type
// and as plain text, the paste as one undo step with invalidation only when the analysis inputs
// change, the model versions filled in, the queue positives asked for, and clipboard contents of
// other applications that change nothing.

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/JsonReader.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using brisane::Uuid;
using M = WorkspaceModel;
using Recipe = brisane::NegativeConversionRecipe;
namespace fs = std::filesystem;

// A paste looks for a recipe under this type. The same text offered as plain text alone is
// ignored, which the test of other applications' contents checks.
const std::string recipeType = M::recipeSettingsMimeType;

using test::greyColourImage;

// Looks at the kind of preview state alone, so it tells an adjusted frame from one that is
// untouched, converting or failed.
bool isAdjusted(const brisane::NegativeConversionJob& job)
{
    return job.previewState.is<brisane::ConversionPreviewState::Adjusted>();
}

// Four queued frames: a has a RAW file beside its scan and is the active one, b and c are further
// paste targets, and source is there to be overwritten by copiedText. Since source is no paste
// target in these tests, preparing a clipboard leaves the checked frames as they were.
class RecipeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif", fs::path("/scans/a.dng"));
        b = bench.addFrame("/scans/b.tif");
        c = bench.addFrame("/scans/c.tif");
        source = bench.addFrame("/scans/source.tif");
        // Activating a starts work of its own. It is run to the end before the recorder is
        // attached, so that the changes counted later come from the test and not from the setup.
        model().selectFrames({a});
        bench.scheduler.runUntilIdle();
        changes = std::make_unique<test::PropertyChangeRecorder>(model());
    }

    WorkspaceModel& model() { return bench.model(); }
    // The frame must be queued, as the result of job() is used unchecked. The reference leads to
    // the recipe inside the model, so a test that compares with an earlier state takes a copy
    // before it pastes.
    const Recipe& recipeOf(const Uuid& frame) { return model().job(frame)->recipe; }
    void change(const Uuid& frame, const std::function<void(Recipe&)>& edit)
    {
        // The index is found before the list is opened for editing, and the frame has to be queued
        // for it to exist. An edit made this way adds no undo step, so the undo stacks checked
        // later hold what the paste put there.
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[at].recipe); });
    }
    // Replaces the whole clipboard with a single item. Text put under the recipe type therefore
    // has no plain text copy beside it that a paste could have used instead.
    void putOnClipboard(const std::string& type, const std::string& data) { bench.host->clipboard = {{type, data}}; }
    // The text Copy Settings writes for a recipe, copied from a frame no test pastes onto.
    std::string copiedText(const Recipe& recipe)
    {
        // The recipe goes through the real Copy Settings, so that a paste reads text in the form
        // the model itself writes. This leaves the copied items on the clipboard as a side effect,
        // which is why callers set their own contents afterwards.
        change(source, [&](Recipe& r) { r = recipe; });
        model().copySettings(source);
        return bench.host->readClipboard(recipeType).value_or("");
    }
    // Scheduling a save sets persistTask, so the announcements of that property count the saves.
    int savesScheduled() const { return changes->count(WorkspaceProperty::persistTask); }

    test::ModelTestBench bench;
    // Declared after the bench, so it is destroyed before the bench whose model it was given.
    std::unique_ptr<test::PropertyChangeRecorder> changes;
    Uuid a;
    Uuid b;
    Uuid c;
    Uuid source;
};

TEST_F(RecipeSettingsTest, CopyPutsTheWholeRecipeAsSortedPrettyJsonUnderItsTypeAndAsPlainText)
{
    // The edits cover tone, geometry and film type, so a copy that left out one of these groups
    // fails the comparison with the parsed text. Copying keeps the geometry although a paste
    // leaves the target's geometry alone.
    change(b, [](Recipe& r) {
        r.exposure = 0.75;
        r.whitePoint = 0.9;
        r.blackPoint = 0.02;
        r.rotationDegrees = 90;
        r.filmType = brisane::FilmType::colorNegative;
    });

    model().copySettings(b);

    const auto& clipboard = bench.host->clipboard;
    ASSERT_EQ(clipboard.size(), 2u);
    // The type is written out and not taken from recipeType, so a change of the constant fails
    // here instead of passing on both sides.
    EXPECT_EQ(clipboard[0].mimeType, "com.kestrale.quessel.recipe-settings");
    EXPECT_EQ(clipboard[1].mimeType, "text/plain");
    EXPECT_EQ(clipboard[1].data, clipboard[0].data);
    const std::string& text = clipboard[0].data;
    const brisane::JsonValue document = brisane::parseJson(text);
    EXPECT_EQ(Recipe::fromJson(brisane::JsonReader(document)), recipeOf(b)) << "the whole recipe, geometry too";
    // A search backwards from position 0 can match at the very start only, which makes this a
    // prefix test: an opening brace, a line break and a first key indented by two spaces.
    EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << "pretty printed";
    EXPECT_LT(text.find("\"blackPoint\""), text.find("\"exposure\""));
    EXPECT_LT(text.find("\"exposure\""), text.find("\"whitePoint\"")) << "keys sorted";
}

TEST_F(RecipeSettingsTest, CopyOfNoFrameOrOfARecipeThatCannotBeWrittenKeepsTheClipboard)
{
    const std::vector<ModelHost::ClipboardItem> before = {{"text/plain", "a note of the user's"}};
    bench.host->clipboard = before;

    model().copySettings(Uuid::random());
    EXPECT_EQ(bench.host->clipboard, before);

    // JSON has no form for NaN, so this recipe cannot be written. The copy has to find that out
    // before it replaces what the user had on the clipboard.
    change(b, [](Recipe& r) { r.exposure = std::numeric_limits<double>::quiet_NaN(); });
    model().copySettings(b);
    EXPECT_EQ(bench.host->clipboard, before);
}

TEST_F(RecipeSettingsTest, ContentsOfOtherApplicationsChangeNothingAndCostNoUndoStep)
{
    // This is a complete recipe with a visible effect. When it is refused as plain text alone, the
    // reason is its type and not its contents.
    Recipe exposed;
    exposed.exposure = 1.5;
    const std::string recipeText = copiedText(exposed);
    // 600 opening and 600 closing brackets are balanced, well-formed JSON, so depth is the one
    // ground for refusing it.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // A readable exposure stands beside the deep value. The text has to be refused as a whole:
    // taking exposure 1 and skipping the rest would change the recipes and fail the case.
    const std::string deepInRecipe = "{\"exposure\": 1, \"unknownKey\": " + deep + "}";
    struct Case {
        const char* what;
        std::vector<ModelHost::ClipboardItem> clipboard;
    };
    // The cases fail at different stages: no item of the recipe type, text that does not parse, a
    // document that is no object, and fields that do not fit. The last one gives 90.5, a valid
    // number, to a field that takes whole degrees.
    const Case cases[] = {
        {"an empty clipboard", {}},
        {"a recipe as plain text alone", {{"text/plain", recipeText}}},
        {"bytes that are not JSON", {{recipeType, "exposure = 1.5"}}},
        {"bytes that are not UTF-8", {{recipeType, "{\"note\": \"\xff\xfe\"}"}}},
        {"JSON nested deeper than the reader allows", {{recipeType, deep}}},
        {"a recipe holding a value nested too deep", {{recipeType, deepInRecipe}}},
        {"JSON that is no object", {{recipeType, "[1, 2]"}}},
        {"a field of the wrong kind", {{recipeType, "{\"exposure\": \"bright\"}"}}},
        {"an integer field given a fraction", {{recipeType, "{\"rotationDegrees\": 90.5}"}}},
    };
    const Recipe before = recipeOf(b);
    // copiedText has edited the source frame, so what was recorded up to here is dropped. Clearing
    // once is enough, because no case may record anything.
    changes->clear();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        bench.host->clipboard = test.clipboard;

        model().pasteSettings({a, b});

        EXPECT_EQ(recipeOf(b), before);
        EXPECT_TRUE(model().undoStack().empty());
        EXPECT_TRUE(changes->changes().empty()) << "no save, no render, no notice";
    }
}

TEST_F(RecipeSettingsTest, PastingAFramesOwnSettingsBackIsStillOneStepAdjustedAndSaved)
{
    // The pasted values equal the ones b already has. A paste that skipped equal recipes would
    // leave the undo stack empty and the frame not adjusted. The recorder is not cleared here, so
    // the single save also shows that copying schedules none.
    model().copySettings(b);
    const Recipe before = recipeOf(b);

    model().pasteSettings({b});

    EXPECT_EQ(recipeOf(b), before);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_TRUE(isAdjusted(*model().job(b)));
    EXPECT_EQ(savesScheduled(), 1);
}

TEST_F(RecipeSettingsTest, PastingOntoThreeFramesWithTheActiveOneIsOneStepAndOneRender)
{
    Recipe pasted;
    pasted.exposure = 0.8;
    pasted.temperature = 12;
    putOnClipboard(recipeType, copiedText(pasted));
    const auto failed = brisane::ConversionPreviewState::failed("The file could not be decoded.");
    // The failed state is set before the counters start. It must outlast the paste, whereas b,
    // which did not fail, becomes adjusted.
    model().modifyJobs([&](M::FrameList& jobs) { jobs[*model().jobIndex(c)].previewState = failed; });
    const Recipe beforeB = recipeOf(b);
    // Counting starts after the preparations. Three frames change but a alone is active, so one
    // render is expected and not three.
    test::RenderRequestCounter renders(model());
    changes->clear();

    model().pasteSettings({a, b, c});

    for (const Uuid& frame : {a, b, c}) {
        EXPECT_DOUBLE_EQ(recipeOf(frame).exposure, 0.8);
        EXPECT_DOUBLE_EQ(recipeOf(frame).temperature, 12);
    }
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(savesScheduled(), 1);
    EXPECT_TRUE(isAdjusted(*model().job(b)));
    EXPECT_EQ(model().job(c)->previewState, failed) << "a failed frame stays failed";

    // The argument chooses the direction: false undoes and true redoes. A step per frame would
    // leave two of the three frames with exposure 0.8 after this single call.
    model().undoOrRedo(false);
    EXPECT_EQ(recipeOf(b), beforeB) << "one undo takes the whole paste back";
    EXPECT_DOUBLE_EQ(recipeOf(a).exposure, 0);
}

TEST_F(RecipeSettingsTest, APasteInvalidatesOnlyWhenTheAnalysisInputsChange)
{
    struct Case {
        const char* what;
        std::function<void(Recipe&)> copied;
        bool invalidates;
    };
    // Each entry edits a default recipe, and both targets are reset to defaults, so the named
    // fields are the ones in which the pasted recipe differs from the target's. Input source and
    // geometry do not invalidate, because the target keeps its own values for them.
    const Case cases[] = {
        {"tone and colour only", [](Recipe& r) { r.exposure = 1; r.saturation = 20; }, false},
        {"the input source stays the target's", [](Recipe& r) { r.qsInputSource = brisane::QSInputSource::rgbScan; }, false},
        {"geometry stays the target's", [](Recipe& r) { r.rotationDegrees = 180; r.mirrored = true; }, false},
        {"the film type", [](Recipe& r) { r.filmType = brisane::FilmType::blackAndWhite; }, true},
        {"the profile", [](Recipe& r) { r.qsConversionProfile = brisane::QSConversionProfile::technical; }, true},
        {"pre-saturation", [](Recipe& r) { r.qsPreSaturation = 1.3; }, true},
        {"the edge exclusion", [](Recipe& r) { r.qsAnalysisEdgeExclusion = 0.08; }, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The targets still hold the previous case's paste. Without this reset a film type pasted
        // earlier would count as a change in the next case too.
        change(a, [](Recipe& r) { r = Recipe(); });
        change(b, [](Recipe& r) { r = Recipe(); });
        Recipe copied;
        test.copied(copied);
        putOnClipboard(recipeType, copiedText(copied));
        // Both caches are filled anew, since an earlier case may have emptied one. The analysis
        // shows by its absence that the paste invalidated it, while the source preview has to stay
        // in both outcomes.
        for (const Uuid& frame : {a, b}) {
            model().modifyAnalyses([&](auto& analyses) { analyses[frame] = {}; });
            model().modifySourcePreviews([&](auto& previews) { previews[frame] = greyColourImage(); });
        }

        model().pasteSettings({a, b});

        for (const Uuid& frame : {a, b}) {
            EXPECT_EQ(model().analyses().contains(frame), !test.invalidates) << (frame == a ? "active" : "other");
            EXPECT_TRUE(model().sourcePreviews().contains(frame)) << "the frame converts the same file";
        }
        // Checked after every case, but telling in two: the copied recipe asks for the RGB scan
        // source in one and for a rotation of 180 in another, and the targets still show automatic
        // and 0.
        EXPECT_EQ(recipeOf(a).qsInputSource, brisane::QSInputSource::automatic);
        EXPECT_EQ(recipeOf(b).rotationDegrees, 0);
    }
}

TEST(RecipeSettingsModels, PastedDenoiseAndSharpenTakeTheLoadedModelsVersionsWhenTheyHaveNone)
{
    struct Case {
        const char* what;
        bool loaded;
        std::optional<std::string> copiedVersion;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"loaded, none copied", true, std::nullopt, "scunet-2"},
        {"loaded, a version copied", true, "scunet-1", "scunet-1"},
        {"not loaded", false, std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench bench;
        // The runtimes are put in place before the model is made, so each case needs a bench of
        // its own. Their version, scunet-2, differs from the copied scunet-1, which shows which of
        // the two was taken.
        if (test.loaded) {
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-2");
            bench.retouchModels->sharpenRuntime = test::makeIdleTileRuntime("scunet-2");
        }
        WorkspaceModel& model = bench.makeModel();
        const Uuid frame = bench.addFrame("/scans/a.tif");
        const Uuid source = bench.addFrame("/scans/b.tif");
        // Index 1 is the source, added second; the paste goes to index 0. A copied version is kept
        // even when another is loaded, a missing one is filled from the loaded runtime, and with
        // no runtime it stays missing.
        model.modifyJobs([&](M::FrameList& jobs) {
            jobs[1].recipe.denoiseAmount = 0.4;
            jobs[1].recipe.denoiseModelVersion = test.copiedVersion;
            jobs[1].recipe.sharpenAmount = 0.2;
            jobs[1].recipe.sharpenModelVersion = test.copiedVersion;
        });
        model.copySettings(source);

        model.pasteSettings({frame});

        EXPECT_EQ(model.job(frame)->recipe.denoiseModelVersion, test.expected);
        EXPECT_EQ(model.job(frame)->recipe.sharpenModelVersion, test.expected);
    }
}

TEST_F(RecipeSettingsTest, APasteAsksForTheQueuePositivesOfTheFramesItChanges)
{
    // Both frames get a thumbnail, so that c has no task because it was not pasted onto, and not
    // because it lacks a picture to convert.
    for (const Uuid& frame : {b, c})
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyColourImage(); });
    Recipe copied;
    copied.exposure = 0.4;
    putOnClipboard(recipeType, copiedText(copied));
    // Tasks started by the preparations are dropped, so an entry found for b afterwards comes from
    // the paste.
    model().modifyPositiveThumbnailTasks([](auto& tasks) { tasks.clear(); });

    model().pasteSettings({b});

    EXPECT_TRUE(model().positiveThumbnailTasks().contains(b)) << "the queue shows the pasted settings";
    EXPECT_FALSE(model().positiveThumbnailTasks().contains(c));
}

TEST_F(RecipeSettingsTest, APasteDuringAFilmBaseApplyIsRefusedWithItsNotice)
{
    Recipe copied;
    copied.exposure = 0.4;
    putOnClipboard(recipeType, copiedText(copied));
    // Having a progress value is what marks an apply as running. The clipboard holds a valid
    // recipe, so the refusal comes from the running apply, and b keeps exposure 0 instead of
    // taking 0.4.
    model().setFilmBaseApplyProgress(M::FilmBaseApplyProgress{0, 3});

    model().pasteSettings({b});

    EXPECT_EQ(model().filmBaseApplyNotice(), "A film base is already being applied");
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(), "Paste Settings will work again when the apply finishes.");
    EXPECT_DOUBLE_EQ(recipeOf(b).exposure, 0);
    EXPECT_TRUE(model().undoStack().empty());
}

}  // namespace
}  // namespace quessel
