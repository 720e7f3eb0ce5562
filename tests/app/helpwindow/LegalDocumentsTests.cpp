// The legal documents window and the texts it shows: the documents' raw values, the model's
// change action on every assignment, one window switched in place, the menu items that open it,
// the licence text being the project's LICENSE, an acknowledgement for every library the build
// links, and the wrapped paragraphs reflowed for the view.
#include "app/help/HelpMenu.h"
#include "app/help/LegalTextReflow.h"
#include "app/help/LicenseAgreementWindow.h"
#include "app/help/LicenseWindowSupport.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ScreenFittedWindow.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "shell/SmallScreen.h"
#include "shell/StyleTextSizeKept.h"
#include "support/PictureColours.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace quessel {
namespace {

using LicenseWindowSupport::Document;

// Reads a file below the source folder that the build passes in as a macro. A function that
// returns a value cannot use ASSERT, so a file that does not open is reported as a failure and an
// empty string comes back; callers that would pass on empty text have to check for it.
QString sourceFile(const QString& relative)
{
    QFile file(QStringLiteral(QUESSEL_SOURCE_DIR) + u'/' + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Declared first in a test, so it is destroyed last, and it also runs when a failed ASSERT leaves
// the test early. The window is process-wide: left open, it would be switched by the next test
// instead of being made anew.
struct WindowCleanup {
    ~WindowCleanup()
    {
        LicenseWindowController::closeWindow();
        // Carries out the deletions the close may have put off, since no event loop runs between
        // the tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(LegalDocuments, RawValuesRoundTripAndNothingElseIsADocument)
{
    const struct {
        Document document;
        const char* raw;
        const char* title;
    } cases[] = {
        {Document::licenseAgreement, "licenseAgreement", "License Agreement"},
        {Document::acknowledgments, "acknowledgments", "Acknowledgments"},
        {Document::componentNotices, "componentNotices", "Component Notices"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(LicenseWindowSupport::toString(each.document), QString::fromUtf8(each.raw));
        // The raw value has to lead back to the same document, so a renamed string must change on
        // both sides at once.
        EXPECT_EQ(LicenseWindowSupport::documentFromString(QString::fromUtf8(each.raw)), each.document);
        EXPECT_EQ(LicenseWindowSupport::title(each.document), QString::fromUtf8(each.title));
        EXPECT_FALSE(legalDocumentText(each.document).isEmpty()) << each.raw;
    }
    // Near misses: a capital first letter, a shortened name, and a trailing space. The match is
    // exact, with no trimming and no folding of case.
    for (const char* other : {"", "LicenseAgreement", "license", "Acknowledgments", "componentNotices "})
        EXPECT_EQ(LicenseWindowSupport::documentFromString(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(LegalDocuments, EveryAssignmentCallsTheChangeActionAndOnlyChangesTellTheView)
{
    LicenseViewerModel model(Document::licenseAgreement);
    std::vector<Document> changeActions;
    std::vector<Document> viewChanges;
    model.onDocumentChange = [&](Document document) { changeActions.push_back(document); };
    model.documentChanged = [&](Document document) { viewChanges.push_back(document); };
    // Assigns the value the model already has: the change action is called, the view is not told.
    // Of the three assignments only the second changes the document, which gives three actions but
    // one view change.
    model.setDocument(Document::licenseAgreement);
    model.setDocument(Document::componentNotices);
    model.setDocument(Document::componentNotices);
    EXPECT_EQ(changeActions,
              std::vector<Document>({Document::licenseAgreement, Document::componentNotices, Document::componentNotices}));
    EXPECT_EQ(viewChanges, std::vector<Document>({Document::componentNotices}));
}

TEST(LegalDocuments, OneWindowCentredAtFirstThenSwitchedInPlace)
{
    WindowCleanup cleanup;
    LicenseWindowController::showLegalDocument(Document::acknowledgments);
    LicenseWindowController* controller = LicenseWindowController::active();
    ASSERT_NE(controller, nullptr);
    QWidget& window = controller->window();
    EXPECT_EQ(window.objectName(), QStringLiteral("license-window"));
    const QRect available = window.screen()->availableGeometry();
    // The full size is demanded only where the screen can hold it. On a smaller one the window may
    // open smaller, and the check of its frame against the available area still applies.
    if (test::roomFor(QSize(700, 720), window, available)) {
        EXPECT_EQ(window.size(), QSize(700, 720));
    }
    EXPECT_TRUE(available.contains(test::reckonedFrame(window)));
    EXPECT_EQ(window.minimumSize(), QSize(480, 360));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Acknowledgments"));
    EXPECT_LE(std::abs(test::reckonedFrame(window).center().x() - available.center().x()), 1);
    // The segments are read in the order of allDocuments, so this pins both the titles and which
    // document each segment belongs to.
    QStringList segments;
    for (Document document : LicenseWindowSupport::allDocuments)
        segments.append(controller->view().segment(document).text());
    EXPECT_EQ(segments, QStringList({"License Agreement", "Acknowledgments", "Component Notices"}));
    EXPECT_TRUE(controller->view().segment(Document::acknowledgments).isChecked());
    // The view shows the reflowed text, so the raw document would not compare equal here.
    EXPECT_EQ(controller->view().text().toPlainText(), reflowedLegalText(legalDocumentText(Document::acknowledgments)));
    EXPECT_LE(controller->view().switcher().width(), 480);

    window.move(window.pos() + QPoint(30, 20));
    // Smaller than the opening size but above the 480 × 360 minimum, so the resize is not held
    // back and a return to the opening geometry would show.
    window.resize(600, 500);
    const QRect moved = window.geometry();
    // Asking again while the window is open has to reuse the controller and change only the
    // document: title and segment follow, place and size stay.
    LicenseWindowController::showLegalDocument(Document::licenseAgreement);
    EXPECT_EQ(LicenseWindowController::active(), controller) << "one window per process";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("License Agreement"));
    EXPECT_EQ(window.geometry(), moved);
    EXPECT_TRUE(controller->view().segment(Document::licenseAgreement).isChecked());

    // The switch also works from inside the window: a click on a segment changes the title and the
    // text just as a request from outside does.
    controller->view().segment(Document::componentNotices).click();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Component Notices"));
    EXPECT_EQ(controller->view().text().toPlainText(), reflowedLegalText(legalDocumentText(Document::componentNotices)));
    EXPECT_TRUE(controller->view().text().textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    window.close();
    EXPECT_EQ(LicenseWindowController::active(), nullptr);
    // The closed window may be destroyed here, so the old reference must not be used any more; the
    // new window is fetched through active().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LicenseWindowController::showLegalDocument(Document::componentNotices);
    ASSERT_NE(LicenseWindowController::active(), nullptr);
    const QWidget& anew = LicenseWindowController::active()->window();
    if (test::roomFor(QSize(700, 720), anew, available)) {
        EXPECT_EQ(anew.size(), QSize(700, 720)) << "a new window";
    }
    EXPECT_LE(std::abs(test::reckonedFrame(anew).center().x() - available.center().x()), 1) << "centred again";
    EXPECT_TRUE(LicenseWindowController::active()->view().segment(Document::componentNotices).isChecked());
}

// The fill beside the title of each of the switcher's segments, in segment order.
std::vector<QColor> segmentFills(SegmentedPicker& switcher)
{
    // grab() paints the widget into a pixmap of its own, so nothing lying over the window can
    // spoil the colours read from it.
    const QImage picture = switcher.grab().toImage();
    const double ratio = picture.devicePixelRatio();
    std::vector<QColor> fills;
    for (int at = 0; at < switcher.count(); ++at) {
        const QRect segment = switcher.segment(at).geometry();
        // Takes the pixel 5 points in from the segment's left edge, at half its height, to meet
        // the fill and not a letter of the title. Geometry is in logical points and the picture in
        // device pixels: at a ratio of 2, a segment starting at 0 is read at x = (0 + 5) * 2 = 10.
        fills.push_back(picture.pixelColor(int((segment.left() + 5) * ratio), int(segment.center().y() * ratio)));
    }
    return fills;
}

// The switcher is the application's segmented picker: the shown document's segment is drawn
// selected (teal), the others in the resting grey, and the mark follows every switch.
// On a 1280 × 720 screen, with or without a panel, and under a title bar of any common height,
// the window's 700 × 720 contents give way: its frame opens inside the available area, centred
// across it, its width kept and its height no larger than the area leaves.
TEST(LegalDocuments, OnA720HighScreenTheWindowOpensInsideTheArea)
{
    WindowCleanup cleanup;
    LicenseWindowController::showLegalDocument(Document::licenseAgreement);
    // The real window supplies only its minimum size; the placements below are computed for areas
    // and frames that need not exist on the machine running the test.
    QWidget& window = LicenseWindowController::active()->window();
    const QSize size(700, 720);
    const QSize minimum = leastContentSize(window);
    // Asserted because the placements below are computed from it: with another minimum their
    // results would say nothing about this window.
    ASSERT_EQ(minimum, QSize(480, 360));
    for (const QRect& area : test::shortScreenAreas) {
        for (const QMargins& frame : test::likelyWindowFrames) {
            const QRect opened = openingFrameWithin(centredOpening(size, frame, area), minimum, frame, area);
            const std::string where = test::shortScreenCase(area, frame);
            EXPECT_TRUE(area.contains(opened)) << where;
            // Contents 720 high leave no room to spare in these areas, so the frame takes the
            // whole height and starts at the very top.
            EXPECT_EQ(opened.top(), area.top()) << where;
            // In an area 720 high with a frame of 30 above and none below, the contents would be
            // 700 × 690: the width is kept and the height is what remains.
            EXPECT_EQ(opened.size().shrunkBy(frame), QSize(700, area.height() - frame.top() - frame.bottom()))
                << where;
            EXPECT_LE(std::abs(opened.center().x() - area.center().x()), 1) << where;
        }
    }
}

TEST(LegalDocuments, TheSwitcherMarksTheShownDocument)
{
    WindowCleanup cleanup;
    LicenseWindowController::showLegalDocument(Document::acknowledgments);
    LicenseWindowController* controller = LicenseWindowController::active();
    ASSERT_NE(controller, nullptr);
    SegmentedPicker& switcher = controller->view().switcher();
    // Lets the pending layout and show events run, so that the widths read below are the final
    // ones.
    QCoreApplication::processEvents();
    EXPECT_LE(switcher.width(), 480);
    EXPECT_GE(switcher.width(), switcher.sizeHint().width()) << "it takes the room it has, up to 480";

    // Each step starts from the state the one before it left. The first does nothing, which checks
    // the state right after opening; marked is the segment's index, 0 for the licence, 1 for the
    // acknowledgments, 2 for the notices.
    const struct {
        const char* what;
        std::function<void()> act;
        int marked;
    } steps[] = {
        {"opened at the acknowledgments", [] {}, 1},
        {"a menu asks for the licence", [] { LicenseWindowController::showLegalDocument(Document::licenseAgreement); }, 0},
        {"a click on the notices", [&] { switcher.segment(2).click(); }, 2},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(switcher.currentIndex(), step.marked) << step.what;
        // Painted anew after each step, so the colours are checked apart from currentIndex(): a
        // picker that knew its index but did not repaint its segments would fail here.
        const std::vector<QColor> fills = segmentFills(switcher);
        for (int at = 0; at < int(fills.size()); ++at) {
            const SRGBColor wanted = at == step.marked ? Palette::accentDeep : Palette::buttonFill;
            EXPECT_TRUE(test::isNearColour(fills[std::size_t(at)], wanted, 2))
                << step.what << ", segment " << at << ": " << fills[std::size_t(at)].name().toStdString();
        }
    }
}

// The window's text keeps its size at every text size, and so does the switcher: at extra large
// its three titles are still whole within 480 points.
TEST(LegalDocuments, TheSwitcherKeepsItsSizeAndItsTitlesWholeAtExtraLarge)
{
    WindowCleanup cleanup;
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    // Set before the window is made, so the switcher is built at extra large and does not merely
    // live through a change to it.
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    LicenseWindowController::showLegalDocument(Document::componentNotices);
    SegmentedPicker& switcher = LicenseWindowController::active()->view().switcher();
    QCoreApplication::processEvents();
    EXPECT_LE(switcher.width(), 480);
    for (int at = 0; at < switcher.count(); ++at) {
        const SegmentedPickerSegment& segment = switcher.segment(at);
        // A segment narrower than its title would have to cut it off.
        EXPECT_GE(segment.width(), segment.titleWidth()) << segment.text().toStdString();
        // right() of a QRect is the last column inside it, hence the - 1: in a switcher 480 wide
        // the last segment may end at 479.
        EXPECT_LE(segment.geometry().right(), switcher.width() - 1) << segment.text().toStdString();
        // The font has to stay at 13 although the application's style is at extra large.
        EXPECT_NEAR(logicalSizeOfFont(segment.font(), &segment), 13, 0.01) << segment.text().toStdString();
    }
}

// Under the switcher one line 1 point high runs across the window in the Help window's divider
// colour (56), on the window's ground (26), whatever the text size.
TEST(LegalDocuments, TheDividerIsTheHelpWindowsDividerLine)
{
    WindowCleanup cleanup;
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        kept.style()->setTextSize(step);
        // Nothing closes the window between the rounds, so the second round meets the window of
        // the first and checks that a change of text size leaves an open window's divider alone.
        LicenseWindowController::showLegalDocument(Document::licenseAgreement);
        LicenseViewerView& view = LicenseWindowController::active()->view();
        QCoreApplication::processEvents();
        const auto* divider = view.findChild<QWidget*>(QStringLiteral("license-divider"));
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->height(), 1);
        // As wide as the view itself: the line has no margin at either side.
        EXPECT_EQ(divider->width(), view.width());
        const QImage picture = view.grab().toImage();
        const int line = divider->y();
        // Samples near both ends and in the middle; in a view 700 wide these are columns 2, 350
        // and 697.
        for (const int x : {2, view.width() / 2, view.width() - 3}) {
            const QColor seen = picture.pixelColor(x, line);
            EXPECT_TRUE(test::isNearColour(seen, SRGBColor{56, 56, 56}, 1)) << x << ": " << test::describeColour(seen);
            // The rows directly above and below have to show the ground already, so the line is
            // one row high as painted and not only by its geometry.
            const QColor above = picture.pixelColor(x, line - 1);
            EXPECT_TRUE(test::isNearColour(above, SRGBColor{26, 26, 26}, 1))
                << x << ": " << test::describeColour(above);
        }
        const QColor below = picture.pixelColor(view.width() / 2, line + 1);
        EXPECT_TRUE(test::isNearColour(below, SRGBColor{26, 26, 26}, 1)) << test::describeColour(below);
    }
}

TEST(LegalDocuments, TheMenusOpenTheWindowAtTheirDocument)
{
    WindowCleanup cleanup;
    QMenuBar menuBar;
    addHelpMenuItems(menuBar);
    QStringList help;
    // Separators are written as "---", so that the list pins their place among the items as well
    // as the titles.
    for (const QAction* action : helpMenuOf(menuBar).actions())
        help.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(help, QStringList({"Quessel Help", "---", "License Agreement", "Acknowledgments", "Privacy Policy"}));
    const QList<QAction*> menus = menuBar.actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.first()->text(), QStringLiteral("Quessel")) << "the application's menu comes first";
    QAction* licences = menuBar.findChild<QAction*>(QStringLiteral("licenses-and-other-information"));
    ASSERT_NE(licences, nullptr);
    EXPECT_EQ(licences->text(), QStringLiteral("Licenses and other information\u2026"));

    // findChild searches the menus below the bar too, so the item is found by its object name
    // wherever it sits.
    menuBar.findChild<QAction*>(QStringLiteral("acknowledgments"))->trigger();
    EXPECT_EQ(LicenseWindowController::active()->model().document(), Document::acknowledgments);
    licences->trigger();
    EXPECT_EQ(LicenseWindowController::active()->model().document(), Document::licenseAgreement);
    // Goes back to the acknowledgments first; the licence is already shown, and the next trigger
    // would otherwise have nothing to change.
    menuBar.findChild<QAction*>(QStringLiteral("acknowledgments"))->trigger();
    menuBar.findChild<QAction*>(QStringLiteral("license-agreement"))->trigger();
    EXPECT_EQ(LicenseWindowController::active()->window().windowTitle(), QStringLiteral("License Agreement"));
}

TEST(LegalTexts, TheLicenceAgreementIsTheProjectsLicenceUnderAPreface)
{
    const QString agreement = legalDocumentText(Document::licenseAgreement);
    const QString license = sourceFile(QStringLiteral("LICENSE"));
    // Needed before the endsWith below: any text ends with an empty string, so a licence file that
    // could not be read would pass that check.
    ASSERT_FALSE(license.isEmpty());
    EXPECT_TRUE(agreement.endsWith(license)) << "the text of the root LICENSE, unchanged";
    EXPECT_TRUE(agreement.startsWith(QStringLiteral("Quessel")));
    EXPECT_TRUE(agreement.contains(QStringLiteral("version 3 of the License, or (at your option)")));
}

// Every library found by the build (find_package, pkg_check_modules) of the program's folders has
// a line in the acknowledgements, whether it is linked or loaded when first needed (the HEIF
// decoders), and the Help's Acknowledgments topic names it. A library added later without its
// line fails here: add it to the acknowledgements, its notice and the topic, and to this table.
TEST(LegalTexts, TheAcknowledgementsNameEveryLibraryTheBuildLinksOrLoads)
{
    // Maps the name used in the CMake files to the line expected in the acknowledgements. Several
    // names may share a line, as libavcodec and libavutil do with FFmpeg.
    const std::map<QString, QString> acknowledged = {
        {"Qt6", "Qt 6"},          {"OpenCV", "OpenCV"},         {"TBB", "oneTBB"},
        {"OpenSSL", "OpenSSL"},   {"nlohmann_json", "nlohmann-json"}, {"spdlog", "spdlog and fmt"},
        {"TIFF", "libtiff"},      {"PNG", "libpng"},            {"JPEG", "libjpeg-turbo"},
        {"lcms2", "Little CMS"},  {"libraw_r", "LibRaw"},       {"libheif", "libheif"},
        {"exiv2", "Exiv2"},       {"libturbojpeg", "libjpeg-turbo"}, {"libde265", "libde265"},
        {"libavcodec", "FFmpeg"}, {"libavutil", "FFmpeg"},    {"xcb", "libxcb"},
    };
    const QStringList ignored = {"PkgConfig", "Git", "Threads"};  // tools, not libraries
    // Words of the pkg_check_modules call that are options, not modules. An option used in a CMake
    // file but absent here would be taken for a library and fail as not acknowledged.
    const QStringList pkgKeywords = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                                     "NO_CMAKE_ENVIRONMENT_PATH"};
    const QRegularExpression findPackage(QStringLiteral(R"(find_package\(\s*(\w+))"));
    // Skips the first word, which is the variable prefix, and captures the rest up to the closing
    // bracket, over line breaks as well. From "pkg_check_modules(HEIF REQUIRED libheif>=1)" it
    // captures " REQUIRED libheif>=1", which the loop below reduces to "libheif".
    const QRegularExpression pkgModules(QStringLiteral(R"(pkg_check_modules\(\s*\w+([^)]*)\))"));
    // A set, since the same library may be asked for in several CMake files.
    std::set<QString> found;
    QStringList files = {QStringLiteral("CMakeLists.txt")};
    // The search covers the root file and these two folders with their subfolders; a library named
    // only elsewhere, for example under tests, is not asked for.
    for (const char* folder : {"Brisane", "app"}) {
        QDirIterator entries(QStringLiteral(QUESSEL_SOURCE_DIR) + u'/' + QString::fromLatin1(folder),
                             {QStringLiteral("CMakeLists.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext())
            files.append(QDir(QStringLiteral(QUESSEL_SOURCE_DIR)).relativeFilePath(entries.next()));
    }
    for (const QString& file : files) {
        const QString text = sourceFile(file);
        auto packages = findPackage.globalMatch(text);
        while (packages.hasNext())
            found.insert(packages.next().captured(1));
        // Every module a pkg-config check names, its version condition left out.
        auto modules = pkgModules.globalMatch(text);
        while (modules.hasNext()) {
            for (const QString& word : modules.next().captured(1).split(QRegularExpression(QStringLiteral(R"(\s+)")),
                                                                        Qt::SkipEmptyParts)) {
                if (!pkgKeywords.contains(word))
                    found.insert(word.section(QRegularExpression(QStringLiteral("[<>=]")), 0, 0));
            }
        }
    }
    // These two guard the loop below: if a path or a pattern stopped matching, nothing would be
    // found and the test would pass without having checked a library. One name comes from each
    // kind of call.
    ASSERT_TRUE(found.count(QStringLiteral("OpenCV"))) << "the CMake files were read";
    ASSERT_TRUE(found.count(QStringLiteral("libheif"))) << "modules checked without an imported target count";
    const QString acknowledgements = legalDocumentText(Document::acknowledgments);
    const QString notices = legalDocumentText(Document::componentNotices);
    const QString topic = sourceFile(QStringLiteral("resources/help/Topics/acknowledgments.md"));
    for (const QString& package : found) {
        if (ignored.contains(package))
            continue;
        auto line = acknowledged.find(package);
        ASSERT_NE(line, acknowledged.end()) << package.toStdString() << " is used but not acknowledged";
        // Only the first word is looked for in the notices and the topic: "spdlog and fmt" gives
        // "spdlog", "Qt 6" gives "Qt". The acknowledgements have to hold the whole entry.
        const QString name = line->second.section(u' ', 0, 0);
        // The line break in front demands that the entry starts a line; a mention in the middle of
        // a sentence does not count.
        EXPECT_TRUE(acknowledgements.contains(u'\n' + line->second)) << line->second.toStdString();
        EXPECT_TRUE(notices.contains(name)) << line->second.toStdString();
        EXPECT_TRUE(topic.contains(name)) << "the Acknowledgments topic does not name " << name.toStdString();
    }
    // These have no entry in the table above, so they are asked for by name.
    for (const char* more : {"OpenCV cascade data", "zlib"})
        EXPECT_TRUE(acknowledgements.contains(QString::fromUtf8(more)));
}

// The Apache License asks that its text accompany every redistribution of OpenCV, oneTBB and
// OpenSSL: the notices close with the whole licence, each of its nine sections included.
TEST(LegalTexts, TheComponentNoticesCarryTheWholeApacheLicence)
{
    const QString notices = legalDocumentText(Document::componentNotices);
    // Marks where the licence text starts. The section headings have to come after it, and the
    // components that point to it before it.
    const qsizetype licence = notices.indexOf(QStringLiteral("TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"));
    ASSERT_GE(licence, 0);
    qsizetype previous = licence;
    for (const char* section : {"1. Definitions.", "2. Grant of Copyright License.", "3. Grant of Patent License.",
                                "4. Redistribution.", "5. Submission of Contributions.", "6. Trademarks.",
                                "7. Disclaimer of Warranty.", "8. Limitation of Liability.",
                                "9. Accepting Warranty or Additional Liability.", "END OF TERMS AND CONDITIONS"}) {
        const qsizetype at = notices.indexOf(QString::fromLatin1(section), previous);
        // Each search starts at the heading found before, so the sections have to be there and in
        // this order. A missing one gives -1 and fails.
        EXPECT_GT(at, previous) << section;
        // Keeps the last good position when a heading is missing. With -1 the next search would
        // start at the end of the text, and one missing section would make the later ones fail
        // too.
        previous = std::max(previous, at);
    }
    // The line breaks on both sides demand the name on a line of its own, which is the component's
    // heading and not a mention in running text.
    for (const char* component : {"\nOpenCV\n", "\noneTBB\n", "\nOpenSSL\n"}) {
        const qsizetype at = notices.indexOf(QString::fromLatin1(component));
        ASSERT_GE(at, 0) << component;
        EXPECT_LT(at, licence);
        // Both searches start at the component's heading. They meet at the same place only if the
        // first Apache sentence after it is the one that points to the full text; a component with
        // the short form alone would find that one earlier.
        EXPECT_EQ(notices.indexOf(QStringLiteral("Licensed under the Apache License, Version 2.0; its full text closes"), at),
                  notices.indexOf(QStringLiteral("Licensed under the Apache License"), at))
            << component << " points to the text below";
    }
}

// The Lesser licences ask that their text go with the libraries used under them (Qt, LibRaw,
// libheif): both versions are reproduced whole, before the Apache text that closes the notices.
TEST(LegalTexts, TheComponentNoticesCarryBothLesserLicences)
{
    const QString notices = legalDocumentText(Document::componentNotices);
    const qsizetype apache = notices.indexOf(QStringLiteral("TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"));
    // The line break and the indentation of the second line are part of the match. This picks the
    // title of each version and not a mention of its name, but the notices have to keep that
    // layout.
    for (const char* opening : {"GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1, February 1999",
                                "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"}) {
        const qsizetype at = notices.indexOf(QString::fromLatin1(opening));
        ASSERT_GE(at, 0) << opening;
        EXPECT_LT(at, apache) << opening;
    }
    EXPECT_GE(notices.indexOf(QStringLiteral("END OF TERMS AND CONDITIONS")), 0);
    EXPECT_GE(notices.indexOf(QStringLiteral("6. Revised Versions of the GNU Lesser General Public License.")), 0)
        << "the last section of version 3";
}

// One text as it stands in a document and the text the view is to show for it; name only labels a
// failure.
struct ReflowCase {
    const char* name;
    const char* text;
    const char* shown;
};

TEST(LegalTexts, WrappedParagraphsAreJoinedAndMeaningfulBreaksStay)
{
    // The rules meet in these cases. In the short-line one, the first line has 53 characters and
    // "This" would have brought it to 58, so the break was meant and stays; the second has 75 and
    // would have reached 80, so it was merely wrapped and is joined. Runs of blank lines, leading
    // spaces and a final line break come through unchanged.
    const ReflowCase cases[] = {
        {"a filled paragraph, its first line indented",
         "  The licenses for most software are designed to take away your\n"
         "freedom to share and change it, whereas the GNU General Public\n"
         "Licenses are intended to guarantee your freedom to share and change\n"
         "free software for all its users.\n",
         "  The licenses for most software are designed to take away your freedom to share and change it, "
         "whereas the GNU General Public Licenses are intended to guarantee your freedom to share and change "
         "free software for all its users.\n"},
        {"paragraphs and blank lines stay",
         "First paragraph that is long enough to count as filled text of a licence\nand ends here\n\n\n"
         "Second paragraph that is long enough to count as filled text of a licence\nand ends here",
         "First paragraph that is long enough to count as filled text of a licence and ends here\n\n\n"
         "Second paragraph that is long enough to count as filled text of a licence and ends here"},
        {"a list item's text hangs under its marker",
         "  * Redistributions of source code must retain the above copyright notice, this\n"
         "    list of conditions and the following disclaimer.\n"
         "  * Redistributions in binary form must reproduce the above copyright notice\n"
         "    and this list of conditions.",
         "  * Redistributions of source code must retain the above copyright notice, this list of conditions "
         "and the following disclaimer.\n"
         "  * Redistributions in binary form must reproduce the above copyright notice and this list of "
         "conditions."},
        {"a line that ends a sentence or an address ends there",
         "This program is distributed in the hope that it will be useful, and more.\n"
         "You should have received a copy of the licence with it: see <https://example.org/>\n"
         "Everyone is permitted to copy and distribute verbatim copies of this text",
         "This program is distributed in the hope that it will be useful, and more.\n"
         "You should have received a copy of the licence with it: see <https://example.org/>\n"
         "Everyone is permitted to copy and distribute verbatim copies of this text"},
        {"a short line ends where the next word would have fitted",
         "    <program>  Copyright (C) <year>  <name of author>\n"
         "    This program comes with ABSOLUTELY NO WARRANTY; for details type show w\n"
         "    This is free software",
         "    <program>  Copyright (C) <year>  <name of author>\n"
         "    This program comes with ABSOLUTELY NO WARRANTY; for details type show w This is free software"},
        {"short lines are not filled text",
         "Qt 6 (Core, Gui, Widgets, Svg, DBus)\n    The Qt Company Ltd. and other contributors\n"
         "    GNU Lesser General Public License, version 3",
         "Qt 6 (Core, Gui, Widgets, Svg, DBus)\n    The Qt Company Ltd. and other contributors\n"
         "    GNU Lesser General Public License, version 3"},
        {"a centred title and a deeper line stay",
         "                    GNU GENERAL PUBLIC LICENSE AND SOME MORE WORDS OF IT\n"
         "                       Version 3, 29 June 2007 and some more words",
         "                    GNU GENERAL PUBLIC LICENSE AND SOME MORE WORDS OF IT\n"
         "                       Version 3, 29 June 2007 and some more words"},
        {"empty", "", ""},
    };
    for (const ReflowCase& each : cases)
        EXPECT_EQ(reflowedLegalText(QString::fromUtf8(each.text)), QString::fromUtf8(each.shown)) << each.name;
}

// Shown reflowed, every document keeps its words and paragraphs; only the breaks inside
// paragraphs go. The licence's preamble opens with one line of its own.
TEST(LegalTexts, TheShownDocumentsKeepTheirWords)
{
    // Splitting at any run of white space makes a line break and a space equal, so joined lines
    // compare equal as long as no word is lost, doubled or run together with its neighbour.
    const auto words = [](const QString& text) { return text.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts); };
    // Counts the gaps between paragraphs. Since \s* also takes in line breaks, several blank lines
    // in a row count as one gap: "a\n\n\nb" gives 1.
    const auto paragraphs = [](const QString& text) { return text.count(QRegularExpression(QStringLiteral(R"(\n\s*\n)"))); };
    for (Document document : LicenseWindowSupport::allDocuments) {
        const QString text = legalDocumentText(document);
        const QString shown = reflowedLegalText(text);
        SCOPED_TRACE(LicenseWindowSupport::title(document).toStdString());
        EXPECT_EQ(words(shown), words(text));
        EXPECT_EQ(paragraphs(shown), paragraphs(text));
    }
    // contains() on the list compares whole lines. Each of the three below therefore has to stand
    // alone, with its indentation kept and no neighbouring line joined to it.
    const QStringList lines = reflowedLegalText(legalDocumentText(Document::licenseAgreement)).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("  The GNU General Public License is a free, copyleft license for software and other kinds of works.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("                    GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(lines.contains(QStringLiteral("                       Version 3, 29 June 2007")));
}

}  // namespace
}  // namespace quessel
