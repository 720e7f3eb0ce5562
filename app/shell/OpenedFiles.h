#pragma once

#include <filesystem>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quessel {

// The paths of the local file URLs among `urls` whose paths are absolute, in their order;
// other URLs (a web link dropped on the window) have no path here and are left out.
std::vector<std::filesystem::path> localFilePaths(const QList<QUrl>& urls);

// The file URLs of files named on the command line, relative names resolved against
// `workingDirectory`.
QList<QUrl> fileURLsOfArguments(const QStringList& arguments, const QString& workingDirectory);

// The file URLs of paths handed over by another copy (already absolute).
QList<QUrl> fileURLsOfPaths(const std::vector<std::filesystem::path>& paths);

}  // namespace quessel
