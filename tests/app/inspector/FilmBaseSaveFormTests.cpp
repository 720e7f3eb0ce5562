// The film-base save form over the model: the refusals that disable "Save Film Base" and become
// its tooltip (without a final full stop), Return saving only when nothing refuses, the taken-name
// line and the suggestion rows, the outcome lines of a save, their reset when another frame is
// active, and the model's name-field focus flag with the keys and edit commands it hands to the
// field.

#include <functional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/FilmBaseSaveForm.h"
#include "app/inspector/FilmBaseSuggestionRow.h"
#include "app/inspector/InspectorView.h"
#include "app/shell/BracketKeyMonitor.h"
#include "app/shell/MainMenus.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/ElidedLabel.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "support/RoundedBoxLook.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using Mark = WorkspaceModel::AppliedFilmBaseMark;

// The tooltip while nothing refuses a save, shared by the button and the name field.
const QString saveHelp = "Saves the base you just picked so the whole roll can use it";
// The three samples have the same blue, 0.60, and differ in how far red lies above it: 0.18 here,
// 0.06 for the neutral one and 0.10 for the undecided one, which falls between the two.
const brisane::FilmBaseSample tinted{{0.1, 0.8, 0.3, 0.1}, 0.78, 0.65, 0.60, "display-p3"};   // colour
const brisane::FilmBaseSample neutral{{0.1, 0.8, 0.3, 0.1}, 0.66, 0.63, 0.60, "display-p3"};  // black and white
const brisane::FilmBaseSample undecided{{0.1, 0.8, 0.3, 0.1}, 0.70, 0.65, 0.60, "display-p3"};

// Makes a library entry that is newer the smaller hoursAgo is. The sample is the tinted one for
// each film type, so a B&W badge in these tests comes from the stored type and not from the colour
// of the sample.
SavedFilmBase formSavedBase(std::string name, int hoursAgo, brisane::FilmType fence)
{
    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = std::move(name);
    base.sample = tinted;
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.savedDate = std::chrono::system_clock::now() - std::chrono::hours(hoursAgo);
    return base;
}

// Reads the palette role in which a QLabel draws its text, to compare it with the notice and
// caution colours.
QColor textColour(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

// Two frames, of which the first is active, and a shown inspector. The first frame starts in a
// state that can be saved: film type set, a picked sample, no mark of a saved base and an empty
// library. A test changes one of these, types a name and reads the button, the tooltips and the
// lines under the form. The second frame is there to be switched to, which has to reset the form.
class FilmBaseSaveFormTest : public ::testing::Test {
public:  // the cases' actions take the fixture
    FilmBaseSaveFormTest()
    {
        frame = bench.workspace.addFrame("/scans/roll 7/frame 12.tif");
        other = bench.workspace.addFrame("/scans/roll 7/frame 13.tif");
        model().selectFrames({frame});
        setFrame(brisane::FilmType::colorNegative, tinted);
        view.resize(340, 1600);
        view.show();
        if (!view.conversionFrame()->isExpanded())
            view.conversionFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    FilmBaseControls& group() { return view.conversionSection()->filmBaseGroup(); }
    // Like the group, looked up on each call, because a change of text size replaces the form and
    // its field.
    FilmBaseSaveForm& form() { return group().saveForm(); }
    QLineEdit& field() { return form().nameField(); }
    void setFrame(brisane::FilmType filmType, std::optional<brisane::FilmBaseSample> sample)
    {
        // The frame is found by its id, as there are two in the list; the lookup has to succeed,
        // since its result is dereferenced unchecked.
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.filmType = filmType;
            jobs[at].recipe.filmBaseSample = sample;
        });
    }
    // Collects the rows by their object name from the list as it is now. The pointers are good
    // only while those rows exist, so tests ask again after they change the text or the size.
    std::vector<QPushButton*> suggestionRows()
    {
        const QList<QPushButton*> rows = form().suggestionList().findChildren<QPushButton*>("filmBaseNameSuggestion");
        return std::vector<QPushButton*>(rows.begin(), rows.end());
    }

    // Declared before the view, so the model and settings are still there while the view is
    // destroyed.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
    brisane::Uuid other;
};

TEST_F(FilmBaseSaveFormTest, SaveIsDisabledWhileARefusalAppliesWithTheRefusalAsTooltip)
{
    // One situation of the form: how to bring it about, the text typed and the refusal expected.
    struct Case {
        const char* name;
        std::function<void(FilmBaseSaveFormTest&)> arrange;
        QString typed;
        QString refusal;  // empty: saving allowed
    };
    // Each arrangement gives one reason to refuse, and the others have a usable name typed so that
    // the name is not the cause. For the taken name, "portra 400 " has to match "Portra 400", so
    // neither letter case nor the blank at the end makes a name new. A draft of blanks and a tab
    // counts as no name at all.
    const Case cases[] = {
        {"busy", [](auto& t) { t.model().setActiveExportOperationCount(1); }, "Roll 7", "Export work is in progress"},
        {"no sample, even with a name", [](auto& t) { t.setFrame(brisane::FilmType::colorNegative, std::nullopt); },
         "Roll 7", "Pick a film base first"},
        {"a saved base applied",
         [](auto& t) {
             t.model().setSavedFilmBases({formSavedBase("Portra 400", 1, brisane::FilmType::colorNegative)});
             t.model().modifyAppliedFilmBaseByJobID([&](WorkspaceModel::AppliedFilmBasesByFrame& marks) {
                 // The mark needs the id of the stored base, which is drawn at random, so the
                 // library is filled first and the id read back from it.
                 marks[t.frame] = Mark{t.model().savedFilmBases()[0].id, "Portra 400"};
             });
         },
         "Roll 7", "This frame carries the saved base \"Portra 400\". Re-pick locally to save a new one."},
        {"film type only guessed",
         [](auto& t) {
             // The film type stays open on three counts: the recipe says automatic, the sample is
             // the undecided one and the analysis is uncertain.
             t.setFrame(brisane::FilmType::automatic, undecided);
             t.model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) {
                 analyses[t.frame].filmTypeDetection.classification = brisane::QSFilmTypeClassification::uncertain;
             });
         },
         "Roll 7", "Auto guessed this frame's film type. Choose Black & White or Color Negative under Film type first"},
        {"blank draft", [](auto&) {}, "  \t ", "Type a name for this film base"},
        {"name taken",
         [](auto& t) { t.model().setSavedFilmBases({formSavedBase("Portra 400", 1, brisane::FilmType::colorNegative)}); },
         "portra 400 ", "A saved base is already named \"Portra 400\"."},
        {"allowed", [](auto&) {}, "Roll 7", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmBaseSaveFormTest& t = *this;
        c.arrange(t);
        field().setText(c.typed);
        EXPECT_EQ(form().saveButton().isEnabled(), c.refusal.isEmpty());
        EXPECT_EQ(form().saveButton().toolTip(), c.refusal.isEmpty() ? saveHelp : c.refusal);
        // The field repeats the button's tooltip, so the reason can be read at the place where one
        // types.
        EXPECT_EQ(field().toolTip(), form().saveButton().toolTip());
        if (!c.refusal.isEmpty()) {
            // A copy of the library, to be compared after Return has been pressed. The allowed
            // case skips this, because Return would save there.
            const auto before = model().savedFilmBases();
            QTest::keyClick(&field(), Qt::Key_Return);  // Return saves nothing while refused
            EXPECT_EQ(model().savedFilmBases(), before);
            // The draft stays exactly as typed, with its blanks.
            EXPECT_EQ(field().text(), c.typed);
            // A refusal known beforehand shows in the tooltip; the refusal line is for a save that
            // was tried and turned down.
            EXPECT_FALSE(group().libraryRefusalLine().isVisible());
        }
        // Back to a frame that can be saved.
        model().setActiveExportOperationCount(0);
        // Everything a case may have changed is put back, or its refusal would carry over into the
        // next one. The typed text needs no reset, as each case sets its own.
        model().setSavedFilmBases({});
        model().setAppliedFilmBaseByJobID({});
        model().setAnalyses({});
        setFrame(brisane::FilmType::colorNegative, tinted);
    }
    EXPECT_FALSE(field().isEnabled() && model().filmBaseBusyReason());
    // Export work blocks the name field itself as well as the button.
    model().setActiveExportOperationCount(1);
    EXPECT_FALSE(field().isEnabled());  // the field waits while film-base work is busy
}

TEST_F(FilmBaseSaveFormTest, ReturnSavesEmptiesTheFieldAndShowsTheModelsNotice)
{
    // The frame is set to colour while its sample is neutral, and it is this mismatch that gives
    // the model something to say after the save.
    setFrame(brisane::FilmType::colorNegative, neutral);  // the base reads as black and white
    field().setFocus();
    QTest::keyClicks(&field(), "Roll 7 base");
    QTest::keyClick(&field(), Qt::Key_Return);

    ASSERT_EQ(model().savedFilmBases().size(), 1u);
    EXPECT_EQ(model().savedFilmBases()[0].name, "Roll 7 base");
    // A save that succeeds empties the field, whereas a refused one keeps the draft.
    EXPECT_EQ(field().text(), QString());
    EXPECT_FALSE(form().saveButton().isEnabled());  // the empty draft refuses again
    EXPECT_FALSE(group().libraryRefusalLine().isVisible());
    ASSERT_TRUE(group().librarySaveNoticeLine().isVisible());
    // Compared with the model's own notice, so the wording can change there without touching this
    // test. The line is asserted visible first, as the notice is dereferenced here.
    EXPECT_EQ(group().librarySaveNoticeLine().text().toStdString(), *model().filmBaseSaveNotice());
    EXPECT_EQ(textColour(group().librarySaveNoticeLine()), toQColor(Palette::labelText));
}

TEST_F(FilmBaseSaveFormTest, ARefusedSaveKeepsTheDraftAndShowsTheRefusalInTheCautionColour)
{
    bench.workspace.filmBaseLibrary->switchedOff = true;  // only the model knows
    field().setText("Roll 7");
    // The form cannot tell beforehand that the library is switched off, so the button is enabled
    // and the refusal comes from the attempt.
    ASSERT_TRUE(form().saveButton().isEnabled());
    QTest::mouseClick(&form().saveButton(), Qt::LeftButton);

    EXPECT_TRUE(model().savedFilmBases().empty());
    // The name stays in the field, so nothing has to be typed again for another try.
    EXPECT_EQ(field().text(), "Roll 7");
    ASSERT_TRUE(group().libraryRefusalLine().isVisible());
    EXPECT_EQ(group().libraryRefusalLine().text(),
              "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.");
    EXPECT_EQ(textColour(group().libraryRefusalLine()), toQColor(Palette::caution));
    EXPECT_FALSE(group().librarySaveNoticeLine().isVisible());

    // Another active frame: draft, refusal and notice go.
    model().selectFrames({other});
    EXPECT_EQ(field().text(), QString());
    EXPECT_FALSE(group().libraryRefusalLine().isVisible());
    EXPECT_FALSE(group().librarySaveNoticeLine().isVisible());
}

TEST_F(FilmBaseSaveFormTest, TheNoticeLineClearsWhenAnotherFrameIsActive)
{
    // The neutral sample on a colour frame makes the save leave a notice; without one there would
    // be nothing to clear.
    setFrame(brisane::FilmType::colorNegative, neutral);
    field().setText("Roll 7");
    QTest::mouseClick(&form().saveButton(), Qt::LeftButton);
    ASSERT_TRUE(group().librarySaveNoticeLine().isVisible());
    model().selectFrames({other});
    EXPECT_FALSE(group().librarySaveNoticeLine().isVisible());
}

TEST_F(FilmBaseSaveFormTest, SuggestionsListUpToFiveNamesAndAClickFillsTheFieldWithoutSaving)
{
    // Six names that contain "roll", one more than the list shows. The oldest, saved 6 hours ago,
    // is the one left out.
    model().setSavedFilmBases({
        formSavedBase("Roll 1 Tri-X", 6, brisane::FilmType::blackAndWhite),
        formSavedBase("Roll 2 Portra", 5, brisane::FilmType::colorNegative),
        formSavedBase("Roll 3 HP5", 4, brisane::FilmType::blackAndWhite),
        formSavedBase("Roll 4 Gold", 3, brisane::FilmType::colorNegative),
        formSavedBase("Roll 5 Ektar", 2, brisane::FilmType::colorNegative),
        formSavedBase("Roll 6 Superia", 1, brisane::FilmType::colorNegative),
    });
    EXPECT_FALSE(form().suggestionList().isVisible());
    // Capitals on purpose: the names are written "Roll", so the match has to ignore letter case.
    field().setText("ROLL");
    ASSERT_TRUE(form().suggestionList().isVisible());
    const std::vector<QPushButton*> rows = suggestionRows();
    ASSERT_EQ(rows.size(), 5u);
    std::vector<QString> names;
    // The name and the badge are labels inside the row's button, found by their object names.
    for (QPushButton* row : rows) {
        names.push_back(row->findChild<QLabel*>("suggestionName")->text());
        EXPECT_NE(row->findChild<QLabel*>("suggestionBadge"), nullptr);
    }
    EXPECT_EQ(names, (std::vector<QString>{"Roll 6 Superia", "Roll 5 Ektar", "Roll 4 Gold", "Roll 3 HP5", "Roll 2 Portra"}));
    EXPECT_EQ(rows[0]->findChild<QLabel*>("suggestionBadge")->text(), "Color");
    EXPECT_EQ(rows[3]->findChild<QLabel*>("suggestionBadge")->text(), "B&W");
    EXPECT_EQ(rows[3]->toolTip(), "Fill the name field with \"Roll 3 HP5\". A base by that name is already saved.");
    EXPECT_EQ(rows[3]->accessibleName(), "Roll 3 HP5, already saved");
    // "ROLL" is merely part of the saved names, so it suggests them but is not a conflict.
    EXPECT_FALSE(form().conflictLine().isVisible());

    // The click changes the text and with it the suggestions, so the old row pointers are not used
    // after this.
    QTest::mouseClick(rows[3], Qt::LeftButton);
    EXPECT_EQ(field().text(), "Roll 3 HP5");
    EXPECT_EQ(model().savedFilmBases().size(), 6u);
    // The field now holds a saved name in full, which is a conflict: the line appears and the
    // button is disabled, while the library still has its six entries.
    ASSERT_TRUE(form().conflictLine().isVisible());
    EXPECT_EQ(form().conflictLine().text(), "A saved base is already named \"Roll 3 HP5\".");
    EXPECT_EQ(textColour(form().conflictLine()), toQColor(Palette::caution));
    EXPECT_FALSE(form().saveButton().isEnabled());
}

TEST_F(FilmBaseSaveFormTest, APictureOfTheFormWithSuggestionsOpen)
{
    model().setSavedFilmBases({
        formSavedBase("Portra 400 roll 6", 3, brisane::FilmType::colorNegative),
        formSavedBase("Portra 160 roll 2", 2, brisane::FilmType::colorNegative),
        formSavedBase("Tri-X roll 4 (pushed)", 1, brisane::FilmType::blackAndWhite),
    });
    // As in the test of the notice, a neutral sample on a colour frame, so that the picture also
    // has a notice to show.
    setFrame(brisane::FilmType::colorNegative, neutral);
    field().setText("Roll 7");
    QTest::mouseClick(&form().saveButton(), Qt::LeftButton);  // the notice: the base reads as B&W
    field().setText("rOLL");
    // The three bases given above and the "Roll 7" just saved, each of which contains "roll" in
    // some letter case.
    ASSERT_EQ(suggestionRows().size(), 4u);
    view.resize(340, 900);
    // The resize has to be laid out before the picture is taken.
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("film-base-save-form.png");
    EXPECT_TRUE(view.grab().save(picture.path()));
}

// The inspector at `step`, as the main window sets it: the style first, then the setting, which
// makes the sections anew.
void changeTextSize(test::ShellTestBench& bench, test::StyleTextSizeKept& kept, TextSizeStep step)
{
    kept.style()->setTextSize(step);
    bench.settings.setTextSize(step);
    // Making the sections anew posts layout events that may post further ones, so several turns
    // are run before anything is measured.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// At extra large text, in columns narrower and narrower, every suggestion row's texts are whole
// or end in an ellipsis; none is clipped through a letter or runs past its row.
TEST_F(FilmBaseSaveFormTest, AtExtraLargeTheSuggestionsAreWholeOrCutShortWithAnEllipsis)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    changeTextSize(bench, kept, TextSizeStep::extraLarge);
    model().setSavedFilmBases({
        formSavedBase("Roll 3 HP5", 3, brisane::FilmType::blackAndWhite),
        formSavedBase("Portra 400 roll 6", 2, brisane::FilmType::colorNegative),
        formSavedBase("Tri-X roll 4 pushed two stops in Rodinal", 1, brisane::FilmType::blackAndWhite),
    });
    field().setText("roll");
    const QString ellipsis(QChar(0x2026));
    bool savedWhole = false;
    bool savedCut = false;
    // From wide to narrow, so both outcomes occur: texts that fit and texts that have to be cut.
    for (const int width : {420, 340, 280, 230}) {
        view.resize(width, 1600);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        const std::vector<QPushButton*> rows = suggestionRows();
        ASSERT_EQ(rows.size(), 3u) << width;
        for (QPushButton* row : rows) {
            for (const char* name : {"suggestionName", "suggestionAlreadySaved"}) {
                // text() is what the label shows at its present width and fullText() is what it
                // was given; the two are equal when nothing is cut.
                const auto* line = row->findChild<ElidedLabel*>(QString::fromLatin1(name));
                ASSERT_NE(line, nullptr) << name;
                const QString shown = line->text();
                const std::string trace = std::to_string(width) + " " + name + " \"" + shown.toStdString() + "\"";
                const bool whole = shown == line->fullText();

                // A cut text has to be the beginning of the full one with an ellipsis at its end:
                // "Portra 4…" without its last character is "Portra 4", which begins "Portra 400
                // roll 6".
                EXPECT_TRUE(whole || (shown.endsWith(ellipsis) && line->fullText().startsWith(shown.chopped(1))))
                    << trace;
                // Measured in the label's own font against the room inside it, with half a pixel
                // allowed for rounding.
                EXPECT_LE(QFontMetricsF(line->font()).horizontalAdvance(shown), line->contentsRect().width() + 0.5)
                    << trace << ": never clipped";
                EXPECT_LE(line->geometry().right(), row->contentsRect().right()) << trace << ": inside its row";
                if (std::string(name) == "suggestionAlreadySaved") {
                    // Written at 10 and scaled by 1.75 at extra large, which makes 17.5.
                    EXPECT_NEAR(logicalSizeOfFont(line->font(), line), 10 * 1.75, 0.01) << trace;
                    (whole ? savedWhole : savedCut) = true;
                }
            }
        }
    }
    // Both outcomes must have been met on the way; otherwise the loop could pass without having
    // tested one of them.
    EXPECT_TRUE(savedWhole) << "whole where the row has room";
    EXPECT_TRUE(savedCut) << "the narrowest column cuts it short";
}

TEST(FilmBaseSuggestionRow, TheNameAndAlreadySavedShareANarrowRow)
{
    struct Case {
        const char* what;
        double name, saved, room;
        SuggestionTextWidths widths;
    };
    // The rule, traced: when both fit, each gets what it asks for. When they don't, a text that
    // needs no more than half the room stays whole and the other gets the rest, so 340 and 120 in
    // 300 become 180 and 120, and 60 and 200 in 200 become 60 and 140. When both need more than
    // half they share equally, so 200 and 150 in 200 become 100 each. A negative room gives 0 for
    // both, never a negative width.
    const Case cases[] = {
        {"room for both", 90, 120, 300, {90, 120}},
        {"exactly room for both", 90, 120, 210, {90, 120}},
        {"a long name gives way, already saved stays whole", 340, 120, 300, {180, 120}},
        {"a short name stays whole, already saved gives way", 60, 200, 200, {60, 140}},
        {"both longer than half: half each", 200, 150, 200, {100, 100}},
        {"no room", 50, 50, -10, {0, 0}},
    };
    for (const Case& c : cases) {
        const SuggestionTextWidths widths = suggestionTextWidths(c.name, c.saved, c.room);
        EXPECT_DOUBLE_EQ(widths.name, c.widths.name) << c.what;
        EXPECT_DOUBLE_EQ(widths.saved, c.widths.saved) << c.what;
    }
}

// A change of text size makes the sections anew at the new size; the name being typed (with its
// place of the cursor and the focus), its suggestions and the lines of the last save stay.
TEST_F(FilmBaseSaveFormTest, AChangeOfTextSizeKeepsTheTypedNameItsSuggestionsAndTheLastSavesLine)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    model().setSavedFilmBases({formSavedBase("Portra 400", 1, brisane::FilmType::colorNegative)});
    // A refused save is used because its line belongs to the form's past: it can't be worked out
    // again from the typed text after the section is rebuilt.
    bench.workspace.filmBaseLibrary->switchedOff = true;  // the save is refused: its line shows
    field().setText("Roll 7");
    QTest::mouseClick(&form().saveButton(), Qt::LeftButton);
    const QString refusal = group().libraryRefusalLine().text();
    ASSERT_FALSE(refusal.isEmpty());
    field().setText("Port");
    // Between "Po" and "rt". Setting a text leaves the cursor at its end, so a position in the
    // middle shows that the place itself is carried over and not just the text.
    field().setCursorPosition(2);
    view.activateWindow();
    // A widget has the keyboard focus only in an active window, so hasFocus() below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    field().setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model().filmBaseNameFieldFocused());

    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium}) {
        const std::string size = std::to_string(int(step));
        // Kept solely to compare addresses. The field it points to goes with the old section, so
        // it must not be dereferenced after the change.
        const QLineEdit* before = &field();
        changeTextSize(bench, kept, step);
        EXPECT_NE(&field(), before) << size << ": the section was made anew";
        // The field's text is 12 at the base size and grows with the step, which shows that the
        // new section was built at the new size.
        EXPECT_NEAR(logicalSizeOfFont(field().font(), &field()), 12 * textSizeScale(step), 0.01) << size;
        EXPECT_EQ(field().text(), "Port") << size;
        EXPECT_EQ(field().cursorPosition(), 2) << size;
        EXPECT_TRUE(field().hasFocus()) << size << ": typing goes on in the field";
        EXPECT_TRUE(model().filmBaseNameFieldFocused()) << size;
        ASSERT_TRUE(form().suggestionList().isVisible()) << size;
        // "Port" still matches the one saved base, so the suggestions were brought back together
        // with the text.
        ASSERT_EQ(suggestionRows().size(), 1u) << size;
        EXPECT_EQ(suggestionRows()[0]->findChild<ElidedLabel*>("suggestionName")->fullText(), "Portra 400") << size;
        EXPECT_TRUE(group().libraryRefusalLine().isVisible()) << size;
        EXPECT_EQ(group().libraryRefusalLine().text(), refusal) << size;
    }
}

// The name field and a suggestion's film-type badge are painted by the widgets themselves in the
// palette's colours, not by a style sheet, at small and extra large text: the field is the panel
// background at 0.6 inside a 1-wide outline of the button border with rounded corners, its text
// in the primary colour 8·s in from the outline (plus the field's own 2-pixel margin) and its
// prompt in the primary colour at half opacity; the badge
// is a box of the button fill with rounded corners, its text 5·s in.
TEST_F(FilmBaseSaveFormTest, TheNameFieldAndTheSuggestionBadgeAreDrawnInThePalettesColours)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    model().setSavedFilmBases({formSavedBase("Portra 400", 1, brisane::FilmType::colorNegative)});
    for (const TextSizeStep step : {TextSizeStep::small, TextSizeStep::extraLarge}) {
        const std::string size = std::to_string(int(step));
        changeTextSize(bench, kept, step);
        // Just an empty field paints its prompt, so the prompt is examined before a name is typed.
        field().clear();
        QCoreApplication::processEvents();
        const QImage prompted = view.grab().toImage();
        // The picture is of the whole view, so the field's rectangle is mapped into the view's
        // coordinates.
        const QRect promptBox(field().mapTo(&view, QPoint(0, 0)), field().size());
        // The fill is read near the right edge at mid-height, past the end of the prompt, and
        // serves as the ground against which the prompt's ink is found.
        const SRGBColor promptFill = test::colourAt(prompted, {promptBox.right() - 3, promptBox.center().y()});
        // Drawn in by 2 on each side, so the outline is not taken for ink.
        const QColor prompt = test::inkOn(prompted, promptBox.adjusted(2, 2, -2, -2), promptFill);
        EXPECT_TRUE(test::isNearColour(prompt, test::paintedOver(Palette::textPrimary, 0.5, promptFill), 12))
            << size << ": the prompt's ink is " << test::describeColour(prompt);

        field().setText("Port");
        QCoreApplication::processEvents();
        // The typed text brings out the suggestion whose badge is examined next.
        ASSERT_EQ(suggestionRows().size(), 1u) << size;
        const QLabel& badge = *suggestionRows()[0]->findChild<QLabel*>("suggestionBadge");
        EXPECT_TRUE(field().styleSheet().isEmpty()) << size;
        EXPECT_TRUE(badge.styleSheet().isEmpty()) << size;

        const QImage picture = view.grab().toImage();
        // The rectangles are in logical pixels and are used directly on the picture, which is
        // right only when one logical pixel is one picture pixel.
        ASSERT_EQ(picture.devicePixelRatio(), 1.0);
        const double s = textSizeScale(step);
        const QRect fieldBox(field().mapTo(&view, QPoint(0, 0)), field().size());
        // Two pixels left of the field. The field's fill is translucent, so its expected colour is
        // worked out over this one.
        const SRGBColor besideField = test::colourAt(picture, {fieldBox.left() - 2, fieldBox.center().y()});
        // The last value is how far in the text begins: outline, scaled padding and the field's
        // own margin. At extra large, where the scale is 1.75, that is 1 + 14 + 2 = 17.
        test::expectRoundedBoxLook(picture, fieldBox,
                                   {besideField, Palette::buttonBorder, test::paintedOver(Palette::panelBackground, 0.6, besideField),
                                    Palette::textPrimary, 1 + int(std::lround(8 * s)) + 2},
                                   size + " name field");

        const QRect badgeBox(badge.mapTo(&view, QPoint(0, 0)), badge.size());
        const SRGBColor besideBadge = test::colourAt(picture, {badgeBox.left() - 2, badgeBox.center().y()});
        // Edge and fill are given the same colour, as the badge has no outline of its own. Its
        // text begins 5·s in, which at 1.75 is 8.75, rounded to 9.
        test::expectRoundedBoxLook(picture, badgeBox,
                                   {besideBadge, Palette::buttonFill, Palette::buttonFill, Palette::textPrimary,
                                    int(std::lround(5 * s))},
                                   size + " suggestion badge");
    }
}

// A main window around the inspector, with the program's menus and brush keys; the brush step
// is recorded and would use every key.
struct MainWindowAround {
    // The view passes into the window's layout, which makes it a child of the central widget. The
    // window is then shown and made active, because focus changes reach the field only in an
    // active window.
    explicit MainWindowAround(test::ShellTestBench& bench, InspectorView& view)
    {
        auto* central = new QWidget;
        new QVBoxLayout(central);
        central->layout()->addWidget(&view);
        window.setCentralWidget(central);
        menus = new MainMenus(window, bench.settings, [] {});
        menus->setModel(bench.sharedModel());
        new BracketKeyMonitor(bench.model(), *central, [this](WorkspaceModel&, int, bool) {
            ++steps;
            return true;
        });
        // The model is told which window is its own, through a weak reference.
        bench.model().setWorkspaceWindow(WeakWindowReference(&window));
        window.resize(400, 1200);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The view is a member of the fixture, but the layout has made it a child of this window, and
    // a Qt parent deletes its children. It is taken out here, before the window member is
    // destroyed, or it would be destroyed twice. It is item 0, being the one widget added to that
    // layout.
    ~MainWindowAround() { window.centralWidget()->layout()->itemAt(0)->widget()->setParent(nullptr); }

    // Finds a menu command by its object name. The result is null for a name that doesn't exist,
    // and the callers use it unchecked.
    QAction* item(const char* name) const { return window.findChild<QAction*>(QString::fromLatin1(name)); }

    QMainWindow window;
    MainMenus* menus = nullptr;
    // Counts the bracket keys that reached the brush instead of the name field.
    int steps = 0;
};

TEST_F(FilmBaseSaveFormTest, TheModelsFocusFlagFollowsTheFieldAndHandsItBracketsAndEditCommands)
{
    // A local, so it lets go of the view before the fixture destroys it.
    MainWindowAround main(bench, view);
    EXPECT_FALSE(model().filmBaseNameFieldFocused());
    field().setFocus();
    EXPECT_TRUE(model().filmBaseNameFieldFocused());

    // The brush keys and Ctrl+V reach the field.
    QTest::keyClick(&field(), Qt::Key_BracketLeft);
    QTest::keyClick(&field(), Qt::Key_BracketRight);
    EXPECT_EQ(field().text(), "[]");
    // Both keys ended up as text, and the monitor, which would have used them, was not given
    // either.
    EXPECT_EQ(main.steps, 0);
    QApplication::clipboard()->setText("Ektar 100");
    // The command that otherwise pastes settings is triggered from the menu, and has to paste text
    // into the focused field.
    main.item("paste-settings")->trigger();
    EXPECT_EQ(field().text(), "[]Ektar 100");
    field().selectAll();
    main.item("copy-settings")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "[]Ektar 100");
    // The copy went to the system's text clipboard, and no frame settings were put on the host's
    // own.
    EXPECT_TRUE(bench.workspace.host->clipboard.empty());

    // A tool change clears the model's flag; the focused field sets it again.
    model().setActiveTool(Tool::crop);
    // The flag is back after the pending events have been handled, although the focus itself never
    // left the field.
    QApplication::processEvents();
    EXPECT_TRUE(model().filmBaseNameFieldFocused());

    // Focus moves to the window, which ends the field's claim on the keys.
    main.window.setFocus();
    EXPECT_FALSE(model().filmBaseNameFieldFocused());
    QTest::keyClick(&main.window, Qt::Key_BracketLeft);
    EXPECT_EQ(main.steps, 1);  // the brush keys are the window's again

    field().setFocus();
    ASSERT_TRUE(model().filmBaseNameFieldFocused());
    // Folding hides the field while it has the focus. The flag has to drop with it, or the bracket
    // keys and edit commands would go on being kept for a field that can't be seen.
    view.conversionFrame()->toggle();  // the section folds: the form goes away
    EXPECT_FALSE(model().filmBaseNameFieldFocused());
}

}  // namespace
}  // namespace quessel
