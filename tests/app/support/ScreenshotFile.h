#pragma once

// A picture a test saves for a reviewer in the build's screenshots folder (build/screenshots).
// Each run writes it to a file of its own there, named with the process's id, and when done
// moves that file onto the picture's name in one step: runs at the same time (two ctest runs,
// a test repeated in parallel) never write, read or remove each other's file, and the folder
// keeps the latest whole picture under each name.

#include <QString>

namespace quessel::test {

class ScreenshotFile {
public:
    // `name` is the picture's name in the folder ("main-window.png"); the folder is made.
    explicit ScreenshotFile(const QString& name);
    // The run's file, when one was written, takes the picture's name.
    ~ScreenshotFile();
    ScreenshotFile(const ScreenshotFile&) = delete;
    ScreenshotFile& operator=(const ScreenshotFile&) = delete;

    // This run's own file, to write the picture to and read it back from.
    const QString& path() const { return path_; }

private:
    QString path_;
    QString published_;
};

}  // namespace quessel::test
