#pragma once

#include <QSize>
#include <QString>

#include <functional>

namespace quessel {

// The pixel size an image file's header states, read without decoding its pixels; an invalid
// or empty size when the file is missing, unreadable or states none. The program and the tests
// give one built on QImageReader::size(), so this library needs no QtGui.
using HelpImageSizeReader = std::function<QSize(const QString& filePath)>;

// Where the Help topics and their images are read from: the program passes the root of its
// compiled-in Help resources (":/help"), the tests a folder they made.
struct HelpContentSource {
    QString root;
    HelpImageSizeReader readImageSize;
};

}  // namespace quessel
