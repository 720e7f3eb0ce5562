// The saved film-base library's actions over fakes: saving's checks in their order with their
// exact texts, the base a save builds (trimmed name, fence and donor film types, donor frame
// name, date) and the notice when the base reads as another film type; renaming and deleting;
// a store that refuses; the suggestions while a name is typed; and the newest-first list.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/WallClock.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::FilmType;
using brisane::QSFilmTypeClassification;
using brisane::Uuid;
using Kind = WorkspaceModel::FilmBaseSelection::Kind;
using Mark = WorkspaceModel::AppliedFilmBaseMark;
using Date = std::chrono::system_clock::time_point;
using Reason = FilmBaseLibraryError::Reason;

// The full wording is part of what is tested. The same text is expected whether the library is
// marked as switched off or its store refuses a save for that reason.
const char* const switchedOffText =
    "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.";
const char* const notANumberText = "This film base couldn't be saved because its measurement isn't a valid number.";

// The rectangle and the colour space are fixed, so two samples made here differ only in their
// three channel values.
brisane::FilmBaseSample savedSampleOf(double red, double green, double blue)
{
    return brisane::FilmBaseSample{{0.1, 0.1, 0.2, 0.2}, red, green, blue, "display-p3"};
}
// The ratio is red over blue, here also the largest channel over the smallest: 0.78 / 0.60 = 1.3,
// 0.66 / 0.60 = 1.1 and 0.70 / 0.60 = 1.167. The last lies between the two kinds and leaves the
// decision to the frame.
const brisane::FilmBaseSample tinted = savedSampleOf(0.78, 0.65, 0.60);     // ratio 1.3: colour negative
const brisane::FilmBaseSample neutral = savedSampleOf(0.66, 0.63, 0.60);    // ratio 1.1: black and white
const brisane::FilmBaseSample undecided = savedSampleOf(0.70, 0.65, 0.60);  // ratio 1.167: says nothing

// Each call draws a new id, so two bases with the same arguments are still different ones. A test
// that compares bases must keep the object it stored. The sample is the tinted one even when the
// fence names another film type.
SavedFilmBase savedBase(std::string name, Date date, FilmType fence = FilmType::colorNegative)
{
    SavedFilmBase base;
    base.id = Uuid::random();
    base.name = std::move(name);
    base.sample = tinted;
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.savedDate = date;
    return base;
}

// Fills in only the film type's classification, the part of the analysis these tests vary.
brisane::NegativeAutoAnalysis analysisClassified(QSFilmTypeClassification classification)
{
    brisane::NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = classification;
    return analysis;
}

// Keeps the order of the list, so a comparison of names also checks the sorting.
std::vector<std::string> namesOf(const std::vector<SavedFilmBase>& bases)
{
    std::vector<std::string> names;
    for (const SavedFilmBase& base : bases)
        names.push_back(base.name);
    return names;
}

// A model over fakes with one active frame: a colour negative with a tinted sample.
struct LibraryBench {
    // Writes the sample straight into the recipe, without a mark from the library, so the starting
    // frame counts as one with its own manual pick.
    LibraryBench()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/roll 7/frame 12.tif");
        model().setActiveJobID(frame);
        setFrame(FilmType::colorNegative, tinted);
    }

    WorkspaceModel& model() { return bench.model(); }
    // The scheduler's clock moves only when a test advances it, so a saved date can be compared
    // exactly.
    Date now() const { return bench.scheduler.wallClock().now(); }
    // Sets the film type and the sample together, and an empty sample takes the pick away. The
    // frame must be in the model, because its index is used without a check.
    void setFrame(FilmType filmType, std::optional<brisane::FilmBaseSample> sample)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.filmType = filmType;
            jobs[at].recipe.filmBaseSample = sample;
        });
    }
    // Erases first, so passing no classification leaves the frame without an analysis, which is
    // the state of a frame not yet converted.
    void setAnalysis(std::optional<QSFilmTypeClassification> classification)
    {
        model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) {
            analyses.erase(frame);
            if (classification)
                analyses[frame] = analysisClassified(*classification);
        });
    }
    // Stores the mark directly, without applying a base. The mark holds its own copy of the name,
    // which may differ from the name in the library.
    void setMark(const Uuid& id, Mark mark)
    {
        model().modifyAppliedFilmBaseByJobID([&](WorkspaceModel::AppliedFilmBasesByFrame& marks) { marks[id] = mark; });
    }
    // Counts the changes to persistTask during the action alone, since the recorder starts just
    // before it. A count above zero means that a save of the workspace was scheduled.
    int persistTaskChanges(const std::function<void()>& action)
    {
        test::PropertyChangeRecorder recorder(model());
        action();
        return recorder.count(WorkspaceProperty::persistTask);
    }

    test::ModelTestBench bench;
    Uuid frame;
};

// The fixture is itself a bench, so short tests use its members directly. The table tests build a
// new LibraryBench for each case, so that nothing carries over between cases.
class SavedFilmBaseLibraryTest : public ::testing::Test, protected LibraryBench {};

// The order is shown by cases that break two rules at once. With no sample and an empty name the
// answer is about the sample, so that check comes first.
TEST_F(SavedFilmBaseLibraryTest, SaveRefusesInTheOrderOfItsChecksAndKeepsNothing)
{
    struct Case {
        const char* name;
        std::function<void(LibraryBench&)> arrange;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"no active frame", [](auto& t) { t.model().setActiveJobID(std::nullopt); }, "Portra",
         "Pick a film base first."},
        {"no sample (before the empty name)", [](auto& t) { t.setFrame(FilmType::colorNegative, std::nullopt); }, "",
         "Pick a film base first."},
        {"sample from the library, named as its mark",
         [](auto& t) {
             // The library's name and the mark's name differ on purpose: the refusal must quote
             // "Portra 400" from the mark, not the stored "Portra 400 now".
             t.model().setSavedFilmBases({savedBase("Portra 400 now", t.now())});
             t.setMark(t.frame, Mark{t.model().savedFilmBases()[0].id, "Portra 400"});
         },
         "", "This frame's base is already the saved base \"Portra 400\"."},
        {"automatic and not yet converted",
         [](auto& t) {
             // An automatic film type with no analysis has nothing to resolve it, so the save asks
             // for a conversion before it looks at the empty name.
             t.setFrame(FilmType::automatic, tinted);
             t.setAnalysis(std::nullopt);
         },
         "", "Convert this frame first so its film type is known."},
        {"film type only guessed",
         [](auto& t) {
             // Neither side can name the film type here: the sample's ratio says nothing and the
             // analysis is uncertain. With the tinted sample the same uncertain frame can be
             // saved, as the next test shows.
             t.setFrame(FilmType::automatic, undecided);
             t.setAnalysis(QSFilmTypeClassification::uncertain);
         },
         "", "Auto guessed this frame's film type. Choose Black & White or Color Negative under Film type, then save."},
        {"blank name", [](auto&) {}, " \n\t ", "Type a name for this film base."},
        {"name taken in other letter case, quoted as stored",
         [](auto& t) { t.model().setSavedFilmBases({savedBase("Portra 400", t.now())}); }, "  portra 400\n",
         "A saved base is already named \"Portra 400\"."},
        {"saving switched off", [](auto& t) { t.bench.filmBaseLibrary->switchedOff = true; }, "Portra",
         switchedOffText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryBench t;
        c.arrange(t);
        // Set so that there is something to clear. A refused save must not leave the notice of an
        // earlier one standing.
        t.model().setFilmBaseSaveNotice("an earlier notice");
        // Copied after the case has been arranged, because some cases put bases into the library
        // themselves.
        const std::vector<SavedFilmBase> before = t.model().savedFilmBases();

        EXPECT_EQ(t.model().saveFilmBase(c.typed), c.expected);
        EXPECT_EQ(t.model().savedFilmBases(), before);
        // Refusals are found before the store is asked, so it must not have seen any save.
        EXPECT_TRUE(t.bench.filmBaseLibrary->saves.empty());
        EXPECT_EQ(t.model().filmBaseSaveNotice(), std::nullopt);  // cleared first, whatever follows
    }
}

// Two film types are stored. The fence comes from the base's own ratio and falls back to the
// frame's type when the ratio is undecided, while the donor type is what the frame resolved to.
TEST_F(SavedFilmBaseLibraryTest, SaveBuildsTheBaseFromTheFrameAndTellsWhenTheBaseReadsAsAnotherFilmType)
{
    struct Case {
        const char* name;
        FilmType filmType;
        std::optional<QSFilmTypeClassification> analysis;
        brisane::FilmBaseSample sample;
        FilmType fence;
        FilmType donor;
        std::optional<std::string> notice;
    };
    // A notice appears when the fence and the donor type differ. An uncertain analysis resolves to
    // black and white, so a tinted base on such a frame gives colour against black and white, with
    // wording that speaks of a guess.
    const Case cases[] = {
        {"colour frame, colour base", FilmType::colorNegative, std::nullopt, tinted, FilmType::colorNegative,
         FilmType::colorNegative, std::nullopt},
        {"colour frame, base reads black and white", FilmType::colorNegative, std::nullopt, neutral,
         FilmType::blackAndWhite, FilmType::colorNegative,
         "Saved. This base's own character reads as Black & White while the frame resolved Color Negative. It will "
         "offer itself to Black & White frames."},
        {"automatic frame analysed as colour, base reads black and white", FilmType::automatic,
         QSFilmTypeClassification::colorNegative, neutral, FilmType::blackAndWhite, FilmType::colorNegative,
         "Saved. This base's own character reads as Black & White while the frame resolved Color Negative. It will "
         "offer itself to Black & White frames."},
        {"automatic frame guessed, base reads colour", FilmType::automatic, QSFilmTypeClassification::uncertain, tinted,
         FilmType::colorNegative, FilmType::blackAndWhite,
         "Saved. Auto had guessed Black & White for this frame, but the base itself reads as Color Negative, so it "
         "will offer itself to Color Negative frames."},
        {"black-and-white frame, undecided base takes the frame's type", FilmType::blackAndWhite, std::nullopt,
         undecided, FilmType::blackAndWhite, FilmType::blackAndWhite, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryBench t;
        t.model().setSavedFilmBases({savedBase("Older", t.now() - 1h)});
        t.setFrame(c.filmType, c.sample);
        t.setAnalysis(c.analysis);
        // Moves the clock on from the bench's start, so the saved date must come from the moment
        // of saving.
        t.bench.scheduler.advance(5s);

        ASSERT_EQ(t.model().saveFilmBase("  Roll 7 base \n"), std::nullopt);

        ASSERT_EQ(t.model().savedFilmBases().size(), 2u);
        // A new base goes to the end of the stored list. The reference stays good for the checks
        // below because none of them changes that list.
        const SavedFilmBase& saved = t.model().savedFilmBases().back();
        EXPECT_EQ(saved.name, "Roll 7 base");
        EXPECT_EQ(saved.sample, c.sample);
        EXPECT_EQ(saved.fenceFilmType, c.fence);
        EXPECT_EQ(saved.donorResolvedFilmType, c.donor);
        EXPECT_EQ(saved.donorFrameName, "frame 12.tif");
        EXPECT_EQ(saved.savedDate, t.now());
        EXPECT_EQ(t.model().filmBaseSaveNotice(), c.notice);
        // The store is called once and gets the whole list, the older base included, not just the
        // new one.
        ASSERT_EQ(t.bench.filmBaseLibrary->saves.size(), 1u);
        EXPECT_EQ(t.bench.filmBaseLibrary->saves[0], t.model().savedFilmBases());
        // The new base is last in the stored list but first here, because its date is an hour and
        // five seconds later.
        EXPECT_EQ(namesOf(t.model().savedFilmBasesNewestFirst()), (std::vector<std::string>{"Roll 7 base", "Older"}));
        // Saving never marks the frame: it still carries its own pick.
        EXPECT_FALSE(t.model().appliedFilmBaseByJobID().contains(t.frame));
        EXPECT_EQ(t.model().activeFilmBaseSelection().kind, Kind::manualPick);
    }
}

// The path "/" has no file name part, so the name has to come from the frame's display name
// instead.
TEST_F(SavedFilmBaseLibraryTest, TheDonorFrameIsNamedByItsDisplayNameWhenItsFileHasNoName)
{
    const Uuid unnamed = bench.addFrame("/");
    const std::size_t at = *model().jobIndex(unnamed);
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        // Set by hand, so the expected name cannot come from whatever adding the frame gave it.
        jobs[at].displayName = "Frame from the scanner";
        jobs[at].recipe.filmType = FilmType::colorNegative;
        jobs[at].recipe.filmBaseSample = tinted;
    });
    model().setActiveJobID(unnamed);
    ASSERT_EQ(model().saveFilmBase("Scanner base"), std::nullopt);
    EXPECT_EQ(model().savedFilmBases().back().donorFrameName, "Frame from the scanner");
}

// Both actions change the model and must put it back when the store fails: the list, the
// newest-first list and, for a rename, the names in the marks.
TEST_F(SavedFilmBaseLibraryTest, AStoreThatFailsRollsSaveAndRenameBackAndItsTextComesBack)
{
    for (const auto& [reason, text] : {std::pair{Reason::savingSwitchedOff, switchedOffText},
                                       std::pair{Reason::measurementNotANumber, notANumberText}}) {
        SCOPED_TRACE(text);
        LibraryBench t;
        const SavedFilmBase kept = savedBase("Portra 400", t.now() - 1h);
        t.model().setSavedFilmBases({kept});
        // The mark goes on a second frame. On the active one it would make the save stop early,
        // because the base would already count as saved, and the store would not be reached.
        t.setMark(t.bench.addFrame("/scans/other.tif"), Mark{kept.id, "Portra 400"});
        const auto marks = t.model().appliedFilmBaseByJobID();
        t.bench.filmBaseLibrary->saveFailure = reason;
        test::PropertyChangeRecorder recorder(t.model());

        EXPECT_EQ(t.model().saveFilmBase("Roll 7"), text);
        EXPECT_EQ(t.model().savedFilmBases(), std::vector<SavedFilmBase>{kept});
        EXPECT_EQ(t.model().savedFilmBasesNewestFirst(), std::vector<SavedFilmBase>{kept});
        EXPECT_EQ(t.model().filmBaseSaveNotice(), std::nullopt);

        // The name is new and valid, so the rename passes its own checks and only the store's
        // failure can stop it.
        EXPECT_EQ(t.model().renameSavedFilmBase(kept.id, "Portra 400 (roll 7)"), text);
        EXPECT_EQ(t.model().savedFilmBases(), std::vector<SavedFilmBase>{kept});
        EXPECT_EQ(t.model().savedFilmBasesNewestFirst(), std::vector<SavedFilmBase>{kept});
        EXPECT_EQ(t.model().appliedFilmBaseByJobID(), marks);
        // Covers both actions. Since the marks end up as they were, there is nothing new in the
        // workspace to save.
        EXPECT_EQ(recorder.count(WorkspaceProperty::persistTask), 0);
    }
}

// A rename has to exclude the base itself from the check for taken names. Otherwise the same name,
// or the same name in other letter case, would be refused as a conflict.
TEST_F(SavedFilmBaseLibraryTest, RenameChecksItsRefusalsAndAcceptsACaseChangeOrTheSameName)
{
    // Made once and shared by the cases, so the ids in the table match the bases each new bench is
    // given.
    const SavedFilmBase portra = savedBase("Portra 400", now() - 2h);
    const SavedFilmBase gold = savedBase("Gold 200", now() - 1h);
    struct Case {
        const char* name;
        Uuid id;
        std::string typed;
        bool switchedOff;
        std::optional<std::string> expected;
        std::string storedName;  // Portra's name afterwards
    };
    const Case cases[] = {
        {"base gone", Uuid::random(), "Anything", false, "That saved film base is no longer in the library.",
         "Portra 400"},
        {"blank name", portra.id, "  \n", false, "Type a name for this film base.", "Portra 400"},
        {"another base's name, quoted as stored", portra.id, " gold 200 ", false,
         "A saved base is already named \"Gold 200\".", "Portra 400"},
        {"saving switched off", portra.id, "Portra 400 (7)", true, switchedOffText, "Portra 400"},
        {"its own name", portra.id, "Portra 400", false, std::nullopt, "Portra 400"},
        {"its own name in other letter case", portra.id, "PORTRA 400", false, std::nullopt, "PORTRA 400"},
        {"a new name, trimmed", portra.id, "\tPortra 400 roll 7 \n", false, std::nullopt, "Portra 400 roll 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryBench t;
        t.model().setSavedFilmBases({portra, gold});
        t.setMark(t.frame, Mark{portra.id, "Portra 400"});
        // The mark was written directly, so the names by frame are brought up to date here. A
        // refused rename must then leave "Portra 400" in place.
        t.model().refreshAppliedFilmBaseNames();
        t.bench.filmBaseLibrary->switchedOff = c.switchedOff;

        int scheduledSaves = 0;
        std::optional<std::string> result;
        scheduledSaves = t.persistTaskChanges([&] { result = t.model().renameSavedFilmBase(c.id, c.typed); });

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(t.model().savedFilmBases()[0].name, c.storedName);
        EXPECT_EQ(t.model().savedFilmBases()[1], gold);
        // Portra is first in the stored list but second here, because Gold is an hour newer.
        EXPECT_EQ(t.model().savedFilmBasesNewestFirst()[1].name, c.storedName);
        EXPECT_EQ(t.model().appliedFilmBaseByJobID().at(t.frame).name, c.storedName);
        EXPECT_EQ(t.model().appliedFilmBaseNamesByJob().at(t.frame), c.storedName);
        // An accepted rename reaches the store once, even when the name typed is the one the base
        // already has.
        EXPECT_EQ(t.bench.filmBaseLibrary->saves.size(), c.expected ? 0u : 1u);
        EXPECT_EQ(scheduledSaves > 0, !c.expected);  // the marks are part of the saved workspace
    }
}

// A frame keeps its sample and its mark when the base it came from is deleted, so deleting from
// the library does not change how a frame converts.
TEST_F(SavedFilmBaseLibraryTest, DeleteRemovesTheBaseFramesKeepTheirMarksAndARefusingStoreIsReported)
{
    const SavedFilmBase portra = savedBase("Portra 400", now() - 2h);
    const SavedFilmBase gold = savedBase("Gold 200", now() - 1h);
    model().setSavedFilmBases({portra, gold});
    // The name in the mark differs from the library's, so the checks below show that it comes from
    // the mark once the base is gone.
    setMark(frame, Mark{portra.id, "Portra 400 (as applied)"});

    EXPECT_EQ(model().deleteSavedFilmBase(Uuid::random()), std::nullopt);  // gone already: nothing
    EXPECT_TRUE(bench.filmBaseLibrary->saves.empty());

    EXPECT_EQ(model().deleteSavedFilmBase(portra.id), std::nullopt);
    EXPECT_EQ(model().savedFilmBases(), std::vector<SavedFilmBase>{gold});
    EXPECT_EQ(model().savedFilmBasesNewestFirst(), std::vector<SavedFilmBase>{gold});
    ASSERT_EQ(bench.filmBaseLibrary->saves.size(), 1u);
    EXPECT_EQ(bench.filmBaseLibrary->saves[0], std::vector<SavedFilmBase>{gold});
    EXPECT_EQ(model().job(frame)->recipe.filmBaseSample, tinted);
    EXPECT_EQ(model().appliedFilmBaseNamesByJob().at(frame), "Portra 400 (as applied)");
    EXPECT_EQ(model().activeFilmBaseSelection().name, "Portra 400 (as applied)");

    // A store that refuses: the removal holds for this run, and the caller hears why it won't last.
    bench.filmBaseLibrary->saveFailure = Reason::savingSwitchedOff;
    // Unlike a save or a rename, a deletion is not rolled back when the store refuses. The base is
    // gone from both lists, and the text is returned all the same.
    EXPECT_EQ(model().deleteSavedFilmBase(gold.id), switchedOffText);
    EXPECT_TRUE(model().savedFilmBases().empty());
    EXPECT_TRUE(model().savedFilmBasesNewestFirst().empty());
}

TEST_F(SavedFilmBaseLibraryTest, SuggestionsMatchAnywhereIgnoringCaseAtMostFiveNewestFirst)
{
    const Date t0 = now();
    // Stored in an order that does not follow the dates, so the expected lists can only come from
    // sorting.
    model().setSavedFilmBases({
        savedBase("Portra 160 roll 5", t0 - 7h),
        savedBase("Superia", t0 - 1h, FilmType::colorNegative),
        savedBase("Tri-X roll 2", t0 - 6h, FilmType::blackAndWhite),
        savedBase("Portra 400", t0 - 2h),
        savedBase("HP5 roll 1", t0 - 3h, FilmType::blackAndWhite),
        savedBase("Ektar ROLL 9", t0 - 5h),
        savedBase("Gold roll 3", t0 - 4h),
        savedBase("Roll 4", t0 - 8h, FilmType::automatic),
    });
    struct Case {
        std::string typed;
        std::vector<std::string> names;
    };
    // A blank entry suggests nothing instead of the whole library. "  RA 4" is trimmed and then
    // found inside "Portra 400". Six names contain "roll", and the oldest of them, "Roll 4" at
    // eight hours, is the one left out.
    const Case cases[] = {
        {"", {}},
        {" \n ", {}},
        {"portra", {"Portra 400", "Portra 160 roll 5"}},
        {"  RA 4", {"Portra 400"}},
        {"roll", {"HP5 roll 1", "Gold roll 3", "Ektar ROLL 9", "Tri-X roll 2", "Portra 160 roll 5"}},  // five of six
        {"velvia", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> names;
        for (const WorkspaceModel::FilmBaseNameSuggestion& suggestion : model().filmBaseNameSuggestions(c.typed))
            names.push_back(suggestion.name);
        EXPECT_EQ(names, c.names);
    }
    const auto superia = model().filmBaseNameSuggestions("superia");
    ASSERT_EQ(superia.size(), 1u);
    // The id belongs to the second base in stored order, so a suggestion refers to the base itself
    // and not to a place in the sorted list.
    EXPECT_EQ(superia[0].id, model().savedFilmBases()[1].id);
    EXPECT_TRUE(superia[0].isColor);
    // Only a fence of colour negative counts as colour. Black and white and automatic both give
    // false.
    EXPECT_FALSE(model().filmBaseNameSuggestions("tri-x")[0].isColor);
    EXPECT_FALSE(model().filmBaseNameSuggestions("roll 4")[0].isColor);  // a base that names no film type
}

TEST_F(SavedFilmBaseLibraryTest, NameConflictsIgnoreLetterCaseButNotAccentsAndSkipTheExcludedBase)
{
    const SavedFilmBase cafe = savedBase("Café Roll", now());
    const SavedFilmBase strasse = savedBase("Straße", now());
    model().setSavedFilmBases({cafe, strasse});
    // The typed name is trimmed and compared without regard to case, accented letters included,
    // and the message quotes the name as it is stored.
    EXPECT_EQ(model().savedFilmBaseNameConflict(" CAFÉ roll\n", std::nullopt), "A saved base is already named \"Café Roll\".");
    EXPECT_EQ(model().savedFilmBaseNameConflict("Cafe Roll", std::nullopt), std::nullopt);  // no diacritic folding
    // Full case folding would turn ß into ss and report a conflict here. Simple folding maps one
    // character to one, so the two names stay different.
    EXPECT_EQ(model().savedFilmBaseNameConflict("STRASSE", std::nullopt), std::nullopt);    // simple folding only
    // Passing a base's own id leaves it out of the comparison, which is what lets a rename keep
    // its name or change only the letter case.
    EXPECT_EQ(model().savedFilmBaseNameConflict("café roll", cafe.id), std::nullopt);
    // A blank name is no conflict. Saving and renaming refuse it with a text of their own.
    EXPECT_EQ(model().savedFilmBaseNameConflict("   ", std::nullopt), std::nullopt);
}

// A and C share one date, B and D the other. Bases of the same date keep their stored order, so A,
// B, C, D becomes B, D, A, C.
TEST_F(SavedFilmBaseLibraryTest, NewestFirstIsAStableSortByDateStoredOnlyWhenItDiffers)
{
    const Date t0 = now();
    const SavedFilmBase a = savedBase("A", t0 - 1h);
    const SavedFilmBase b = savedBase("B", t0);
    const SavedFilmBase c = savedBase("C", t0 - 1h);
    const SavedFilmBase d = savedBase("D", t0);
    model().setSavedFilmBases({a, b, c, d});
    EXPECT_EQ(namesOf(model().savedFilmBasesNewestFirst()), (std::vector<std::string>{"B", "D", "A", "C"}));

    // Created after the first list is in place, so only the three assignments below are counted.
    test::PropertyChangeRecorder recorder(model());
    model().setSavedFilmBases({a, b, c, d});  // equal: nothing announced, the derived list rebuilt the same
    model().setSavedFilmBases({b, a, c, d});  // another order, same newest-first (B before D, A before C)
    // Of the two assignments above, only the second changes the stored list, and neither changes
    // the derived one.
    EXPECT_EQ(recorder.count(WorkspaceProperty::savedFilmBases), 1);
    EXPECT_EQ(recorder.count(WorkspaceProperty::savedFilmBasesNewestFirst), 0);
    // Turning the stored list round swaps the bases within each date, so the derived list really
    // changes this time and is announced once.
    model().setSavedFilmBases({d, c, b, a});
    EXPECT_EQ(namesOf(model().savedFilmBasesNewestFirst()), (std::vector<std::string>{"D", "B", "C", "A"}));
    EXPECT_EQ(recorder.count(WorkspaceProperty::savedFilmBasesNewestFirst), 1);
}

}  // namespace
}  // namespace quessel
