// The model's host in the program: modal alerts answered with the chosen button, the open
// panel that takes files and folders together, the save panel (which leaves the question of
// replacing a file to the model), the export panels' default folder, the alerts and file dialogs at the
// program's text size, the clipboard, and files that no application opens.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "StyleTextSizeKept.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/shell/FilesAndFoldersDialog.h"
#include "app/viewkit/Palette.h"
#include "app/shell/QtModelHost.h"
#include "app/viewkit/QuesselStyle.h"
#include "support/QtEvents.h"
#include "support/workspace/ThrowawayHome.h"

namespace quessel {
namespace {

// Runs the event loop until the dialog's answer is there, then takes it straight from the
// awaitable, with no coroutine around it. A timeout is recorded with EXPECT, because ASSERT cannot
// be used in a function that returns a value.
template <typename T>
T answerOf(Answer<T>& answer)
{
    EXPECT_TRUE(test::processEventsUntil([&] { return answer.isAnswered(); }));
    return answer.await_resume();
}

// The window is declared before the host, so the host is destroyed first, while the window it was
// given still exists.
class QtModelHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        // The dialogs are looked for by visibility, so the window has to be on screen before one
        // is opened over it. If this fails, the body of the test is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        host.setWindow(&window);
    }

    // Waits for a dialog of the given type among the window's descendants. After a timeout the
    // result may be null or a dialog that is not visible, so callers check the pointer before they
    // use it.
    template <typename Dialog>
    Dialog* shownDialog()
    {
        Dialog* dialog = nullptr;
        EXPECT_TRUE(test::processEventsUntil([&] {
            // findChild gives a single match, which may be a finished dialog of the same type
            // still waiting for its deletion. The visibility check keeps the wait going in that
            // case.
            dialog = window.findChild<Dialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    QMainWindow window;
    QtModelHost host;
};

// The tag and the ampersand are there to show whether the texts are read as markup. Cancel stands
// last, so the default button (0), a click on the middle one (1) and Escape (2) give three
// different answers.
ModelHost::Alert removalAlert()
{
    return {ModelHost::AlertStyle::warning,
            "Remove 2 frames from <i>the queue</i>?",
            "Their files stay on disk & their recipes go.",
            {{"Remove", "Remove the two frames"}, {"Keep Both", "Keep them queued"}, {"Cancel", "Change nothing"}}};
}

TEST_F(QtModelHostTest, AnAlertIsWindowModalWithPlainTextsAndATooltipOnEveryButton)
{
    Answer<std::size_t> answer = host.runAlert(removalAlert());
    auto* box = shownDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(answer.isAnswered()) << "no nested event loop: the call returned at once";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), "Remove 2 frames from <i>the queue</i>?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), "Their files stay on disk & their recipes go.");
    // The informative text has a label of its own inside the box, found by the object name Qt
    // gives it, so its format is checked apart from that of the main text.
    EXPECT_EQ(box->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat(), Qt::PlainText);

    ASSERT_EQ(box->buttons().size(), 3);
    // Collected by label, so the comparison does not rest on the order in which the box lists its
    // buttons.
    std::map<QString, QString> tooltips;
    for (QAbstractButton* button : box->buttons())
        tooltips[button->text()] = button->toolTip();
    EXPECT_EQ(tooltips, (std::map<QString, QString>{{"Remove", "Remove the two frames"},
                                                    {"Keep Both", "Keep them queued"},
                                                    {"Cancel", "Change nothing"}}));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "Remove");

    // The middle button is clicked because its index, 1, can come neither from the default button
    // nor from Escape.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Keep Both")
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(answerOf(answer), 1u);
}

TEST_F(QtModelHostTest, EscapeAnswersTheCancelButton)
{
    Answer<std::size_t> answer = host.runAlert(removalAlert());
    auto* box = shownDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(answerOf(answer), 2u);
}

TEST_F(QtModelHostTest, EscapeAnswersKeepWorkingInTheQuitsExportsAlert)
{
    // No button here is called Cancel, so Escape has to fall to the choice that keeps the program
    // open, index 0, and not to the one that quits.
    Answer<std::size_t> answer = host.runAlert(
        {ModelHost::AlertStyle::warning,
         "An Export Is Still Running",
         "Quessel can remain open and quit when the export finishes.",
         {{"Keep Working", "Stay open; the export keeps running"},
          {"Quit When Export Finishes", "Quit as soon as the export finishes"}}});
    auto* box = shownDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(answerOf(answer), 0u);
}

TEST_F(QtModelHostTest, ADestructiveChoiceIsADestructiveButtonLabelledInTheSystemRed)
{
    // The third value of a button marks it destructive. Cancel leaves it out and must come out as
    // an ordinary button with the reject role.
    Answer<std::size_t> answer = host.runAlert({ModelHost::AlertStyle::warning,
                                                "Quit without saving?",
                                                "The workspace file could not be read.",
                                                {{"Quit", "Quit Quessel and discard this session's changes", true},
                                                 {"Cancel", "Keep Quessel open with your changes"}}});
    auto* box = shownDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    std::map<QString, QAbstractButton*> buttons;
    for (QAbstractButton* button : box->buttons())
        buttons[button->text()] = button;
    ASSERT_EQ(buttons.size(), 2u);
    // at() throws when a label is missing, so a renamed button ends the test here and does not go
    // on with a null pointer.
    QAbstractButton* quit = buttons.at("Quit");
    QAbstractButton* cancel = buttons.at("Cancel");
    EXPECT_EQ(box->buttonRole(quit), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
    EXPECT_EQ(restingForegroundOf(quit), Palette::systemRed);
    EXPECT_EQ(restingForegroundOf(cancel), Palette::textPrimary);
    EXPECT_EQ(box->defaultButton(), quit) << "the first button stays the default one";

    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(answerOf(answer), 0u);
}

// An alert takes the program's text size: its message and its buttons' labels in the regular
// font of that size (13·s, not the desktop's own), every button at least 28·s high.
TEST_F(QtModelHostTest, AnAlertTakesTheTextSizeForItsTextsAndButtons)
{
    test::StyleTextSizeKept kept;
    QuesselStyle* style = kept.style();
    ASSERT_NE(style, nullptr);
    // Two steps in one test show that a change of text size between two alerts reaches the next
    // one.
    for (TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        style->setTextSize(step);
        const ControlMetrics metrics = controlMetrics(step);
        Answer<std::size_t> answer = host.runAlert(removalAlert());
        auto* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        // Lets the pending polish and layout events run, so that the fonts and widths measured
        // below are the final ones.
        QCoreApplication::processEvents();
        for (const char* label : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            auto* text = box->findChild<QLabel*>(QString::fromLatin1(label));
            ASSERT_NE(text, nullptr) << label;
            // QFontInfo tells the size of the font really used, in whole pixels, while the metric
            // may be a fraction; hence the tolerance of one pixel.
            EXPECT_NEAR(QFontInfo(text->font()).pixelSize(), metrics.labelFontSize, 1.0) << label;
        }
        ASSERT_EQ(box->buttons().size(), 3);
        for (QAbstractButton* button : box->buttons()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_NEAR(QFontInfo(button->font()).pixelSize(), metrics.labelFontSize, 1.0);
            EXPECT_GE(button->height(), int(std::lround(metrics.minimumControlHeight)));
            const double title = QFontMetricsF(button->font()).horizontalAdvance(button->text());
            // Widths are whole pixels and the need may be a fraction, so half a pixel is allowed:
            // a need of 80.4 passes with a width of 80 and fails with 79.
            EXPECT_GE(button->width() + 0.5, title + 2 * metrics.actionSidePadding) << "its label whole";
        }
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(answerOf(answer), 2u);
        // processEvents() does not by itself deliver deferred deletions. Without this call the
        // closed box could still be among the window's children, and the next round's search could
        // find it in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(QtModelHostTest, AnOpenPanelForFilesAndFoldersChoosesBothTogether)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("roll 2");
    QFile frame(folder.filePath("frame 1.tif"));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    // The file stays empty: the panel only lists it and answers its path.
    frame.close();

    ModelHost::OpenPanel panel;
    panel.message = "Choose negative scans or a folder of scans";
    panel.prompt = "Add";
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.directory = std::filesystem::path(folder.path().toStdString());
    Answer<std::vector<std::filesystem::path>> answer = host.runOpenPanel(panel);
    auto* dialog = shownDialog<FilesAndFoldersDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose negative scans or a folder of scans");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add");

    // "listView" is the object name Qt gives the list in its own file dialog, so the lookup works
    // only while the panel is not a native one.
    auto* view = dialog->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(files, nullptr);
    // QFileSystemModel reads the folder in the background. Selecting before both rows are there
    // would choose too little.
    ASSERT_TRUE(test::processEventsUntil([&] { return files->rowCount(view->rootIndex()) == 2; }));
    view->selectAll();
    dialog->accept();

    std::vector<std::filesystem::path> chosen = answerOf(answer);
    // The order of the chosen paths is not part of what is tested, so they are sorted to match the
    // expected list.
    std::sort(chosen.begin(), chosen.end());
    const std::filesystem::path base(folder.path().toStdString());
    EXPECT_EQ(chosen, (std::vector<std::filesystem::path>{base / "frame 1.tif", base / "roll 2"}));
}

// The Open panel for adding sources: only its kinds of files, whatever the case of their names,
// and the folders; no "All Files" to pick.
TEST_F(QtModelHostTest, AnOpenPanelShowsOnlyTheFilesItAllowsAndTheFolders)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("roll 2");
    // The names cover the edges of the filter: an upper-case extension that must be shown, two
    // other kinds that must not, and a file called just "tif", which has no extension and so must
    // be hidden too.
    for (const char* name : {"frame 1.tif", "FRAME 2.NEF", "notes.txt", "contact sheet.pdf", "tif"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    ModelHost::OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.allowedExtensions = {"tif", "nef"};
    panel.directory = std::filesystem::path(folder.path().toStdString());
    Answer<std::vector<std::filesystem::path>> answer = host.runOpenPanel(panel);
    auto* dialog = shownDialog<FilesAndFoldersDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
    // Both patterns stand in one filter entry, so both kinds show at once and there is no second
    // entry to switch to.
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.tif *.nef"});

    auto* view = dialog->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(files, nullptr);
    // Reads the rows that are left under the view's root. It is asked again on each turn of the
    // wait, as the listing and the filter finish at their own pace.
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < files->rowCount(view->rootIndex()); ++row)
            names.push_back(files->index(row, 0, view->rootIndex()).data().toString());
        // The default sort is case-sensitive and puts capitals first, so "FRAME 2.NEF" comes
        // before "frame 1.tif" in the expected list.
        names.sort();
        return names;
    };
    // The folder is listed in the background; the hidden rows go once the filter has run.
    EXPECT_TRUE(test::processEventsUntil([&] { return shown() == QStringList{"FRAME 2.NEF", "frame 1.tif", "roll 2"}; }))
        << shown().join(", ").toStdString();
    dialog->reject();
    // A cancelled open panel answers with an empty list, so callers need no separate sign for it.
    EXPECT_TRUE(answerOf(answer).empty());
}

TEST_F(QtModelHostTest, ACancelledPanelAnswersNothing)
{
    ModelHost::OpenPanel panel;
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    Answer<std::vector<std::filesystem::path>> opened = host.runOpenPanel(panel);
    auto* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // A panel that takes folders but no files runs in Qt's directory mode.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->reject();
    EXPECT_TRUE(answerOf(opened).empty());

    Answer<std::optional<std::filesystem::path>> saved = host.runSavePanel({});
    auto* saveDialog = shownDialog<QFileDialog>();
    ASSERT_NE(saveDialog, nullptr);
    saveDialog->reject();
    // The save panel answers with a single path, so cancelling gives no value where the open panel
    // gives an empty list.
    EXPECT_EQ(answerOf(saved), std::nullopt);
}

// A button's label reads without its mnemonic marks, as Qt's own dialogs write them.
TEST(ButtonLabels, AMnemonicMarkIsNotShown)
{
    // A single mark before a letter goes and a doubled one stands for one ampersand. "&&&Go" is
    // read from the left: the first two give "&", the third marks the G, so "&Go" is shown. A mark
    // at the very end has no letter to mark and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"&Open", "Open"}, {"&Cancel", "Cancel"}, {"B&&W", "B&W"},       {"Save &As\u2026", "Save As\u2026"},
        {"Export Here", "Export Here"}, {"Ends&", "Ends&"}, {"&&&Go", "&Go"}, {"", ""},
    };
    for (const auto& [label, shown] : cases)
        EXPECT_EQ(shownButtonText(QString::fromUtf8(label)), QString::fromUtf8(shown)) << label;
}

// The open panels and the save panel take the program's text size, the largest too: every
// button is wide enough for its label, read without its mnemonic mark, and the padding.
TEST_F(QtModelHostTest, TheFileDialogsTakeTheTextSizeAndTheirButtonsFitTheirLabels)
{
    test::StyleTextSizeKept kept;
    QuesselStyle* style = kept.style();
    ASSERT_NE(style, nullptr);
    QTemporaryDir folder;
    // The long names press on the dialog's layout, so that the widths are not checked on nearly
    // empty columns only.
    QDir(folder.path()).mkdir("a folder with a long name for the dialog to show");
    QFile scan(folder.filePath("a scan with a rather long name, frame 12.tif"));
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.close();
    for (TextSizeStep step : {TextSizeStep::small, TextSizeStep::extraLarge}) {
        style->setTextSize(step);
        const ControlMetrics metrics = controlMetrics(step);
        ModelHost::OpenPanel folderPanel;
        folderPanel.message = "Choose a folder for the exported images";
        folderPanel.prompt = "Export Here";
        folderPanel.canChooseDirectories = true;
        folderPanel.canChooseFiles = false;
        folderPanel.directory = std::filesystem::path(folder.path().toStdString());
        // This panel gives no prompt, so its confirming button keeps the dialog's own label, while
        // the folder panel above brings the longer "Export Here".
        ModelHost::OpenPanel filesPanel;
        filesPanel.canChooseFiles = true;
        filesPanel.canChooseDirectories = true;
        filesPanel.allowsMultipleSelection = true;
        filesPanel.directory = folderPanel.directory;
        for (const ModelHost::OpenPanel& panel : {folderPanel, filesPanel}) {
            SCOPED_TRACE(panel.prompt.empty() ? "files and folders" : panel.prompt);
            Answer<std::vector<std::filesystem::path>> answer = host.runOpenPanel(panel);
            // Asked for by the base type, since the two panels need not be shown by the same class
            // of dialog.
            auto* dialog = shownDialog<QFileDialog>();
            ASSERT_NE(dialog, nullptr);
            QCoreApplication::processEvents();  // as the user sees it, once the event loop ran
            EXPECT_NEAR(QFontInfo(dialog->font()).pixelSize(), metrics.labelFontSize, 1.0);
            const auto buttonsFit = [&](const char* when) {
                // The buttons measured are counted, so that a dialog whose buttons were all
                // skipped cannot pass without a single check.
                int buttons = 0;
                for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                    // Hidden buttons have no layout to judge, and buttons without text have no
                    // label to fit.
                    if (!button->isVisible() || button->text().isEmpty())
                        continue;
                    ++buttons;
                    // An icon takes its own width and a gap of 4 from the label's room: an icon
                    // size of 16 asks for 20 pixels more.
                    const double icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
                    // The label is measured as it is drawn. Counting the mnemonic mark in "&Open"
                    // would ask for more width than the button needs.
                    const double label = QFontMetricsF(button->font()).horizontalAdvance(shownButtonText(button->text()));
                    EXPECT_GE(button->width() + 0.5, icon + label + 2 * metrics.actionSidePadding)
                        << button->text().toStdString() << ", " << when;
                }
                EXPECT_GE(buttons, 2) << "the confirming button and Cancel";
            };
            buttonsFit("once shown");
            auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(details, nullptr);
            auto* files = qobject_cast<QFileSystemModel*>(details->model());
            ASSERT_NE(files, nullptr);
            // The columns can be judged only once the background listing has brought in at least
            // one row.
            ASSERT_TRUE(test::processEventsUntil([&] { return files->rowCount(details->rootIndex()) >= 1; }));
            QCoreApplication::processEvents();
            const QFontMetrics shown(details->font());
            for (int row = 0; row < files->rowCount(details->rootIndex()); ++row) {
                // Starts at 1 to leave out the name column: the long file names are not required
                // to fit, but the other visible columns must show their texts whole.
                for (int column = 1; column < files->columnCount(); ++column) {
                    const QString text = files->index(row, column, details->rootIndex()).data().toString();
                    if (!details->isColumnHidden(column)) {
                        EXPECT_GE(details->columnWidth(column), shown.horizontalAdvance(text)) << text.toStdString();
                    }
                }
            }
            // Where the platform puts icons on the dialog's buttons, and the choice changes.
            QPixmap symbol(16, 16);
            symbol.fill(Qt::gray);
            // The icons arrive after the dialog has been laid out, so the buttons have to grow for
            // them; a width worked out once at the start would cut the labels.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                button->setIcon(QIcon(symbol));
            // Selecting a row is what makes the dialog update its buttons for the new choice,
            // after which the widths are checked again.
            details->setCurrentIndex(files->index(0, 0, details->rootIndex()));
            QCoreApplication::processEvents();
            // A second pass takes up what handlers in the first one may have posted, such as a
            // layout asked for by a change of width.
            QCoreApplication::processEvents();
            buttonsFit("with icons, after a choice");
            auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(places, nullptr);
            // sizeHintForColumn(0) is the width the list asks for to show its entries, so a
            // viewport at least as wide cuts none of the place names.
            EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0)) << "every place reads whole";
            dialog->reject();
            // The answer is awaited although its value is not needed, so that this panel is
            // finished before the next one opens over the same window.
            answerOf(answer);
        }
    }
}

TEST_F(QtModelHostTest, TheSavePanelProposesTheNameInTheFolderAndAnswersTheChosenFile)
{
    QTemporaryDir folder;
    ModelHost::SavePanel panel;
    panel.message = "Export the positive";
    panel.directory = std::filesystem::path(folder.path().toStdString());
    panel.suggestedName = "frame 1_positive.jpg";
    panel.allowedExtensions = {"jpg", "jpeg"};
    Answer<std::optional<std::filesystem::path>> answer = host.runSavePanel(panel);
    auto* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The first of the allowed extensions becomes the suffix added to a name typed without one.
    EXPECT_EQ(dialog->defaultSuffix(), "jpg");
    // QFileDialog keeps accept() protected, so it is called by name through the meta-object. The
    // suggested name is left as it was, which shows that accepting at once is enough.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(answerOf(answer), std::filesystem::path(folder.path().toStdString()) / "frame 1_positive.jpg");
}

// The model asks before a file is replaced, naming its sidecar too: the dialog answers a file
// that exists without a question of its own.
TEST_F(QtModelHostTest, TheSavePanelAnswersAFileThatExistsWithoutAskingItself)
{
    QTemporaryDir folder;
    QFile existing(folder.filePath("frame 1_positive.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // Closing leaves an empty file on disk, which is all it takes for the proposed name to be in
    // use.
    existing.close();
    ModelHost::SavePanel panel;
    panel.directory = std::filesystem::path(folder.path().toStdString());
    panel.suggestedName = "frame 1_positive.jpg";
    panel.allowedExtensions = {"jpg", "jpeg"};
    Answer<std::optional<std::filesystem::path>> answer = host.runSavePanel(panel);
    auto* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // A question of the dialog's own would run modally inside accept(): it is closed and counted.
    int questions = 0;
    // A timer is needed because accept() would not return while a question is open; the timer
    // still fires in the question's own event loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Goes through all top-level widgets, so a question is found whichever window it was
        // opened over.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                ++questions;
                // Rejecting the question ends its event loop, so accept() returns and the count
                // can be checked.
                box->reject();
            }
    });
    closer.start(10);
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(questions, 0);
    // After a refused question the dialog would still be open and unanswered. Rejecting it lets
    // the test fail on the wrong answer without waiting for the timeout.
    if (!answer.isAnswered())
        dialog->reject();
    EXPECT_EQ(answerOf(answer), std::filesystem::path(folder.path().toStdString()) / "frame 1_positive.jpg");
}

// The export panels' folder when none is remembered: Pictures while it is there, else home.
TEST_F(QtModelHostTest, TheExportPanelsDefaultFolderIsPicturesWhileItExistsElseHome)
{
    QTemporaryDir home;
    const test::ThrowawayHome throwaway(home.path().toStdString());
    // The path is built from the bytes Qt uses for file names, so that it compares equal to a path
    // the host builds from the file system.
    const std::filesystem::path homePath(QFile::encodeName(home.path()).toStdString());
    EXPECT_EQ(host.defaultExportFolder(), std::optional<std::filesystem::path>(homePath)) << "no Pictures folder";
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    // The same host now gives another answer, so the folder is looked up at each call and not
    // remembered from the first.
    EXPECT_EQ(host.defaultExportFolder(), std::optional<std::filesystem::path>(homePath / "Pictures"));
}

// Receives the files handed to the desktop's launcher, in its place: like xdg-open, it takes
// every file and says nothing of whether an application opened it.
class LauncherStandIn : public QObject {
    Q_OBJECT

public:
    // From here on QDesktopServices passes file URLs to the slot named "open" on this object. The
    // slot is found by name at run time, so renaming it or taking it out of the slots would break
    // the hand-over without a compile error.
    LauncherStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is set for the whole process, so it has to be removed before the object goes; a
    // later file URL would otherwise be sent to a destroyed receiver.
    ~LauncherStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList handedOver;

public Q_SLOTS:
    // Turned back into a local path, so that it can be compared with the path the test asked to
    // open.
    void open(const QUrl& url) { handedOver.append(url.toLocalFile()); }
};

// A file is handed to its default application only when the desktop's records name one for its
// kind; otherwise opening it fails, and nothing is handed over.
TEST_F(QtModelHostTest, AFileOfAKindNoApplicationOpensIsNotHandedOver)
{
    QTemporaryDir home;
    const test::ThrowawayHome throwaway(home.path().toStdString());
    ASSERT_TRUE(QDir(home.path()).mkpath(".local/share/applications"));
    QFile viewer(home.filePath(".local/share/applications/quessel-test-viewer.desktop"));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=quessel-test-viewer %f\nMimeType=image/tiff;\n");
    // Closed before the host is asked, so that the whole record is on disk when it is read.
    viewer.close();
    LauncherStandIn launcher;
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"frame_positive.tif", true}, {"frame_positive.qzx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows with each hand-over, so it is emptied for each case; otherwise the second
        // case would still hold the first one's file.
        launcher.handedOver.clear();
        // Only the path is made, and no file is created, so the kind has to be told from the name.
        const QString file = home.filePath(QString::fromUtf8(c.name));
        const std::filesystem::path written(QFile::encodeName(file).toStdString());
        EXPECT_EQ(host.openFiles({written}, std::nullopt), c.opens);
        // Checked together with the returned value: a false answer must also mean that the
        // launcher received nothing.
        EXPECT_EQ(launcher.handedOver, c.opens ? QStringList{file} : QStringList{});
    }
}

TEST_F(QtModelHostTest, TheClipboardKeepsEachRepresentationByType)
{
    // Both representations go in with one write, as a second write replaces the whole content; the
    // last lines of this test show that.
    host.writeClipboard({{"application/x-quessel-recipe-settings", "{\"exposure\":0.5}"}, {"text/plain", "settings"}});
    EXPECT_EQ(host.readClipboard("application/x-quessel-recipe-settings"), "{\"exposure\":0.5}");
    EXPECT_EQ(host.readClipboard("text/plain"), "settings");
    // A type that was not written reads as no value, which keeps it apart from a representation
    // that is present but empty.
    EXPECT_EQ(host.readClipboard("image/png"), std::nullopt);

    host.writeClipboard({{"text/plain", "other"}});
    EXPECT_EQ(host.readClipboard("application/x-quessel-recipe-settings"), std::nullopt) << "the content is replaced";
}

}  // namespace
}  // namespace quessel

#include "QtModelHostTests.moc"
