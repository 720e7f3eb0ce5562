/*
 * Appends "Quessel" to a generic location reported by Qt, and gives nothing when Qt reports none.
 */
#include "app/workspace/persistence/ApplicationFolders.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace quessel {

namespace {

std::optional<std::filesystem::path> quesselFolderIn(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return std::nullopt;
    // encodeName yields the bytes Qt itself uses for file names, so this path and Qt's file
    // functions agree on the folder.
    return std::filesystem::path(QFile::encodeName(base).toStdString()) / "Quessel";
}

}  // namespace

std::optional<std::filesystem::path> dataFolder()
{
    return quesselFolderIn(QStandardPaths::GenericDataLocation);
}

std::optional<std::filesystem::path> configurationFolder()
{
    return quesselFolderIn(QStandardPaths::GenericConfigLocation);
}

}  // namespace quessel
