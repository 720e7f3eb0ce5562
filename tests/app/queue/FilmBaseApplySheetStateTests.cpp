// The film-base apply sheet's state against the real model over fakes: the library's order,
// choice, rename and delete with the refusal line; the seeding of the checklist; which frames a
// base serves and why not; the checked order that outlives a base that cannot serve a frame;
// Select All and Shift-click ranges; the Apply button's state and help in their priority; and
// what Apply and Cancel do.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/queue/FilmBaseApplySheetState.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::FilmType;
using brisane::Uuid;
using FrameIDList = WorkspaceModel::FrameIDList;
using Date = std::chrono::system_clock::time_point;

// A fixed instant, 56 years of 365 days and 12 hours after the clock's epoch, so no test depends
// on the day it runs. Only the distances from it matter: the bases are dated at it or one or two
// hours before.
const Date noon = Date{} + std::chrono::hours(24 * 365 * 56 + 12);

// Builds a base whose film type is `fence`, the value the sheet compares with a frame's setting;
// `automatic` there means the base is offered to every frame. The sample is the same for every
// base, so tests tell bases apart by id, name, date and film type only.
SavedFilmBase savedBase(std::string name, Date date, FilmType fence)
{
    SavedFilmBase base;
    // A fresh id for each call keeps bases apart even when their dates are equal, as with the
    // twins in the library order test.
    base.id = Uuid::random();
    base.name = std::move(name);
    base.sample = brisane::FilmBaseSample{{0.1, 0.1, 0.2, 0.2}, 0.78, 0.65, 0.60, "display-p3"};
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.donorFrameName = "donor.tif";
    base.savedDate = date;
    return base;
}

// The model over fakes with five frames (a colour, b black-and-white, c automatic, d colour,
// e black-and-white by their film type settings) and three saved bases: "Portra" (colour,
// newest), "HP5" (black-and-white) and "Any" (no film type, oldest).
class FilmBaseApplySheetStateTest : public ::testing::Test {
public:
    // Runs after the members are built, so the sheet already exists while the queue and library
    // are still empty. That works because the sheet takes its checked frames and chosen base only
    // when it is seeded.
    void SetUp() override
    {
        a = addFrame("/scans/a.tif", FilmType::colorNegative);
        b = addFrame("/scans/b.tif", FilmType::blackAndWhite);
        c = addFrame("/scans/c.tif", FilmType::automatic);
        d = addFrame("/scans/d.tif", FilmType::colorNegative);
        e = addFrame("/scans/e.tif", FilmType::blackAndWhite);
        // Copied only after the five film types are set, because reset() puts this copy back as
        // the whole queue. A frame added later would be lost at the next reset().
        queue = model().jobs();
        reset();
    }

    // The five frames as made, the three bases, and nothing selected, active or busy.
    void reset()
    {
        model().setActiveJobID(std::nullopt);
        model().setSelectedJobIDs({});
        // Brings back frames that a case erased, under their old ids. The shift-click cases depend
        // on this: one of them erases frame a, and the case after it must find the queue whole.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs = queue; });
        // Stored oldest first, the reverse of how the sheet lists them, so a test that expects
        // Portra first also proves that the sheet sorts.
        model().setSavedFilmBases({any, hp5, portra});
        model().setSelectedJobIDs({});
        // No seed is not the same as an empty seed: with none, seeding falls back to the selection
        // and then to the active frame, while an empty list checks nothing.
        model().setFilmBaseApplySheetSeed(std::nullopt);
        // This and the next two lines remove what can hold Apply back: a running export, a quit
        // waiting for exports and an apply in progress. Without them one case's obstacle would
        // carry over into the next.
        model().setActiveExportOperationCount(0);
        model().setDeferredTerminationRequested(false);
        model().setFilmBaseApplyProgress(std::nullopt);
    }

    WorkspaceModel& model() { return bench.model(); }
    Uuid addFrame(const char* path, FilmType type)
    {
        // The frame is added first and its film type written through its queue index afterwards,
        // so the id has to be in the queue by then; the index is used unchecked.
        const Uuid id = bench.addFrame(path);
        const std::size_t at = *model().jobIndex(id);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.filmType = type; });
        return id;
    }
    // The lookup is dereferenced unchecked, so `id` must be in the queue. Fetch the frame again
    // after changing the queue rather than keeping the reference.
    const brisane::NegativeConversionJob& job(const Uuid& id) { return *model().job(id); }
    // A sheet seeded as it first shows; its closes are written to `closes`.
    FilmBaseApplySheetState& seeded()
    {
        // Only the first seeding of a sheet counts, so a test must set the selection, active frame
        // or seed in the model before it calls this.
        sheet.seedState();
        return sheet;
    }

    // Must stay declared before `sheet`, whose initializer calls makeModel() on it; members are
    // built in the order they are declared.
    test::ModelTestBench bench;
    SavedFilmBase any = savedBase("Any", noon - 2h, FilmType::automatic);
    SavedFilmBase hp5 = savedBase("HP5", noon - 1h, FilmType::blackAndWhite);
    SavedFilmBase portra = savedBase("Portra", noon, FilmType::colorNegative);
    Uuid a, b, c, d, e;
    WorkspaceModel::FrameList queue;
    std::vector<std::string> closes;
    // The two callbacks write different words, so `closes` shows both how often the sheet closed
    // and in which order they ran: "onCancel" first, then "dismiss". They capture `this`, so they
    // write to this fixture's own list.
    FilmBaseApplySheetState sheet{bench.makeModel(), [this] { closes.push_back("onCancel"); },
                                  [this] { closes.push_back("dismiss"); }};
};

// Keeps the order of `bases`, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> namesOf(const std::vector<SavedFilmBase>& bases)
{
    std::vector<std::string> names;
    for (const SavedFilmBase& base : bases)
        names.push_back(base.name);
    return names;
}

// The sheet is never seeded here and the library is swapped under it in each case, so the list and
// the count must be read from the model at each call.
TEST_F(FilmBaseApplySheetStateTest, TheLibraryIsNewestFirstWithEqualDatesInLibraryOrderAndCounted)
{
    const SavedFilmBase twinA = savedBase("Twin A", noon, FilmType::colorNegative);
    const SavedFilmBase twinB = savedBase("Twin B", noon, FilmType::colorNegative);
    struct Case {
        const char* name;
        std::vector<SavedFilmBase> library;
        std::vector<std::string> newestFirst;
        std::string count;
    };
    // In the last case Twin B stands before Twin A in the library and both are dated noon. The
    // expected order, Twin B, Twin A, Any, rules out breaking ties by name: only library order
    // gives it.
    const Case cases[] = {
        {"empty", {}, {}, "0 saved"},
        {"one", {any}, {"Any"}, "1 saved"},
        {"by date", {any, portra, hp5}, {"Portra", "HP5", "Any"}, "3 saved"},
        {"equal dates keep library order", {twinB, any, twinA}, {"Twin B", "Twin A", "Any"}, "3 saved"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model().setSavedFilmBases(test.library);
        EXPECT_EQ(namesOf(sheet.basesNewestFirst()), test.newestFirst);
        EXPECT_EQ(sheet.savedCountText(), test.count);
    }
}

// Two checks stand between a draft and a rename. The sheet itself holds back a blank draft, while
// a name already taken is found only on commit, when the model refuses it and the sheet keeps the
// message.
TEST_F(FilmBaseApplySheetStateTest, RenameTakesTheDraftAndShowsTheModelsRefusalUntilARowClickDeleteOrLaterRename)
{
    FilmBaseApplySheetState& state = seeded();
    state.beginRename(hp5.id);
    EXPECT_EQ(state.renamingBaseID(), hp5.id);
    EXPECT_EQ(state.renameDraft(), "HP5");
    // Spaces, tabs and line breaks alone count as blank, so such a draft cannot be committed.
    for (const char* blank : {"", "   ", " \n\t "}) {
        state.setRenameDraft(blank);
        EXPECT_FALSE(state.canCommitRename()) << '"' << blank << '"';
    }
    // The name clash is found without regard to letter case, yet the draft still counts as ready
    // to commit. The message then quotes the stored spelling, "Portra", not the typed "portra".
    state.setRenameDraft("portra");  // another base's name, in other letter case
    EXPECT_TRUE(state.canCommitRename());
    state.commitRename();
    EXPECT_FALSE(state.renamingBaseID()) << "the alert is closed";
    EXPECT_EQ(state.refusal(), "A saved base is already named \"Portra\".");
    EXPECT_EQ(namesOf(state.basesNewestFirst()), (std::vector<std::string>{"Portra", "HP5", "Any"}));

    struct Case {
        const char* name;
        std::function<void(FilmBaseApplySheetState&)> act;
        bool refusalKept;
    };
    // The cases share one sheet and run in order. The row click leaves Any chosen, which the last
    // check relies on, and the successful rename comes last because it changes the library for
    // good.
    const Case cases[] = {
        {"opening the rename keeps it", [&](auto& s) { s.beginRename(any.id); }, true},
        {"cancelling the rename keeps it", [&](auto& s) { s.beginRename(any.id), s.cancelRename(); }, true},
        {"a row click clears it", [&](auto& s) { s.selectBase(any.id); }, false},
        {"starting a delete clears it", [&](auto& s) { s.beginDelete(any.id), s.cancelDelete(); }, false},
        {"a later rename that succeeds clears it",
         [&](auto& s) { s.beginRename(any.id), s.setRenameDraft("  Any film  "), s.commitRename(); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Renaming HP5 to the taken name Portra puts a new refusal in place for each case.
        // Beginning this rename also replaces one that the case before may have left open.
        state.beginRename(hp5.id);
        state.setRenameDraft("Portra");
        state.commitRename();
        ASSERT_TRUE(state.refusal());
        test.act(state);
        EXPECT_EQ(state.refusal().has_value(), test.refusalKept);
    }
    // The draft "  Any film  " was stored as "Any film", so outer spaces are dropped on commit.
    // The order is unchanged, because a rename leaves the saved date alone.
    EXPECT_EQ(namesOf(model().savedFilmBasesNewestFirst()), (std::vector<std::string>{"Portra", "HP5", "Any film"}));
    EXPECT_EQ(state.selectedBaseID(), any.id) << "a rename never changes the choice";
}

// The chosen base moves only if it is the one deleted. From Any, HP5 and Portra, deleting the
// chosen Portra leaves HP5 as the newest, so HP5 is chosen; deleting HP5 while Any is chosen
// changes nothing.
TEST_F(FilmBaseApplySheetStateTest, DeleteMovesTheChoiceToTheNewestLeftOnlyWhenTheChosenBaseGoes)
{
    struct Case {
        const char* name;
        std::vector<SavedFilmBase> library;
        std::optional<Uuid> chosen;
        Uuid deleted;
        std::optional<Uuid> chosenAfter;
    };
    const Case cases[] = {
        {"the chosen base: the newest left", {any, hp5, portra}, portra.id, portra.id, hp5.id},
        {"another base: the choice stays", {any, hp5, portra}, any.id, hp5.id, any.id},
        {"the last base: nothing chosen", {hp5}, hp5.id, hp5.id, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model().setSavedFilmBases(test.library);
        // A new sheet for each case, not seeded, so the choice comes from selectBase() alone. The
        // empty callbacks are enough because nothing here closes the sheet.
        FilmBaseApplySheetState state(model(), {}, {});
        if (test.chosen)
            state.selectBase(*test.chosen);
        state.beginDelete(test.deleted);
        EXPECT_EQ(state.deletingBase()->id, test.deleted);
        state.confirmDelete();
        // Confirming also ends the pending delete; otherwise the confirmation would still count as
        // open for a base that is gone.
        EXPECT_FALSE(state.deletingBaseID());
        EXPECT_EQ(state.selectedBaseID(), test.chosenAfter);
        EXPECT_EQ(state.refusal(), std::nullopt);
        EXPECT_EQ(model().savedFilmBases().size(), test.library.size() - 1);
    }
}

// The sheet holds the id of the base to delete and looks the base up each time. Once the base has
// left the library the lookup gives null and the title falls back to a general one, though the id
// stays until the confirmation ends.
TEST_F(FilmBaseApplySheetStateTest, TheDeleteConfirmationIsTitledWithTheBaseWhileItIsInTheLibrary)
{
    FilmBaseApplySheetState& state = seeded();
    state.beginDelete(hp5.id);
    EXPECT_EQ(state.deleteAlertTitle(), "Delete \u201CHP5\u201D?");
    model().deleteSavedFilmBase(hp5.id);  // gone by other means
    EXPECT_EQ(state.deletingBase(), nullptr);
    EXPECT_EQ(state.deleteAlertTitle(), "Delete Saved Film Base?");
    state.confirmDelete();  // nothing to delete
    // Two are left of three: only the direct delete took one away, and confirming for the missing
    // base removed nothing more.
    EXPECT_EQ(model().savedFilmBases().size(), 2u);
    EXPECT_FALSE(state.deletingBaseID());
}

// A failed save does not undo the delete in memory. The base leaves the list and the choice moves
// on to HP5 as after any delete, while the store's own error text appears on the refusal line.
TEST_F(FilmBaseApplySheetStateTest, ADeleteTheStoreRefusesIsToldOnTheRefusalLine)
{
    bench.filmBaseLibrary->saveFailure = FilmBaseLibraryError::Reason::savingSwitchedOff;
    FilmBaseApplySheetState& state = seeded();
    state.beginDelete(portra.id);
    state.confirmDelete();
    ASSERT_TRUE(state.refusal());
    EXPECT_EQ(*state.refusal(), FilmBaseLibraryError(FilmBaseLibraryError::Reason::savingSwitchedOff).what());
    EXPECT_EQ(namesOf(state.basesNewestFirst()), (std::vector<std::string>{"HP5", "Any"})) << "gone for this run";
    EXPECT_EQ(state.selectedBaseID(), hp5.id);
}

// The first source present decides: a seed, even an empty one, then a selection that is not empty,
// then the active frame. Whatever the source, the checked frames come out in queue order.
TEST_F(FilmBaseApplySheetStateTest, SeedingTakesTheSeedThenTheSelectionThenTheActiveFrameOnce)
{
    struct Case {
        const char* name;
        std::optional<FrameIDList> seed;
        WorkspaceModel::FrameIDSet selection;
        std::optional<Uuid> active;
        FrameIDList checked;  // checkedOrder, in queue order
        std::optional<Uuid> anchor;
    };
    const Uuid gone = Uuid::random();
    // In the first case the seed lists d before a, but the frames are checked as a, d and the
    // anchor is d, the last in queue order. In the last case e and b are passed over, since Portra
    // cannot serve them, and a becomes the anchor.
    const Case cases[] = {
        {"a seed wins over the selection", FrameIDList{d, a}, {c}, c, {a, d}, d},
        {"an empty seed checks nothing", FrameIDList{}, {a, c}, a, {}, std::nullopt},
        {"seeded frames gone from the queue are dropped", FrameIDList{gone, c}, {}, std::nullopt, {c}, c},
        {"the selection in queue order", std::nullopt, {d, a, c}, b, {a, c, d}, d},
        {"the active frame", std::nullopt, {}, c, {c}, c},
        {"nothing", std::nullopt, {}, std::nullopt, {}, std::nullopt},
        // Portra is chosen first: the last servable checked frame is the anchor.
        {"the anchor skips frames the base cannot serve", FrameIDList{a, b, e}, {}, std::nullopt, {a, b, e}, a},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model().setFilmBaseApplySheetSeed(test.seed);
        model().setSelectedJobIDs(test.selection);
        model().setActiveJobID(test.active);
        FilmBaseApplySheetState state(model(), {}, {});
        state.seedState();
        EXPECT_EQ(state.selectedBaseID(), portra.id) << "the newest base";
        EXPECT_EQ(state.checkedOrder(), test.checked);
        EXPECT_EQ(state.rangeAnchorID(), test.anchor);
        // Selecting all five frames makes a second seeding visible: in the case "nothing" the
        // checked list would otherwise grow from none to five.
        model().setSelectedJobIDs({a, b, c, d, e});
        state.seedState();  // shown again: nothing changes
        EXPECT_EQ(state.checkedOrder(), test.checked);
    }
    model().setSavedFilmBases({});
    // With an empty library there is no newest base to choose, so the choice must stay empty after
    // seeding.
    FilmBaseApplySheetState empty(model(), {}, {});
    empty.seedState();
    EXPECT_EQ(empty.selectedBaseID(), std::nullopt);
}

// Only a clash of two definite film types stops a base. Frame c is set to automatic, so both the
// colour and the black-and-white base serve it, and a base that is itself automatic serves all
// five.
TEST_F(FilmBaseApplySheetStateTest, ABaseServesFramesByTheirFilmTypeSettingAndNamesWhyNot)
{
    struct Case {
        const char* name;
        std::optional<Uuid> base;
        std::vector<std::optional<std::string>> reasons;  // a … e; none: servable
    };
    const std::optional<std::string> servable;
    const std::string onColour = "B&W base on a color frame";
    const std::string onBW = "Color base on a B&W frame";
    // The last case chooses an id that is in no library. The choice is accepted, but no base is
    // found to compare with, so no frame is held back, just as with no choice at all.
    const Case cases[] = {
        {"a black-and-white base", hp5.id, {onColour, servable, servable, onColour, servable}},
        {"a colour base", portra.id, {servable, onBW, servable, servable, onBW}},
        {"a base of no film type serves all", any.id, {servable, servable, servable, servable, servable}},
        {"no base chosen serves all", std::nullopt, {servable, servable, servable, servable, servable}},
        {"a chosen base gone from the library serves all", Uuid::random(),
         {servable, servable, servable, servable, servable}},
    };
    // The analysis does not count: a frame set to automatic that analysed as colour still takes
    // a black-and-white base.
    model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[c] = {}; });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FilmBaseApplySheetState state(model(), {}, {});
        if (test.base)
            state.selectBase(*test.base);
        std::vector<std::optional<std::string>> reasons;
        for (const Uuid& id : {a, b, c, d, e}) {
            reasons.push_back(state.unservedReason(job(id)));
            // The two answers must agree: a frame is servable exactly when there is no reason
            // against it.
            EXPECT_EQ(state.isServable(job(id)), !reasons.back());
        }
        EXPECT_EQ(reasons, test.reasons);
    }
}

// What the user checked and what the base can serve are kept apart. Changing the base never edits
// the checked order; it only changes which of those frames are counted, shown as checked and
// listed at the top.
TEST_F(FilmBaseApplySheetStateTest, AFrameTheBaseCannotServeStaysInTheCheckedOrderAndCountsAgainUnderABaseThatServesIt)
{
    model().setSelectedJobIDs({a, b, c});
    FilmBaseApplySheetState& state = seeded();  // Portra: b cannot be served
    EXPECT_EQ(state.checkedOrder(), (FrameIDList{a, b, c}));
    EXPECT_EQ(state.checkedServableIDs(), (FrameIDList{a, c}));
    EXPECT_FALSE(state.isChecked(job(b)));
    // The checked frames that Portra serves, a and c, come first. The rest follow in queue order,
    // and b is among them although it is still in the checked order.
    EXPECT_EQ(state.displayedFrames(), (FrameIDList{a, c, b, d, e}));
    EXPECT_EQ(state.selectionCountText(), "2 of 5 selected");

    state.selectBase(hp5.id);
    EXPECT_EQ(state.checkedOrder(), (FrameIDList{a, b, c})) << "a stays";
    EXPECT_EQ(state.checkedServableIDs(), (FrameIDList{b, c}));
    EXPECT_EQ(state.displayedFrames(), (FrameIDList{b, c, a, d, e})) << "the list regroups";

    state.selectBase(portra.id);
    EXPECT_EQ(state.checkedServableIDs(), (FrameIDList{a, c}));

    // Checking moves a row into the top group; unchecking moves it back to its queue place.
    state.toggleFrame(e, true, false);  // e cannot be served by Portra: kept, not shown checked
    // The checked order is now a, b, c, e, d, of which Portra serves a, c and d. Those three lead
    // the list, with b and e below.
    state.toggleFrame(d, true, false);
    EXPECT_EQ(state.displayedFrames(), (FrameIDList{a, c, d, b, e}));
    state.toggleFrame(a, false, false);
    EXPECT_EQ(state.displayedFrames(), (FrameIDList{c, d, a, b, e}));
    EXPECT_EQ(state.checkedOrder(), (FrameIDList{b, c, e, d}));
    state.setChecked(d, true);  // already there: not twice
    EXPECT_EQ(state.checkedOrder(), (FrameIDList{b, c, e, d}));
}

// "All" is judged on servable frames alone, yet Select All also checks the others. That is why a
// later switch to HP5 finds b and e already checked.
TEST_F(FilmBaseApplySheetStateTest, SelectAllChecksEveryFrameAndIsDoneOnceNoServableFrameIsLeft)
{
    FilmBaseApplySheetState& state = seeded();
    EXPECT_FALSE(state.allServableChecked());
    state.toggleFrame(a, true, false);
    state.toggleFrame(c, true, false);
    state.toggleFrame(d, true, false);
    EXPECT_TRUE(state.allServableChecked()) << "b and e cannot be served by Portra";
    state.toggleFrame(d, false, false);
    state.selectAll();
    // With d just unchecked, the list showed a, c and then b, d, e, and Select All stores the
    // frames in that displayed order.
    EXPECT_EQ(state.checkedOrder(), (FrameIDList{a, c, b, d, e})) << "the displayed order, unservable included";
    EXPECT_TRUE(state.allServableChecked());
    state.selectBase(hp5.id);
    // The checked order holds c before b, but the servable ids come back as b, c, e: they follow
    // the queue, not the order of checking.
    EXPECT_EQ(state.checkedServableIDs(), (FrameIDList{b, c, e}));

    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs.clear(); });
    // With no frames there is nothing left to check, yet the answer must be false, not true by
    // default.
    EXPECT_FALSE(state.allServableChecked()) << "an empty queue";
    state.selectAll();
    EXPECT_TRUE(state.checkedOrder().empty());
}

// A Shift-click copies the anchor's state onto the servable frames between anchor and click,
// ignoring the checkbox's own new value. It needs an anchor that is in the queue, servable and not
// the clicked frame; otherwise it acts as a plain click and the clicked frame becomes the anchor.
TEST_F(FilmBaseApplySheetStateTest, AShiftClickSetsTheServableRangeToTheAnchorsStateAndKeepsTheAnchor)
{
    struct Case {
        const char* name;
        FrameIDList checkedBefore;  // toggled on in this order without Shift: the last is the anchor
        std::function<void(FilmBaseApplySheetState&)> arrange;
        Uuid clicked;
        bool value;  // the checkbox's new value
        FrameIDList checked;
        std::optional<Uuid> anchor;
    };
    // Portra is chosen: b and e cannot be served.
    const Case cases[] = {
        {"a checked anchor checks the range, the clicked frame even when it unchecks", {d, a}, {}, d, false,
         {a, c, d}, a},
        {"backwards over queue order", {d}, {}, a, true, {a, c, d}, d},
        {"an unchecked anchor unchecks the range", {a, c, d},
         [&](auto& s) { s.toggleFrame(a, false, false); }, d, true, {}, a},
        {"Shift on the anchor itself is a plain toggle", {a}, {}, a, false, {}, a},
        {"an anchor gone from the queue: a plain click", {a},
         [&](FilmBaseApplySheetState& s) {
             // Removes frame a from the model only, so the sheet still holds its id as the anchor
             // and has to notice that the frame is gone.
             s.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { std::erase_if(jobs, [&](auto& j) { return j.id() == a; }); });
         },
         d, true, {d}, d},
        {"an anchor the base cannot serve: a plain click", {b}, {}, d, true, {d}, d},
        {"an anchor the newly chosen base cannot serve", {a},
         [&](auto& s) { s.selectBase(hp5.id), s.toggleFrame(b, true, false), s.selectBase(portra.id); }, d, true,
         {a, d}, d},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reset();
        // A new sheet for each case, because a Shift-click depends on the anchor that earlier
        // clicks left. With nothing selected or active, seeding chooses Portra and leaves the
        // anchor empty.
        FilmBaseApplySheetState state(model(), {}, {});
        state.seedState();
        for (const Uuid& id : test.checkedBefore)
            state.toggleFrame(id, true, false);
        if (test.arrange)
            test.arrange(state);
        state.toggleFrame(test.clicked, test.value, true);
        // Compares only the frames Portra serves. In the case with anchor b, that frame was
        // checked too but does not appear in the expected list.
        EXPECT_EQ(state.checkedServableIDs(), test.checked);
        EXPECT_EQ(state.rangeAnchorID(), test.anchor);
    }
}

// Where several obstacles hold at once, the help names just one. The cases that set two show that
// a missing base and a running apply both come before a running export.
TEST_F(FilmBaseApplySheetStateTest, ApplyIsOfferedOnlyWithoutObstaclesAndItsHelpNamesTheFirst)
{
    struct Case {
        const char* name;
        std::function<void(FilmBaseApplySheetState&)> arrange;
        std::string help;
    };
    const std::string exporting = "Export work is in progress. Apply again when it finishes.";
    const Case cases[] = {
        {"ready", {}, "Apply the selected film base to the checked frames"},
        {"no frame checked", [&](auto& s) { s.toggleFrame(a, false, false); }, "Check at least one frame this base can serve"},
        {"only frames the base cannot serve", [&](auto& s) { s.toggleFrame(a, false, false), s.toggleFrame(b, true, false); },
         "Check at least one frame this base can serve"},
        {"an export runs", [&](auto& s) { s.model().setActiveExportOperationCount(1); }, exporting},
        {"a quit waits for exports", [&](auto& s) { s.model().setDeferredTerminationRequested(true); }, exporting},
        {"an apply runs",
         [&](auto& s) {
             // The export count is set as well, so the help has two reasons to pick from and must
             // name the running apply.
             s.model().setActiveExportOperationCount(1);
             s.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2});
         },
         "A film base is already being applied"},
        {"the chosen base left the library",
         [&](auto& s) {
             s.model().setActiveExportOperationCount(1);
             // Deleting through the model goes round the sheet's own delete, so the choice does
             // not move to the newest base left and still points at the missing Portra.
             s.model().deleteSavedFilmBase(portra.id);
         },
         "Choose a saved film base above first"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reset();
        // Frame a, which Portra serves, starts out checked, so a case without changes is ready to
        // apply and each other case adds its own obstacle.
        model().setSelectedJobIDs({a});
        FilmBaseApplySheetState state(model(), {}, {});
        state.seedState();
        if (test.arrange)
            test.arrange(state);
        EXPECT_EQ(state.applyHelp(), test.help);
        // Ties the button to its help: Apply is enabled only when the help is the ready text,
        // never while it names an obstacle.
        EXPECT_EQ(state.canApply(), test.help == "Apply the selected film base to the checked frames");
    }
}

// Checking b changes nothing, since Portra cannot serve it. The word is singular for exactly one
// frame, so zero reads "0 Frames".
TEST_F(FilmBaseApplySheetStateTest, TheButtonTitleCountsTheCheckedFramesTheBaseServes)
{
    FilmBaseApplySheetState& state = seeded();
    EXPECT_EQ(state.applyButtonTitle(), "Apply to 0 Frames");
    EXPECT_EQ(state.selectionCountText(), "0 of 5 selected");
    state.toggleFrame(b, true, false);
    EXPECT_EQ(state.applyButtonTitle(), "Apply to 0 Frames");
    state.toggleFrame(a, true, false);
    EXPECT_EQ(state.applyButtonTitle(), "Apply to 1 Frame");
    state.toggleFrame(c, true, false);
    EXPECT_EQ(state.applyButtonTitle(), "Apply to 2 Frames");
}

// Apply passes on the checked frames the base serves, sorted by the queue. Checked as a, d, b, c,
// they are applied as a, c, d.
TEST_F(FilmBaseApplySheetStateTest, ApplyHandsTheServableCheckedFramesInQueueOrderForAReportThenCloses)
{
    model().setSelectedJobIDs({a});
    FilmBaseApplySheetState& state = seeded();
    for (const Uuid& id : {d, b, c})
        state.toggleFrame(id, true, false);
    ASSERT_EQ(state.checkedOrder(), (FrameIDList{a, d, b, c}));

    state.apply();
    // The sheet closes as soon as Apply is called, before the scheduler has been run to finish the
    // work.
    EXPECT_EQ(closes, (std::vector<std::string>{"onCancel", "dismiss"}));
    EXPECT_EQ(model().filmBaseApplyPendingIDs(), (WorkspaceModel::FrameIDSet{a, c, d})) << "b is not passed";
    // The scheduler moves only when told to, so the test runs it until the progress is cleared;
    // the report is read after that.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseApplyProgress(); }));
    // The fakes have no pictures: every frame is skipped, in the order it was applied.
    ASSERT_TRUE(model().filmBaseApplyReport()) << "a report, not a notice";
    std::vector<std::string> order;
    for (const WorkspaceModel::FilmBaseApplySkip& skip : model().filmBaseApplyReport()->skips)
        order.push_back(skip.frameName);
    EXPECT_EQ(order, (std::vector<std::string>{"a.tif", "c.tif", "d.tif"}));

    // The sheet has already closed, so neither a second Apply nor a Cancel may run the callbacks
    // again.
    state.apply();
    state.cancel();
    EXPECT_EQ(closes.size(), 2u) << "a second close does nothing";
}

// When Apply cannot go ahead it leaves the sheet open and hands nothing to the model. Cancel then
// closes it through the same two callbacks, once however often it is called.
TEST_F(FilmBaseApplySheetStateTest, ApplyDoesNothingWithoutABaseOrAFrameAndCancelClosesOnce)
{
    FilmBaseApplySheetState& state = seeded();
    state.apply();  // nothing checked
    // An id from no library stops Apply but not checking: frame a can still be checked below, so
    // only the missing base is left as the obstacle.
    state.selectBase(Uuid::random());
    state.toggleFrame(a, true, false);
    state.apply();  // no base in the library
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(model().filmBaseApplyPendingIDs().empty());
    state.cancel();
    state.cancel();
    EXPECT_EQ(closes, (std::vector<std::string>{"onCancel", "dismiss"}));
    EXPECT_TRUE(model().filmBaseApplyPendingIDs().empty());
}

// The reason a frame is not served comes before the name of the base it carries: b carries
// "Ilford", but its row shows the film type clash instead.
TEST_F(FilmBaseApplySheetStateTest, RowsNameTheFileAndTellWhatTheFrameCarriesOrWhyItIsNotServed)
{
    model().modifyAppliedFilmBaseNamesByJob([&](WorkspaceModel::NamesByFrame& names) {
        names[c] = "Gold 200";
        names[b] = "Ilford";
    });
    FilmBaseApplySheetState& state = seeded();  // Portra
    struct Case {
        Uuid frame;
        std::optional<std::string> trailing;
        std::string help;
    };
    const Case cases[] = {
        {a, std::nullopt, "Apply the selected film base to a.tif"},
        {b, "Color base on a B&W frame", "b.tif: Color base on a B&W frame. This base is not offered to it."},
        {c, "Gold 200", "c.tif already carries the saved base \u201CGold 200\u201D. Applying replaces it."},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(state.trailingText(job(test.frame)), test.trailing);
        EXPECT_EQ(state.frameRowHelp(job(test.frame)), test.help);
    }
    const std::size_t at = *model().jobIndex(a);
    // A display name given to the frame must not reach the row: frameName() still gives the file's
    // name, a.tif.
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].displayName = "Frame A"; });
    EXPECT_EQ(FilmBaseApplySheetState::frameName(job(a)), "a.tif");
}

// The row counts are held between a floor of one, so an empty list still has height, and a ceiling
// of four bases or five frames. Seven entries give 4 and 5 rows; five entries are already over the
// limit for bases but not for frames.
TEST(FilmBaseApplySheetHeights, ListsAreOneToFourBasesAndOneToFiveFramesHigh)
{
    struct Case {
        std::size_t count;
        int baseRows;
        int frameRows;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {4, 4, 4}, {5, 4, 5}, {7, 4, 5}};
    for (const Case& test : cases) {
        EXPECT_EQ(savedFilmBaseListRows(test.count), test.baseRows) << test.count;
        EXPECT_EQ(filmBaseFrameListRows(test.count), test.frameRows) << test.count;
    }
}

}  // namespace
}  // namespace quessel
