#include "app/shell/QtModelHost.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QHeaderView>
#include <QListView>
#include <QStyle>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"
#include "app/viewkit/OpenWithApplications.h"
#include "app/viewkit/AlertBox.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/shell/TestControl.h"
#include "app/shell/FilesAndFoldersDialog.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

std::shared_ptr<spdlog::logger> hostLog()
{
    return brisane::logger(brisane::applicationLogSubsystem, "host");
}

QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QMessageBox::Icon iconOf(ModelHost::AlertStyle style)
{
    switch (style) {
    case ModelHost::AlertStyle::informational: return QMessageBox::Information;
    case ModelHost::AlertStyle::warning: return QMessageBox::Warning;
    case ModelHost::AlertStyle::critical: return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

QMessageBox::ButtonRole buttonRoleOf(const ModelHost::AlertButton& button, std::size_t index)
{
    if (button.destructive)
        return QMessageBox::DestructiveRole;
    if (index == 0)
        return QMessageBox::AcceptRole;
    if (button.title == "Cancel")
        return QMessageBox::RejectRole;
    return QMessageBox::ActionRole;
}

// The button Escape and closing the alert choose: its "Cancel" or "Keep Working" button (the
// quit's answers that keep the program open), or a lone button.
std::optional<std::size_t> escapeButtonIndex(const std::vector<ModelHost::AlertButton>& buttons)
{
    for (std::size_t index = 0; index < buttons.size(); ++index)
        if (buttons[index].title == "Cancel" || buttons[index].title == "Keep Working")
            return index;
    if (buttons.size() == 1)
        return 0;
    return std::nullopt;
}

// Qt's own file dialog at the text size the user chose for the program: its labels, fields and
// buttons take the font the main window's controls have, and lay out for it; the list of places
// on its left is as wide as its longest entry, and the window grows to hold it all.
void useProgramTextSize(QFileDialog& dialog)
{
    useProgramFont(dialog);
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth()
                                + places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places));
    // The detailed list: size, kind and date as wide as they read, the name taking the rest.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    dialog.resize(dialog.size().expandedTo(dialog.sizeHint()));
}

// Lays the dialog out again for the texts it shows (its confirming button's label and icon, the
// text size): Qt's file dialog keeps the button column it measured before it was shown, and cuts
// a longer label short. Again once shown, and each time the choice (and with it the confirming
// button's label) changes.
void openLaidOutForItsTexts(QFileDialog& dialog)
{
    const auto layOut = [target = &dialog] {
        // The column of buttons is as wide as its widest button needs: Qt does not tell the
        // dialog's layout when a button's label or icon grows. Stepping through a folder only lays
        // the dialog out again when a label changed that width.
        bool changed = false;
        for (QDialogButtonBox* buttons : target->findChildren<QDialogButtonBox*>()) {
            int widest = 0;
            for (QAbstractButton* button : buttons->buttons())
                widest = std::max(widest, button->sizeHint().width());
            if (buttons->minimumWidth() != widest) {
                buttons->setMinimumWidth(widest);
                changed = true;
            }
        }
        if (!changed)
            return;
        if (QLayout* layout = target->layout()) {
            layout->invalidate();
            layout->activate();
        }
        target->resize(target->size().expandedTo(target->minimumSizeHint()));
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, layOut, Qt::QueuedConnection);
    dialog.open();
    QTimer::singleShot(0, &dialog, layOut);
}

// The name filter of a panel that allows only files of these extensions: one pattern per
// extension (Qt's file dialog matches them whatever the case of the name).
QString nameFilterOf(const std::vector<std::string>& extensions)
{
    QStringList patterns;
    for (const std::string& extension : extensions)
        patterns.push_back("*." + QString::fromStdString(extension));
    return patterns.join(' ');
}

void openFolders(const std::vector<std::filesystem::path>& files)
{
    QSet<QString> opened;
    for (const std::filesystem::path& file : files) {
        const QString folder = qtPath(file.parent_path());
        if (opened.contains(folder))
            continue;
        opened.insert(folder);
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            hostLog()->warn("The folder {} could not be opened", file.parent_path().string());
    }
}

// Hands the file to the desktop's launcher, when an application on the computer opens files of
// its kind. The launcher (xdg-open) is started detached and tells nothing of what it found, so
// the desktop's records are read first: the applications the Open With menus list.
bool openWithDefaultApplication(const std::filesystem::path& file)
{
    const QString path = qtPath(file);
    if (applicationsToOpen(QFileInfo(path).suffix()).empty()) {
        hostLog()->info("No application opens {}", file.string());
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        hostLog()->info("{} could not be handed to the desktop's launcher", file.string());
        return false;
    }
    return true;
}

}  // namespace

Answer<std::size_t> QtModelHost::runAlert(Alert alert)
{
    auto [answer, answerer] = makeAnswer<std::size_t>();
    QMessageBox* box = makeAlertBox(window_, iconOf(alert.style), QString::fromStdString(alert.message),
                                    QString::fromStdString(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
        const AlertButton& described = alert.buttons[index];
        QPushButton* button = box->addButton(literalTitle(QString::fromStdString(described.title)),
                                             buttonRoleOf(described, index));
        if (described.destructive)
            drawAsDestructive(*button);
        if (!described.tooltip.empty())
            button->setToolTip(QString::fromStdString(described.tooltip));
        buttons.push_back(button);
    }
    if (buttons.empty())
        buttons.push_back(box->addButton(QMessageBox::Ok));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    const std::optional<std::size_t> escape = escapeButtonIndex(alert.buttons);
    if (escape)
        box->setEscapeButton(buttons[*escape]);

    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, escape, answerer = answerer] {
        std::size_t chosen = escape.value_or(0);
        for (std::size_t index = 0; index < buttons.size(); ++index)
            if (box->clickedButton() == buttons[index])
                chosen = index;
        answerer.answer(chosen);
    });
    box->open();
    TestControl::say(QStringLiteral("alert ") + QString::fromStdString(alert.message));
    return std::move(answer);
}

Answer<std::vector<std::filesystem::path>> QtModelHost::runOpenPanel(OpenPanel panel)
{
    auto [answer, answerer] = makeAnswer<std::vector<std::filesystem::path>>();
    QFileDialog* dialog = nullptr;
    if (panel.canChooseFiles && panel.canChooseDirectories) {
        dialog = new FilesAndFoldersDialog(window_);
    } else {
        dialog = new QFileDialog(window_);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (panel.canChooseDirectories)
            dialog->setFileMode(QFileDialog::Directory);
        else
            dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    useProgramTextSize(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(panel.message.empty() ? QStringLiteral("Open") : QString::fromStdString(panel.message));
    if (!panel.prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    if (!panel.canCreateDirectories)
        dialog->setOption(QFileDialog::ReadOnly);
    if (panel.directory)
        dialog->setDirectory(qtPath(*panel.directory));
    if (!panel.allowedExtensions.empty())
        dialog->setNameFilter(nameFilterOf(panel.allowedExtensions));

    const bool multiple = panel.allowsMultipleSelection;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, multiple, answerer = answerer](int result) {
        std::vector<std::filesystem::path> chosen;
        if (result == QDialog::Accepted) {
            auto* both = qobject_cast<FilesAndFoldersDialog*>(dialog);
            const QStringList paths = both ? both->chosenPaths() : dialog->selectedFiles();
            for (const QString& path : paths) {
                chosen.push_back(pathOf(path));
                if (!multiple)
                    break;
            }
        }
        answerer.answer(std::move(chosen));
    });
    openLaidOutForItsTexts(*dialog);
    return std::move(answer);
}

Answer<std::optional<std::filesystem::path>> QtModelHost::runSavePanel(SavePanel panel)
{
    auto [answer, answerer] = makeAnswer<std::optional<std::filesystem::path>>();
    auto* dialog = new QFileDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    useProgramTextSize(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's question would name the file alone; the model asks one naming its sidecar too.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setWindowTitle(panel.message.empty() ? QStringLiteral("Save") : QString::fromStdString(panel.message));
    if (!panel.prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    if (!panel.canCreateDirectories)
        dialog->setOption(QFileDialog::ReadOnly);
    if (panel.directory)
        dialog->setDirectory(qtPath(*panel.directory));
    if (!panel.allowedExtensions.empty()) {
        dialog->setNameFilter(nameFilterOf(panel.allowedExtensions));
        dialog->setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
    }
    if (!panel.suggestedName.empty())
        dialog->selectFile(QString::fromStdString(panel.suggestedName));

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answerer = answerer](int result) {
        std::optional<std::filesystem::path> chosen;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = pathOf(files.front());
        answerer.answer(std::move(chosen));
    });
    openLaidOutForItsTexts(*dialog);
    return std::move(answer);
}

void QtModelHost::writeClipboard(std::vector<ClipboardItem> items)
{
    auto* content = new QMimeData;
    for (const ClipboardItem& item : items)
        content->setData(QString::fromStdString(item.mimeType), QByteArray::fromStdString(item.data));
    QGuiApplication::clipboard()->setMimeData(content);  // the clipboard takes it
}

std::optional<std::string> QtModelHost::readClipboard(const std::string& mimeType)
{
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromStdString(mimeType);
    if (!content || !content->hasFormat(type))
        return std::nullopt;
    return content->data(type).toStdString();
}

void QtModelHost::revealInFileManager(std::vector<std::filesystem::path> files)
{
    if (files.empty())
        return;
    QStringList uris;
    for (const std::filesystem::path& file : files)
        uris.push_back(QUrl::fromLocalFile(qtPath(file)).toString(QUrl::FullyEncoded));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders(files);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, files] {
        if (watcher->isError())
            openFolders(files);
        watcher->deleteLater();
    });
}

bool QtModelHost::openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path> application)
{
    if (application) {
        // The application is a desktop entry, launched with an argument list per file.
        const std::optional<DesktopApplication> entry = readDesktopEntry(qtPath(*application));
        if (!entry) {
            hostLog()->info("Opening {} file(s) with {} refused: not an application's desktop entry", files.size(),
                            application->string());
            return false;
        }
        bool allLaunched = true;
        for (const std::filesystem::path& file : files)
            allLaunched = launchApplication(*entry, qtPath(file)) && allLaunched;
        return allLaunched;
    }
    bool allOpened = true;
    for (const std::filesystem::path& file : files)
        allOpened = openWithDefaultApplication(file) && allOpened;
    return allOpened;
}

bool QtModelHost::mouseButtonIsHeld() const
{
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

void QtModelHost::setSettings(AppSettings* settings)
{
    settings_ = settings;
}

std::optional<std::filesystem::path> QtModelHost::exportLastDestination() const
{
    return settings_ ? settings_->exportLastDestination() : std::nullopt;
}

std::optional<std::filesystem::path> QtModelHost::defaultExportFolder() const
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pathOf(pictures);
    return pathOf(QDir::homePath());
}

void QtModelHost::setExportLastDestination(std::filesystem::path folder)
{
    if (settings_)
        settings_->setExportLastDestination(std::move(folder));
}

std::optional<std::filesystem::path> QtModelHost::writableExportDestination() const
{
    return settings_ ? settings_->writableExportDestination() : std::nullopt;
}

void QtModelHost::rememberExportDestination(std::filesystem::path folder)
{
    if (settings_)
        settings_->rememberExportDestination(folder);
}

std::optional<std::filesystem::path> QtModelHost::openPanelLastFolder() const
{
    return settings_ ? settings_->openPanelLastFolder() : std::nullopt;
}

void QtModelHost::setOpenPanelLastFolder(std::filesystem::path folder)
{
    if (settings_)
        settings_->setOpenPanelLastFolder(std::move(folder));
}

}  // namespace quessel
