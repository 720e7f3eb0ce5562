/*
 * Finds the applications for a file extension and starts one of them. An extension becomes MIME
 * types, each type becomes desktop ids in order of preference, and each id is resolved to an entry
 * file that is read and checked. The ini reader underlies all of these lookups, and files are read
 * afresh on each call, so newly installed applications show up without any cache to reset.
 * Launching is separate: the Exec line is split into words, the file is put in, and the program is
 * started detached.
 */
#include "app/viewkit/OpenWithApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace quessel {

namespace {

// The groups of an ini-style file (desktop entries, mimeapps.list, mimeinfo.cache): group →
// key → value. Comments and blank lines are skipped; a key's first line wins.
using IniGroups = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives no groups, so callers treat a missing file like an empty one.
// Keys before the first header go under the empty group name, and a group that appears twice is
// merged.
IniGroups readIni(const QString& path)
{
    IniGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream stream(&file);
    QString group;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line with no "=", or with nothing before it, has no key and is skipped.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first "=" separates, so "Exec=viewer --mode=raw" gives the key Exec and the
        // value "viewer --mode=raw".
        if (!groups[group].contains(key))
            groups[group].insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listOf(const QString& value)
{
    QStringList items;
    // Lists often end in ";"; skipping empty parts keeps that from adding an empty id.
    for (const QString& item : value.split(u';', Qt::SkipEmptyParts))
        items.append(item.trimmed());
    return items;
}

QStringList configFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

// The applications/ folders, the user's first.
QStringList applicationFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(QDir(data).filePath("applications"));
    return folders;
}

// The desktop entry file of an id ("vendor-app.desktop" may live in vendor/app.desktop).
QString entryPathOf(const QString& desktopID)
{
    for (const QString& folder : applicationFolders()) {
        const QString direct = QDir(folder).filePath(desktopID);
        if (QFileInfo::exists(direct))
            return direct;
        // The replacement works on a copy because QString::replace changes the string it is called
        // on.
        const QString nested = QDir(folder).filePath(QString(desktopID).replace(u'-', u'/'));
        // Folders are tried in order, so an entry in the user's folder hides a system entry with
        // the same id.
        if (QFileInfo::exists(nested))
            return nested;
    }
    return {};
}

// The ids of the applications for one MIME type, in the desktop's order of preference.
QStringList desktopIDsFor(const QString& mimeType)
{
    QStringList ids;
    QSet<QString> removed;
    // Filters against the removals known so far: an id removed by one file is kept out of later
    // ones, but an id already added stays. Duplicates are let through here;
    // applicationsForMimeTypes drops them.
    auto add = [&](const QStringList& found) {
        for (const QString& id : found)
            if (!removed.contains(id))
                ids.append(id);
    };
    QStringList lists;
    for (const QString& folder : configFolders())
        lists.append(QDir(folder).filePath("mimeapps.list"));
    // Config folders come before data folders, and this order decides both the preference and
    // which removals take effect first.
    for (const QString& folder : applicationFolders())
        lists.append(QDir(folder).filePath("mimeapps.list"));
    for (const QString& path : lists) {
        const IniGroups groups = readIni(path);
        // Removals are read before the same file's defaults and additions, so they apply to those
        // as well.
        for (const QString& id : listOf(groups.value("Removed Associations").value(mimeType)))
            removed.insert(id);
        add(listOf(groups.value("Default Applications").value(mimeType)));
        add(listOf(groups.value("Added Associations").value(mimeType)));
    }
    for (const QString& folder : applicationFolders())
        add(listOf(readIni(QDir(folder).filePath("mimeinfo.cache")).value("MIME Cache").value(mimeType)));
    // Entries that name the type themselves, for folders without a cache.
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        // Opens every entry in the folder for each MIME type, which makes this the costliest
        // source. It adds its finds last, so it only extends the order set by the lists above.
        for (const QString& name : dir.entryList({"*.desktop"}, QDir::Files, QDir::Name)) {
            const IniGroups entry = readIni(dir.filePath(name));
            if (listOf(entry.value("Desktop Entry").value("MimeType")).contains(mimeType))
                add({name});
        }
    }
    return ids;
}

}  // namespace

// Strips dots from both ends but keeps inner ones: ".Tar.GZ." gives "tar.gz", and "..." gives an
// empty string.
QString normalisedExtension(const QString& extension)
{
    qsizetype begin = 0;
    qsizetype end = extension.size();
    while (begin < end && extension[begin] == u'.')
        ++begin;
    while (end > begin && extension[end - 1] == u'.')
        --end;
    return extension.mid(begin, end - begin).toLower();
}

std::optional<DesktopApplication> readDesktopEntry(const QString& path)
{
    const IniGroups groups = readIni(path);
    if (!groups.contains("Desktop Entry"))
        return std::nullopt;
    const QHash<QString, QString> entry = groups.value("Desktop Entry");
    // Entries that are links or folders, are marked hidden or have nothing to run are refused.
    if (entry.value("Type") != "Application" || entry.value("Hidden") == "true" || entry.value("Exec").isEmpty())
        return std::nullopt;
    // The id is just the file name here; applicationsForMimeTypes replaces it with the id it
    // searched for.
    const QString id = QFileInfo(path).fileName();
    const QString name = entry.value("Name");
    return DesktopApplication{id, path, name.isEmpty() ? id : name, entry.value("Exec")};
}

QStringList mimeTypesForExtension(const QString& extension)
{
    QStringList types;
    const QString normalised = normalisedExtension(extension);
    if (normalised.isEmpty())
        return types;
    // Matching goes by the name alone, so no such file needs to exist.
    for (const QMimeType& type : QMimeDatabase().mimeTypesForFileName("file." + normalised))
        types.append(type.name());
    return types;
}

// The first type that leads to an application fixes its place in the result, so pass the types
// with the preferred one first.
std::vector<DesktopApplication> applicationsForMimeTypes(const QStringList& mimeTypes)
{
    std::vector<DesktopApplication> applications;
    QSet<QString> seenIDs;
    QSet<QString> seenPaths;
    for (const QString& type : mimeTypes) {
        for (const QString& id : desktopIDsFor(type)) {
            if (seenIDs.contains(id))
                continue;
            // Recorded before the lookup, so an id without a usable entry is not tried again for
            // the next type.
            seenIDs.insert(id);
            const QString path = entryPathOf(id);
            // Two ids can lead to one file, for example through a symbolic link; comparing
            // canonical paths lists it once.
            if (path.isEmpty() || seenPaths.contains(QFileInfo(path).canonicalFilePath()))
                continue;
            if (std::optional<DesktopApplication> application = readDesktopEntry(path)) {
                // An entry found at vendor/app.desktop would otherwise be called "app.desktop"
                // instead of "vendor-app.desktop".
                application->desktopID = id;
                seenPaths.insert(QFileInfo(path).canonicalFilePath());
                applications.push_back(*application);
            }
        }
    }
    return applications;
}

std::vector<DesktopApplication> applicationsToOpen(const QString& extension)
{
    return applicationsForMimeTypes(mimeTypesForExtension(extension));
}

// Splits first and substitutes afterwards, so a space in the file's path cannot break it into two
// arguments: `viewer "my set" %f` with "/a b.tif" gives viewer, my set and /a b.tif.
QStringList launchArguments(const QString& exec, const QString& file)
{
    // Split on unquoted spaces; a quoted argument keeps its spaces, \" and \\ are unescaped.
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from whether `word` is empty, so that "" in quotes still counts as an argument
    // and repeated spaces do not.
    bool inWord = false;
    for (qsizetype index = 0; index < exec.size(); ++index) {
        const QChar character = exec[index];
        // A backslash escapes the next character only inside quotes; elsewhere it is an ordinary
        // character.
        if (quoted && character == u'\\' && index + 1 < exec.size()) {
            word.append(exec[++index]);
        } else if (character == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (character == u' ' && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(character);
            inWord = true;
        }
    }
    // A quote left open makes the whole line unusable.
    if (quoted)
        return {};
    if (inWord)
        words.append(word);
    // The first word is the program; a field code there runs nothing.
    if (words.isEmpty() || words.front().startsWith(u'%'))
        return {};

    QStringList arguments;
    bool fileGiven = false;
    for (const QString& each : words) {
        if (each == "%f" || each == "%F") {
            arguments.append(file);
            fileGiven = true;
        } else if (each == "%u" || each == "%U") {
            arguments.append(QUrl::fromLocalFile(file).toString());
            fileGiven = true;
        } else if (each.size() == 2 && each[0] == u'%') {
            continue;  // %i, %c, %k and the deprecated codes stand for nothing here
        } else {
            // A doubled percent sign stands for one: "50%%" becomes "50%".
            arguments.append(QString(each).replace("%%", "%"));
        }
    }
    if (arguments.isEmpty())
        return {};
    // A line without a code for the file still has to open it, so it goes last: "viewer --new"
    // gives viewer, --new and the file.
    if (!fileGiven)
        arguments.append(file);
    return arguments;
}

bool launchApplication(const DesktopApplication& application, const QString& file)
{
    QStringList arguments = launchArguments(application.exec, file);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // Detached, so the application keeps running after this program ends. True says only that the
    // process started, not that it opened the file.
    return QProcess::startDetached(program, arguments);
}

}  // namespace quessel
