#include "support/ScreenshotFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace quessel::test {

ScreenshotFile::ScreenshotFile(const QString& name)
{
    const QDir folder(QStringLiteral(QUESSEL_SCREENSHOTS_FOLDER));
    folder.mkpath(QStringLiteral("."));
    published_ = folder.filePath(name);
    // Hidden beside the pictures, with the picture's suffix (its format when saved by name).
    const QFileInfo info(name);
    path_ = folder.filePath(QStringLiteral(".%1.%2.%3")
                                .arg(info.completeBaseName())
                                .arg(QCoreApplication::applicationPid())
                                .arg(info.suffix()));
    QFile::remove(path_);  // left by an ended process of the same id
}

ScreenshotFile::~ScreenshotFile()
{
    // rename(2) replaces the earlier picture at once, where QFile::rename refuses to.
    if (QFileInfo::exists(path_))
        std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(published_).constData());
}

}  // namespace quessel::test
