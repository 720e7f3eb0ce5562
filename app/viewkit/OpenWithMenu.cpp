/*
 * A menu of the applications for one extension, followed by an item that lets the user pick
 * another. Both routes hand `openWith` the path of a desktop entry, not of a program. The list
 * comes from the lister given at construction, which must be callable from then on because the
 * constructor already uses it.
 */
#include "app/viewkit/OpenWithMenu.h"

#include <QFileDialog>
#include <QStandardPaths>

#include "app/viewkit/LiteralTitle.h"

namespace quessel {

namespace {

std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

}  // namespace

OpenWithMenu::OpenWithMenu(QString extension, const QString& title,
                           std::function<void(std::filesystem::path application)> openWith, QWidget* parent,
                           ApplicationLister lister)
    : QMenu(literalTitle(title), parent)
    , extension_(std::move(extension))
    , openWith_(std::move(openWith))
    , lister_(std::move(lister))
{
    // Rebuilding before each showing picks up applications installed or removed since; the call
    // below fills the menu before it is first shown.
    connect(this, &QMenu::aboutToShow, this, &OpenWithMenu::rebuild);
    rebuild();
}

void OpenWithMenu::rebuild()
{
    // Removes the previous actions, which belong to this menu; without it each showing would
    // append the list again.
    clear();
    for (const DesktopApplication& application : lister_(extension_)) {
        const std::filesystem::path entry = toPath(application.entryPath);
        // The entry is captured by value, as the lister's result is gone once the loop ends.
        addAction(literalTitle(application.name), this, [this, entry] { openWith_(entry); });
    }
    addSeparator();
    addAction("Other…", this, [this] {
        if (std::optional<std::filesystem::path> chosen = chooseApplication(parentWidget()))
            openWith_(*chosen);
    });
}

std::optional<std::filesystem::path> OpenWithMenu::chooseApplication(QWidget* parent)
{
    // Locations are listed by priority, so the dialog opens in the last, least preferred one.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString path = QFileDialog::getOpenFileName(parent, "Choose Application",
                                                      folders.isEmpty() ? QString() : folders.back(),
                                                      "Applications (*.desktop)");
    // Cancelling and choosing an entry that cannot be launched give the same empty result, so the
    // caller does nothing in either case.
    if (path.isEmpty() || !readDesktopEntry(path))
        return std::nullopt;
    return toPath(path);
}

}  // namespace quessel
