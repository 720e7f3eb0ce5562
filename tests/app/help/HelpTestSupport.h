#pragma once

#include "app/help/core/HelpAttributedText.h"
#include "app/help/core/HelpBlock.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace quessel::test {

// Runs in a compact notation: plain runs as their text, others as "{em,strong,code,strike,
// link=…}text", runs separated by "|".
std::string describeRuns(const HelpAttributedText& text);

// One line per block: "h2#anchor text", "p text", "img alt=… ref=… caption=…", "code …",
// "quote text", "ul [a] [b]", "ol [a] [b]", "table [h][h] / [c][c]", "rule"; inline text as
// its plain string.
std::vector<std::string> describeBlocks(const std::vector<HelpBlock>& blocks);

// Writes a file below a folder, making the folders on the way.
void writeFile(const QString& folder, const QString& relativePath, const QByteArray& contents);

// The size an image file's header states, as the program reads it (QImageReader, no decoding).
QSize imageHeaderSize(const QString& filePath);

// A small image of the given size written as PNG or JPEG by its extension.
void writeImage(const QString& folder, const QString& relativePath, QSize size);

// Waits until the Help content queue has run every item given to it, the hand-over of each
// result to the scheduler included, so that nothing of a load outlives the test's scheduler.
void drainHelpContentQueue();

}  // namespace quessel::test
