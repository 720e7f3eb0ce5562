// The film-base apply sheet's widgets over the model and fakes, offscreen: the list heights, the
// badges, the rows' and buttons' help with the names in typographic quotes, names as plain text,
// the rename and delete alerts window-modal over the sheet and driven without exec(), Shift-click
// through the real checkboxes, Return and Escape, the disabled Apply's help; the presentation
// over the main window and its two entries (the inspector's button and the queue row's
// Choose…); and the picture of the sheet.

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/InspectorView.h"
#include "app/queue/FilmBaseApplyFrameList.h"
#include "app/queue/FilmBaseApplySheet.h"
#include "app/queue/FilmBaseApplySheetPresenter.h"
#include "app/queue/FilmBaseApplySheetState.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/queue/QueueRowMenu.h"
#include "app/queue/QueueView.h"
#include "app/queue/RoundedThumbnail.h"
#include "app/queue/SavedFilmBaseLibraryPanel.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/RoundedCornerSamples.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "support/RoundedBoxLook.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::FilmType;
using brisane::Uuid;
using FrameIDList = WorkspaceModel::FrameIDList;

// Makes a saved base whose film type is both its fence and its donor's resolved type. The age is
// counted back from now, so a larger hoursAgo means an older base. Tests rely on the ages, not on
// the order of the calls, for the order of the rows.
SavedFilmBase savedBase(std::string name, int hoursAgo, FilmType fence)
{
    SavedFilmBase base;
    base.id = Uuid::random();
    base.name = std::move(name);
    base.sample = brisane::FilmBaseSample{{0.1, 0.8, 0.3, 0.1}, 0.78, 0.65, 0.60, "display-p3"};
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.donorFrameName = "roll 7 frame 03.tif";
    base.savedDate = std::chrono::system_clock::now() - std::chrono::hours(hoursAgo);
    return base;
}

// Strips only the rich-text wrapper. Escaped characters stay as they are, which is why the
// expected texts below contain &amp; and &lt; rather than the bare characters.
QString unquotedTooltip(const QString& tooltip)
{
    QString text = tooltip;
    text.remove("<qt>").remove("</qt>");
    return text;
}

// Holds the model, the settings, a parent window and at most one sheet. Tests arrange frames,
// selection and thumbnails through model() first, then call openSheet(), because a new sheet takes
// its checked frames from the selection at that moment.
class FilmBaseApplySheetTest : public ::testing::Test {
public:
    // The three bases are handed over out of date order on purpose: 20, 10 and 30 hours old. A
    // list that merely kept the given order would put Tri-X first, and the row test would notice.
    void SetUp() override { model().setSavedFilmBases({trix, portra, any}); }

    WorkspaceModel& model() { return bench.model(); }
    // The workspace takes only a path, so the film type is written into the recipe afterwards,
    // through the model. The index is dereferenced unchecked: the frame must be in the job list as
    // soon as addFrame returns.
    Uuid addFrame(const std::string& path, FilmType type)
    {
        const Uuid id = bench.workspace.addFrame(path);
        const std::size_t at = *model().jobIndex(id);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.filmType = type; });
        return id;
    }
    // A sheet over a window, shown and seeded; its closes are counted.
    FilmBaseApplySheet& openSheet()
    {
        window.resize(900, 700);
        window.show();
        // The new sheet is built before the assignment destroys the old one, so for a moment both
        // would exist. Tests that open a second sheet therefore call sheet.reset() first.
        sheet = std::make_unique<FilmBaseApplySheet>(model(), bench.settings, [this] { ++cancels; }, &window);
        sheet->open();
        // Lets the show and layout events run, so that callers can measure, grab and click the
        // rows straight away.
        QApplication::processEvents();
        return *sheet;
    }
    // Read from the settings on each call, so it follows a setTextSize made in the middle of a
    // test.
    double scale() const { return textSizeScale(bench.settings.textSize()); }

    // Declared first and so destroyed last: the sheet is given references to this bench's model
    // and settings and must not outlive them.
    test::ShellTestBench bench;
    SavedFilmBase any = savedBase("Any roll", 30, FilmType::automatic);
    SavedFilmBase trix = savedBase("Tri-X", 20, FilmType::blackAndWhite);
    SavedFilmBase portra = savedBase("Portra 400", 10, FilmType::colorNegative);
    // Must stay above the sheet. Members are destroyed in reverse order, so the sheet goes first
    // and leaves its parent. The other way round, the window would delete its child and the
    // unique_ptr would delete it again.
    QWidget window;
    std::unique_ptr<FilmBaseApplySheet> sheet;
    // Counts the runs of the sheet's close callback. Applying raises it as well as cancelling, so
    // a test that applies once and then presses Escape in a second sheet ends at 2.
    int cancels = 0;
};

// Replaces the library and adds frames while the sheet is open, so it also checks that both lists
// resize with the model and not just when the sheet is built.
TEST_F(FilmBaseApplySheetTest, TheListsAreOneToFourBasesAndOneToFiveFramesHighAndScroll)
{
    FilmBaseApplySheet& shown = openSheet();
    SavedFilmBaseLibraryPanel& library = shown.libraryPanel();
    const double s = scale();
    ASSERT_EQ(s, 1.15);  // rows of 43.7 and 46 points: the rows are added up, then rounded once
    struct Bases {
        int count;
        int height;
        bool scrolls;
    };
    // Four rows of 43.7 add up to 174.8, which rounds to 175; rounding each row first would give
    // 176. An empty library keeps the height of one row, 44, for its empty text, and a fifth base
    // leaves the height at 175 and brings scrolling.
    for (const Bases test : {Bases{0, 44, false}, Bases{1, 44, false}, Bases{4, 175, false}, Bases{5, 175, true}}) {
        std::vector<SavedFilmBase> bases;
        for (int at = 0; at < test.count; ++at)
            bases.push_back(savedBase("Base " + std::to_string(at), at + 1, FilmType::automatic));
        model().setSavedFilmBases(bases);
        EXPECT_EQ(library.list().height(), test.height) << test.count << " bases";
        EXPECT_EQ(int(library.rows().size()), test.count);
        EXPECT_EQ(library.emptyText().isVisible(), test.count == 0);
        // The height is already right before this call, but the scroll bar's range is set by the
        // layout, which needs the pending events to run.
        QApplication::processEvents();
        EXPECT_EQ(library.list().verticalScrollBar()->maximum() > 0, test.scrolls) << test.count << " bases";
    }
    EXPECT_EQ(library.countLabel().text(), "5 saved");

    struct Frames {
        int count;
        int height;
        bool scrolls;
    };
    // Kept across the cases, because frames are only added here: the loop below tops the queue up
    // from 0 to 1, then to 5, then to 7.
    int added = 0;
    for (const Frames test : {Frames{1, 46, false}, Frames{5, 230, false}, Frames{7, 230, true}}) {
        while (added < test.count)
            addFrame("/scans/frame " + std::to_string(++added) + ".tif", FilmType::automatic);
        // Five rows of 46 make 230, and seven frames keep that height and scroll instead.
        EXPECT_EQ(shown.frameList().list().height(), test.height) << test.count << " frames";
        EXPECT_EQ(int(shown.frameList().rows().size()), test.count);
        QApplication::processEvents();
        EXPECT_EQ(shown.frameList().list().verticalScrollBar()->maximum() > 0, test.scrolls) << test.count << " frames";
    }
    // At the scale of 1.15 checked above this is 552.
    EXPECT_EQ(shown.width(), std::lround(480 * s));
}

// Follows one base, Tri-X, through its row, its buttons and its context menu. It is not the newest
// base, so it starts unselected and the click further down has a change to show.
TEST_F(FilmBaseApplySheetTest, RowsShowNameBadgeAndProvenanceAndTheButtonsNameTheBaseInQuotes)
{
    FilmBaseApplySheet& shown = openSheet();
    std::vector<std::string> names;
    std::vector<QString> badges;
    for (SavedFilmBaseRow* row : shown.libraryPanel().rows()) {
        names.push_back(row->nameLabel().fullText().toStdString());
        badges.push_back(row->badge().text());
    }
    // Newest first: 10, 20 and 30 hours old. The badges below are in the same order, and the base
    // with the automatic fence gets a dash instead of a film type.
    EXPECT_EQ(names, (std::vector<std::string>{"Portra 400", "Tri-X", "Any roll"}));
    EXPECT_EQ(badges, (std::vector<QString>{"Color", "B&W", "\u2014"}));

    SavedFilmBaseRow& row = *shown.libraryPanel().row(trix.id);
    EXPECT_TRUE(shown.libraryPanel().row(portra.id)->isSelected()) << "the newest is chosen";
    EXPECT_FALSE(row.isSelected());
    // The ampersand is escaped because the tooltip is rich text. The comparison stops before the
    // date, which changes from run to run.
    EXPECT_TRUE(unquotedTooltip(row.mainButton().toolTip()).startsWith("Tri-X, a Black &amp; White base picked on "));
    EXPECT_EQ(row.renameButton().accessibleName(), "Rename \u201CTri-X\u201D");
    EXPECT_EQ(row.deleteButton().accessibleName(), "Delete \u201CTri-X\u201D");
    EXPECT_EQ(row.renameButton().toolTip(), "Change the name that identifies this saved film base");
    // The test owns the menu and never shows it. It has to stay alive until Delete is triggered at
    // the end, since the menu's actions are used there.
    const std::unique_ptr<QMenu> menu = row.makeContextMenu();
    QStringList titles;
    for (const QAction* item : menu->actions())
        titles.append(item->text());
    EXPECT_EQ(titles, (QStringList{"Rename…", "Delete"}));
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_FALSE(isMarkedDestructive(menu->actions().at(0)));
    EXPECT_TRUE(isMarkedDestructive(menu->actions().at(1))) << "Delete";
    EXPECT_EQ(menu->actions().at(1)->toolTip(),
              "Remove this saved film base from the library. Frames that already took it keep their sample.");

    QTest::mouseClick(&row.mainButton(), Qt::LeftButton);
    // Both rows are looked up again by id, so the check does not depend on whether a change of
    // selection keeps the row widgets.
    EXPECT_TRUE(shown.libraryPanel().row(trix.id)->isSelected());
    EXPECT_FALSE(shown.libraryPanel().row(portra.id)->isSelected());
    EXPECT_EQ(shown.state().selectedBaseID(), trix.id);

    menu->actions().at(1)->trigger();
    ASSERT_TRUE(shown.libraryPanel().deleteConfirmation()) << "the menu's Delete asks first";
    EXPECT_EQ(shown.libraryPanel().deleteConfirmation()->text(), "Delete \u201CTri-X\u201D?");
    // Answers the alert so that it does not stay open over the sheet when the fixture is torn
    // down. The button is found by object name, not by its visible text.
    shown.libraryPanel().deleteConfirmation()->findChild<QPushButton*>("deleteSavedFilmBaseCancel")->click();
}

// Puts markup and ampersands into each of the three names the sheet shows: the base, the frame's
// file and the base already applied to the frame. Labels must show the characters as typed, while
// tooltips, being rich text, must carry them escaped.
TEST_F(FilmBaseApplySheetTest, NamesReachTheSheetAsPlainText)
{
    // The row shows only the part after the last slash. The tag is left unclosed because the slash
    // of a closing tag would itself split the path.
    const Uuid frame = addFrame("/scans/<b>one & two.tif", FilmType::automatic);
    // Replaces the three bases from SetUp, so the first row below is certain to be this one.
    model().setSavedFilmBases({savedBase("<b>Bold</b> & Co", 1, FilmType::automatic)});
    // Gives the frame an earlier base, which makes the row show that name at its trailing edge and
    // explain in its tooltip that applying replaces it.
    model().modifyAppliedFilmBaseNamesByJob([&](WorkspaceModel::NamesByFrame& names) { names[frame] = "<i>Old</i>"; });
    FilmBaseApplySheet& shown = openSheet();
    SavedFilmBaseRow& row = *shown.libraryPanel().rows().at(0);
    EXPECT_EQ(row.nameLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(row.nameLabel().fullText(), "<b>Bold</b> & Co");
    EXPECT_TRUE(row.mainButton().toolTip().contains("&lt;b&gt;Bold&lt;/b&gt; &amp; Co"));
    FilmBaseApplyFrameRow& frameRow = *shown.frameList().row(frame);
    EXPECT_EQ(frameRow.nameLabel().fullText(), "<b>one & two.tif");
    EXPECT_EQ(frameRow.trailingLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(frameRow.trailingLabel().text(), "<i>Old</i>");
    EXPECT_EQ(unquotedTooltip(frameRow.toolTip()),
              "&lt;b&gt;one &amp; two.tif already carries the saved base \u201C&lt;i&gt;Old&lt;/i&gt;\u201D. "
              "Applying replaces it.");
}

// Uses one colour frame and one black and white frame, and switches between two bases that can
// each serve just one of them. A frame that cannot be served is disabled and shown unchecked, yet
// it keeps its place in the checked order and comes back when a suitable base is chosen.
TEST_F(FilmBaseApplySheetTest, FrameRowsAreDisabledWithTheirReasonWhenTheBaseCannotServeThem)
{
    const Uuid colour = addFrame("/scans/colour.tif", FilmType::colorNegative);
    const Uuid bw = addFrame("/scans/bw.tif", FilmType::blackAndWhite);
    // Only the colour frame gets a thumbnail, so the other row shows the case without a picture.
    model().modifyThumbnails([&](WorkspaceModel::ImagesByFrame& images) {
        images[colour] = brisane::makeImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(90, 120, 150)), brisane::ColorSpace::sRGB());
    });
    // Both frames are selected and so both enter the checked order, including the one the first
    // base cannot serve.
    model().setSelectedJobIDs({colour, bw});
    FilmBaseApplySheet& shown = openSheet();  // Portra
    FilmBaseApplyFrameRow& served = *shown.frameList().row(colour);
    FilmBaseApplyFrameRow& unserved = *shown.frameList().row(bw);
    EXPECT_TRUE(served.checkBox().isEnabled());
    EXPECT_TRUE(served.checkBox().isChecked());
    EXPECT_EQ(served.checkBox().accessibleName(), "Apply film base to colour.tif");
    EXPECT_FALSE(served.picture().pixmap().isNull());
    EXPECT_TRUE(unserved.picture().pixmap().isNull()) << "no picture: the grey backdrop";
    EXPECT_FALSE(unserved.checkBox().isEnabled());
    EXPECT_FALSE(unserved.checkBox().isChecked());
    EXPECT_EQ(unserved.trailingLabel().text(), "Color base on a B&W frame");
    EXPECT_EQ(unquotedTooltip(unserved.toolTip()), "bw.tif: Color base on a B&amp;W frame. This base is not offered to it.");
    // The black and white frame is still in the checked order but does not count here, nor in the
    // number on the Apply button.
    EXPECT_EQ(shown.frameList().countLabel().text(), "1 of 2 selected");
    EXPECT_EQ(shown.applyButton().text(), "Apply to 1 Frame");

    // Choosing Tri-X turns the two rows round: the black and white frame is checked without a
    // click on its box, and the colour frame is disabled.
    QTest::mouseClick(&shown.libraryPanel().row(trix.id)->mainButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.frameList().row(bw)->checkBox().isChecked()) << "kept in the checked order";
    EXPECT_FALSE(shown.frameList().row(colour)->checkBox().isEnabled());
    // The colour frame was added first, so plain queue order would put it on top. Being checked
    // for the current base is what moves the other frame ahead of it.
    EXPECT_EQ(shown.frameList().rows().front(), shown.frameList().row(bw)) << "checked frames come first";
}

// A frame's picture is clipped to corners rounded by 3 at medium and extra large text: a corner
// pixel shows the list's grey behind it, the middle of each edge the picture; a frame without a
// picture shows the grey 26 box with the same corners.
TEST_F(FilmBaseApplySheetTest, AFramesPictureHasRoundedCorners)
{
    const Uuid colour = addFrame("/scans/colour.tif", FilmType::colorNegative);
    const Uuid none = addFrame("/scans/none.tif", FilmType::colorNegative);
    model().modifyThumbnails([&](WorkspaceModel::ImagesByFrame& images) {
        images[colour] = brisane::makeImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(40, 60, 210)), brisane::ColorSpace::sRGB());
    });
    model().setSelectedJobIDs({colour, none});
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        const std::string size = std::to_string(int(step));
        bench.settings.setTextSize(step);
        // The old sheet goes before the next is opened, so each pass grabs a sheet built entirely
        // at the new text size.
        sheet.reset();
        FilmBaseApplySheet& shown = openSheet();
        const QImage picture = shown.grab().toImage();
        // With a ratio of 1 a widget coordinate is also a pixel coordinate of the grab. At any
        // other ratio the sample points below would miss their targets.
        ASSERT_EQ(picture.devicePixelRatio(), 1.0);
        // Maps the picture's own rectangle into the sheet's coordinates, which are those of the
        // grabbed image.
        const auto boxOf = [&shown](const Uuid& frame) {
            const QWidget& box = shown.frameList().row(frame)->picture();
            return QRect(box.mapTo(&shown, QPoint(0, 0)), box.size());
        };
        EXPECT_EQ(boxOf(colour).size(), QSize(int(std::lround(40 * scale())), int(std::lround(30 * scale())))) << size;
        test::expectRoundedCorners(picture, boxOf(colour), Palette::panelSurface, test::isColourful, size + " picture");
        // Without a thumbnail the inside is another grey, close to the one outside the corners, so
        // it is matched to its own colour within 4 instead of being tested for colourfulness.
        test::expectRoundedCorners(
            picture, boxOf(none), Palette::panelSurface,
            [](const QColor& seen) { return test::isNearColour(seen, Palette::panelBackground, 4); }, size + " no picture");
    }
}

// A saved base's film-type badge is painted by the badge itself, not by a style sheet, at medium
// and extra large text: a box of the button fill (grey 74) with corners rounded by 3, its text in
// the primary colour 6·s in.
TEST_F(FilmBaseApplySheetTest, ABasesBadgeIsABoxOfTheButtonFillWithRoundedCorners)
{
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        const std::string size = std::to_string(int(step));
        bench.settings.setTextSize(step);
        sheet.reset();
        FilmBaseApplySheet& shown = openSheet();
        const QImage picture = shown.grab().toImage();
        ASSERT_EQ(picture.devicePixelRatio(), 1.0);
        // Portra is the newest and therefore the chosen row, Tri-X is not, so the same badge is
        // checked against two different surroundings.
        for (const SavedFilmBase& base : {portra, trix}) {  // on the chosen row's fill, and on the list's
            const QLabel& badge = shown.libraryPanel().row(base.id)->badge();
            EXPECT_TRUE(badge.styleSheet().isEmpty()) << size;
            const QRect box(badge.mapTo(&shown, QPoint(0, 0)), badge.size());
            // Taken two pixels to the left of the badge at half its height. The corners must show
            // whatever fill this row has, so the expected colour is read from the picture rather
            // than fixed.
            const SRGBColor beside = test::colourAt(picture, {box.left() - 2, box.center().y()});
            test::expectRoundedBoxLook(picture, box,
                                       {beside, Palette::buttonFill, Palette::buttonFill, Palette::textPrimary,
                                        int(std::lround(6 * scale()))},
                                       size + " " + base.name);
        }
    }
}

// The first plain click sets the anchor, and the shifted click checks everything from there to the
// clicked row, so f1 and f2 become checked without being touched.
TEST_F(FilmBaseApplySheetTest, AShiftClickOnACheckboxSetsTheRangeFromTheAnchor)
{
    std::vector<Uuid> frames;
    for (int at = 0; at < 4; ++at)
        frames.push_back(addFrame("/scans/f" + std::to_string(at) + ".tif", FilmType::automatic));
    FilmBaseApplySheet& shown = openSheet();
    QTest::mouseClick(&shown.frameList().row(frames[0])->checkBox(), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(&shown.frameList().row(frames[3])->checkBox(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(shown.state().checkedServableIDs(), FrameIDList(frames.begin(), frames.end()));
    // The shifted click leaves the anchor on f0 instead of moving it to f3, so a further
    // Shift-click would again start from f0.
    EXPECT_EQ(shown.state().rangeAnchorID(), frames[0]);
    EXPECT_EQ(shown.applyButton().text(), "Apply to 4 Frames");
    // With all four checked there is nothing left to select. Unchecking f2 just below leaves three
    // and enables the button again.
    EXPECT_FALSE(shown.frameList().selectAllButton().isEnabled());
    QTest::mouseClick(&shown.frameList().row(frames[2])->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(shown.frameList().selectAllButton().isEnabled());
    QTest::mouseClick(&shown.frameList().selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(shown.frameList().countLabel().text(), "4 of 4 selected");
}

// At extra large the rename alert's field and buttons read in the regular font of the text size,
// the buttons at least 28·s high, as every push button.
TEST_F(FilmBaseApplySheetTest, TheRenameAlertTakesTheTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    // The style and the settings each hold a text size. Both are set before the sheet and its
    // alert are made, so the two agree on extra large.
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    const ControlMetrics metrics = controlMetrics(TextSizeStep::extraLarge);
    FilmBaseApplySheet& shown = openSheet();
    QTest::mouseClick(&shown.libraryPanel().row(trix.id)->renameButton(), Qt::LeftButton);
    QDialog* alert = shown.libraryPanel().renameAlert();
    ASSERT_TRUE(alert);
    QApplication::processEvents();
    for (const char* name : {"renameSavedFilmBaseField", "renameSavedFilmBaseCancel", "renameSavedFilmBaseConfirm"}) {
        auto* part = alert->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        // QFontInfo reports the font really in use, not the one asked for, and its pixel size is a
        // whole number; the tolerance of one pixel allows for that.
        EXPECT_NEAR(QFontInfo(part->font()).pixelSize(), metrics.labelFontSize, 1.0) << name;
        if (qobject_cast<QPushButton*>(part)) {
            EXPECT_GE(part->height(), int(std::lround(metrics.minimumControlHeight))) << name;
        }
    }
    // Closes the alert before the test ends, so it is not left open while the style and the sheet
    // are torn down.
    QTest::keyClick(alert, Qt::Key_Escape);
    QApplication::processEvents();
}

// Goes through the rename three times in one sheet: a duplicate name that is refused, a new name
// that is accepted with Return, and an Escape. Since the alert does not block, the test can hold
// it, type into it and answer it from the same function.
TEST_F(FilmBaseApplySheetTest, RenameOpensAWindowModalAlertOverTheSheetAndItsRefusalShowsInTheSheet)
{
    FilmBaseApplySheet& shown = openSheet();
    SavedFilmBaseLibraryPanel& library = shown.libraryPanel();
    QTest::mouseClick(&library.row(trix.id)->renameButton(), Qt::LeftButton);
    QDialog* alert = library.renameAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &shown);
    auto* field = alert->findChild<QLineEdit*>("renameSavedFilmBaseField");
    auto* rename = alert->findChild<QPushButton*>("renameSavedFilmBaseConfirm");
    EXPECT_EQ(field->text(), "Tri-X");
    EXPECT_EQ(field->placeholderText(), "Film base name");
    field->clear();
    // Three spaces make the field non-empty but still leave nothing to use as a name, so the
    // button has to look at more than the length.
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(rename->isEnabled()) << "a blank name";
    field->clear();
    // Differs from the existing base only in the case of its first letter and still counts as the
    // same name. The refusal then quotes the stored spelling, not the typed one.
    QTest::keyClicks(field, "portra 400");
    ASSERT_TRUE(rename->isEnabled());
    QTest::mouseClick(rename, Qt::LeftButton);
    QApplication::processEvents();
    // The alert closes even though the rename failed, which is why the reason has to appear in the
    // sheet itself.
    EXPECT_FALSE(library.renameAlert());
    EXPECT_TRUE(shown.refusalLine().isVisible());
    EXPECT_EQ(shown.refusalLine().text(), "A saved base is already named \"Portra 400\".");
    EXPECT_EQ(library.row(trix.id)->nameLabel().fullText(), "Tri-X");

    QTest::mouseClick(&library.row(trix.id)->renameButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.refusalLine().isVisible()) << "opening the rename keeps the refusal";
    // The first alert is gone, so both pointers are fetched again; the earlier ones must not be
    // used from here on.
    alert = library.renameAlert();
    field = alert->findChild<QLineEdit*>("renameSavedFilmBaseField");
    field->clear();
    QTest::keyClicks(field, "Tri-X 400");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    // The accepted rename is what clears the refusal, not the opening of the alert.
    EXPECT_FALSE(shown.refusalLine().isVisible());
    EXPECT_EQ(library.row(trix.id)->nameLabel().fullText(), "Tri-X 400");
    EXPECT_EQ(library.row(trix.id)->renameButton().accessibleName(), "Rename \u201CTri-X 400\u201D");

    QTest::mouseClick(&library.row(any.id)->renameButton(), Qt::LeftButton);
    QTest::keyClick(library.renameAlert(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(library.renameAlert());
    // Escape has to clear the state's renaming id as well as close the window, or the state would
    // still hold a rename with no alert to finish it.
    EXPECT_FALSE(shown.state().renamingBaseID());
    EXPECT_FALSE(shown.isHidden()) << "Escape in the alert leaves the sheet open";
    EXPECT_EQ(cancels, 0);
}

// Covers the three ways a confirmation can end: cancelled, confirmed, and overtaken by the base
// leaving the library. After each one the panel must hold no stale alert or id.
TEST_F(FilmBaseApplySheetTest, DeleteAsksWindowModalOverTheSheetAndTheAnswerIsFollowed)
{
    FilmBaseApplySheet& shown = openSheet();
    SavedFilmBaseLibraryPanel& library = shown.libraryPanel();
    QTest::mouseClick(&library.row(portra.id)->deleteButton(), Qt::LeftButton);
    QMessageBox* confirmation = library.deleteConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->windowModality(), Qt::WindowModal);
    EXPECT_EQ(confirmation->parentWidget(), &shown);
    EXPECT_EQ(confirmation->text(), "Delete \u201CPortra 400\u201D?");
    confirmation->findChild<QPushButton*>("deleteSavedFilmBaseCancel")->click();
    QApplication::processEvents();
    EXPECT_EQ(model().savedFilmBases().size(), 3u);

    QTest::mouseClick(&library.row(portra.id)->deleteButton(), Qt::LeftButton);
    library.deleteConfirmation()->findChild<QPushButton*>("deleteSavedFilmBaseConfirm")->click();
    QApplication::processEvents();
    EXPECT_EQ(model().savedFilmBases().size(), 2u);
    // Looking up a deleted id gives null, which is how the test sees that the row is gone.
    EXPECT_FALSE(library.row(portra.id));
    // Portra was the chosen base, so the selection must move on: Tri-X at 20 hours is newer than
    // Any roll at 30.
    EXPECT_TRUE(library.row(trix.id)->isSelected()) << "the newest left";

    // A base that leaves the library by other means takes its confirmation with it.
    QTest::mouseClick(&library.row(any.id)->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(library.deleteConfirmation());
    // Deletes straight through the model while the question is still open, so neither of its
    // buttons is pressed.
    model().deleteSavedFilmBase(any.id);
    QApplication::processEvents();
    EXPECT_FALSE(library.deleteConfirmation());
    EXPECT_FALSE(shown.state().deletingBaseID());
}

TEST_F(FilmBaseApplySheetTest, ADeleteTheStoreRefusesSaysSoOnTheRefusalLine)
{
    // Makes the store refuse to save. The delete still asks first, and the failure appears only
    // once it is confirmed.
    bench.workspace.filmBaseLibrary->saveFailure = FilmBaseLibraryError::Reason::savingSwitchedOff;
    FilmBaseApplySheet& shown = openSheet();
    // Starts the delete through the panel's own method instead of a click, because the button is
    // covered by the tests above.
    shown.libraryPanel().beginDelete(trix.id);
    shown.libraryPanel().deleteConfirmation()->findChild<QPushButton*>("deleteSavedFilmBaseConfirm")->click();
    QApplication::processEvents();
    EXPECT_TRUE(shown.refusalLine().isVisible());
    EXPECT_EQ(shown.refusalLine().text().toStdString(),
              "Film bases can't be saved this session because the saved list couldn't be read or set aside safely.");
}

// No frame is selected before the sheet opens, so it starts with nothing checked and Apply
// disabled. Return must then neither apply nor close.
TEST_F(FilmBaseApplySheetTest, ReturnAppliesEscapeCancelsAndADisabledApplyShowsItsHelp)
{
    const Uuid frame = addFrame("/scans/a.tif", FilmType::automatic);
    FilmBaseApplySheet& shown = openSheet();
    EXPECT_FALSE(shown.applyButton().isEnabled());
    EXPECT_EQ(shown.applyButton().toolTip(), "Check at least one frame this base can serve");
    EXPECT_EQ(shown.applyButton().text(), "Apply to 0 Frames");
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(cancels, 0) << "Return does nothing while Apply is disabled";
    EXPECT_TRUE(shown.isVisible());

    QTest::mouseClick(&shown.frameList().row(frame)->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(shown.applyButton().isEnabled());
    EXPECT_EQ(shown.applyButton().toolTip(), "Apply the selected film base to the checked frames");
    // The checked frame stays checked, so the running export alone disables Apply. The tooltip
    // changes to that reason, and the count has to return to 0 before Return can work below.
    model().setActiveExportOperationCount(1);
    EXPECT_FALSE(shown.applyButton().isEnabled()) << "follows the model while open";
    EXPECT_EQ(shown.applyButton().toolTip(), "Export work is in progress. Apply again when it finishes.");
    model().setActiveExportOperationCount(0);
    QTest::keyClick(&shown, Qt::Key_Return);
    // Applying closes the sheet through the same callback as cancelling.
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(shown.isVisible());
    // Once the sheet has closed, the model holds the checked frame as pending.
    EXPECT_EQ(model().filmBaseApplyPendingIDs(), WorkspaceModel::FrameIDSet{frame});

    sheet.reset();
    FilmBaseApplySheet& again = openSheet();
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(again.isVisible());
    // The sheet is already closed by Escape. Neither a second reject nor a cancel on the state may
    // run the callback again, so the count stays at 2.
    again.reject();
    again.state().cancel();
    EXPECT_EQ(cancels, 2) << "closed once";
}

// Sets up one frame for each look of a row: a checked frame with a picture and an earlier base, an
// unchecked automatic frame, and a black and white frame that the chosen Portra cannot serve. The
// assertions before the grab make sure the picture shows that state.
TEST_F(FilmBaseApplySheetTest, ThePictureShowsThreeBasesOneChosenAndAFrameItCannotServe)
{
    const Uuid first = addFrame("/scans/roll 7/frame 01.tif", FilmType::colorNegative);
    addFrame("/scans/roll 7/frame 02.tif", FilmType::automatic);
    addFrame("/scans/roll 7/frame 03 black and white.tif", FilmType::blackAndWhite);
    model().modifyThumbnails([&](WorkspaceModel::ImagesByFrame& images) {
        images[first] = brisane::makeImage(cv::Mat(60, 80, CV_8UC3, cv::Scalar(70, 110, 160)), brisane::ColorSpace::sRGB());
    });
    model().modifyAppliedFilmBaseNamesByJob([&](WorkspaceModel::NamesByFrame& names) { names[first] = "Gold 200"; });
    model().setSelectedJobIDs({first});
    FilmBaseApplySheet& shown = openSheet();
    ASSERT_EQ(shown.libraryPanel().rows().size(), 3u);
    ASSERT_TRUE(shown.libraryPanel().rows().front()->isSelected());
    const test::ScreenshotFile picture("film-base-apply-sheet.png");
    EXPECT_TRUE(shown.grab().save(picture.path()));
}

// --- The presentation over the main window and its two entries ---

class FilmBaseApplyPresentationTest : public FilmBaseApplySheetTest {
public:
    // Looks the presenter up among the view's children each time. The result is null while no
    // sheet is presented, so tests use it both to reach the sheet and to see that it is gone.
    FilmBaseApplySheet* presented()
    {
        auto* presenter = view.findChild<FilmBaseApplySheetPresenter*>();
        return presenter ? presenter->sheet() : nullptr;
    }

    // As a member of the derived class it is built after the bench and destroyed before it. It
    // also exists before SetUp runs, so the saved bases reach a view that is already there.
    WorkspaceView view{bench.model(), bench.settings};
};

// The seed names one frame and the selection another, so the checked order tells which of them the
// sheet used.
TEST_F(FilmBaseApplyPresentationTest, TheFlagOpensTheSheetOverTheMainWindowAndItsCloseClearsFlagAndSeed)
{
    const Uuid a = addFrame("/scans/a.tif", FilmType::automatic);
    const Uuid b = addFrame("/scans/b.tif", FilmType::automatic);
    view.show();
    model().setSelectedJobIDs({b});
    // Set before the flag, because raising the flag opens the sheet at once and the sheet reads
    // its seed then.
    model().setFilmBaseApplySheetSeed(FrameIDList{a});
    model().setFilmBaseApplySheetPresented(true);
    // Hides the fixture's member of the same name. This one is a plain pointer to a sheet the test
    // does not own.
    FilmBaseApplySheet* sheet = presented();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), view.window());
    EXPECT_EQ(sheet->state().checkedOrder(), FrameIDList{a}) << "the seed, not the selection";

    // One click on Cancel must lower the flag, drop the seed and release the sheet, all before any
    // events are processed.
    sheet->cancelButton().click();
    EXPECT_FALSE(model().filmBaseApplySheetPresented());
    EXPECT_FALSE(model().filmBaseApplySheetSeed());
    EXPECT_FALSE(presented());

    // The close has dropped the seed, so this sheet falls back to the selection, frame b.
    model().setFilmBaseApplySheetPresented(true);
    sheet = presented();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->state().checkedOrder(), FrameIDList{b}) << "a new sheet: the selection now";
    model().setFilmBaseApplySheetPresented(false);  // ended elsewhere
    EXPECT_FALSE(presented());
    // Reads the closed sheet through the old pointer. The presenter may let go of the sheet at
    // once, but the object has to exist until this line has run.
    EXPECT_FALSE(sheet->isVisible());
}

// First checks when the inspector's button is enabled and what its help says, then clicks it and
// checks what the opened sheet starts with.
TEST_F(FilmBaseApplyPresentationTest, ApplyToSelectedImagesOpensTheSheetWithoutASeed)
{
    const Uuid a = addFrame("/scans/a.tif", FilmType::automatic);
    view.show();
    FilmBaseControls* controls = view.findChild<FilmBaseControls*>();
    ASSERT_TRUE(controls);
    QPushButton& entry = controls->applyToSelectedButton();
    EXPECT_EQ(entry.text(), "Apply to Selected Images…");

    // One situation of the button: arrange changes the model from the common start, a full library
    // and no export, and the other two fields are what the button must then show.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool enabled;
        QString tooltip;
    };
    const Case cases[] = {
        {"bases saved", [] {}, true, "Choose frames and apply a saved base to all of them (opens the checklist dialog)"},
        {"an export runs", [&] { model().setActiveExportOperationCount(1); }, false, "Export work is in progress"},
        {"nothing saved", [&] { model().setSavedFilmBases({}); }, false,
         "Save a film base first. Then it can be applied to the rest of the roll."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each pass starts by restoring the common start, so no case depends on the one before it.
        model().setActiveExportOperationCount(0);
        model().setSavedFilmBases({trix, portra, any});
        test.arrange();
        EXPECT_EQ(entry.isEnabled(), test.enabled);
        EXPECT_EQ(entry.toolTip(), test.tooltip);
    }
    // The last case leaves the library empty, which keeps the button disabled; without this reset
    // the click below would do nothing.
    model().setActiveExportOperationCount(0);
    model().setSavedFilmBases({trix, portra, any});

    // Written and shown by hand, so that the click has an old message to clear.
    controls->libraryRefusalLine().setText("An earlier refusal");
    controls->libraryRefusalLine().show();
    // A seed that is present but empty is not the same as no seed. If the click left it in place,
    // the sheet could take the empty list and ignore the selection.
    model().setFilmBaseApplySheetSeed(FrameIDList{});  // left by an earlier entry
    model().setSelectedJobIDs({a});
    entry.click();
    EXPECT_TRUE(controls->libraryRefusalLine().isHidden());
    EXPECT_TRUE(model().filmBaseApplySheetPresented());
    ASSERT_TRUE(presented());
    EXPECT_EQ(presented()->state().checkedOrder(), FrameIDList{a}) << "no seed: the selection";
}

// The selection is given as c, a while the queue holds a, b, c. The seed must come out as a, c:
// the queue's order, without the unselected b.
TEST_F(FilmBaseApplyPresentationTest, ChooseInTheQueueRowMenuSeedsTheTargetsInQueueOrder)
{
    const Uuid a = addFrame("/scans/a.tif", FilmType::automatic);
    const Uuid b = addFrame("/scans/b.tif", FilmType::automatic);
    const Uuid c = addFrame("/scans/c.tif", FilmType::automatic);
    view.show();
    model().setSelectedJobIDs({c, a});
    QueueView* queue = view.findChild<QueueView*>();
    ASSERT_TRUE(queue);
    // The menu is opened on c, which is part of the selection, so its commands act on both
    // selected frames and not on c alone.
    std::unique_ptr<QMenu> menu = queue->makeRowMenu(c);
    // The command sits in a submenu, so the search goes one level down. It matches the command
    // number stored on the action rather than the text, which is checked separately below.
    QAction* choose = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu())
            for (QAction* child : action->menu()->actions())
                if (child->property("queueCommand").toInt() == int(QueueMenuCommand::chooseFilmBase))
                    choose = child;
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), "Choose…");
    EXPECT_TRUE(choose->isEnabled());
    choose->trigger();
    // The seed is still set while the sheet is open; it is dropped when the sheet closes.
    EXPECT_EQ(model().filmBaseApplySheetSeed(), (FrameIDList{a, c}));
    ASSERT_TRUE(presented());
    EXPECT_EQ(presented()->state().checkedServableIDs(), (FrameIDList{a, c}));
    EXPECT_NE(presented()->state().checkedOrder(), FrameIDList{b});
}

}  // namespace
}  // namespace quessel
