/*
 * Converts between file URLs, command-line arguments and filesystem paths, keeping the input order
 * and any duplicates. No function checks that a file exists.
 */
#include "app/shell/OpenedFiles.h"

#include <QDir>
#include <QFile>

namespace quessel {

std::vector<std::filesystem::path> localFilePaths(const QList<QUrl>& urls)
{
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // QFile's encoding gives the bytes that Qt itself uses for file names; fileURLsOfPaths()
        // decodes with its counterpart.
        std::filesystem::path path(QFile::encodeName(url.toLocalFile()).toStdString());
        if (path.is_absolute())
            paths.push_back(std::move(path));
    }
    return paths;
}

QList<QUrl> fileURLsOfArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QList<QUrl> urls;
    const QDir base(workingDirectory);
    // An empty argument is skipped, since it would resolve to the working directory itself.
    for (const QString& argument : arguments)
        if (!argument.isEmpty())
            urls.push_back(QUrl::fromLocalFile(base.absoluteFilePath(argument)));
    return urls;
}

QList<QUrl> fileURLsOfPaths(const std::vector<std::filesystem::path>& paths)
{
    QList<QUrl> urls;
    for (const std::filesystem::path& path : paths)
        urls.push_back(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    return urls;
}

}  // namespace quessel
