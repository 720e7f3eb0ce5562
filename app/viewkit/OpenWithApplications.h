#pragma once

// The applications that can open a file of a given extension, from the desktop's own records:
// the MIME types Qt's database gives for the extension, then, per type, the user's and the
// system's mimeapps.list (defaults first, then added associations, less removed ones), each
// data folder's mimeinfo.cache and the MimeType= lines of the desktop entries. Each application
// appears once, labelled with its entry's Name. Launched with an argument list, never a shell.

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace quessel {

struct DesktopApplication {
    QString desktopID;  // "org.gimp.GIMP.desktop"
    QString entryPath;  // the .desktop file found for it
    QString name;       // its Name=, else its id
    QString exec;       // its Exec= line as written
};

// "tif", ".TIF" and "tif." name the same extension.
QString normalisedExtension(const QString& extension);

// The MIME types of a file name with this extension; none for an empty extension.
QStringList mimeTypesForExtension(const QString& extension);
// The applications for these MIME types, in the desktop's order, each once.
std::vector<DesktopApplication> applicationsForMimeTypes(const QStringList& mimeTypes);
// The applications for a file of `extension`: the two above.
std::vector<DesktopApplication> applicationsToOpen(const QString& extension);

// The desktop entry at `path`, when it is an application that can be launched.
std::optional<DesktopApplication> readDesktopEntry(const QString& path);

// The program and arguments of an Exec= line for `file`: quoted arguments kept whole, the field
// codes for files and URLs replaced by the file, the others dropped. Empty when the line is
// unusable.
QStringList launchArguments(const QString& exec, const QString& file);

// Starts the application on the file, detached. False when it could not be started.
bool launchApplication(const DesktopApplication& application, const QString& file);

}  // namespace quessel
