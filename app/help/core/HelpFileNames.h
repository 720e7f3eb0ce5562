#pragma once

#include <QStringView>

#include <vector>

namespace quessel {

// File names in Help text, the one kind of word a narrow column may break inside.

// Whether a word of Help text (the stretch between two places where a line may break, with the
// punctuation that clings to it) names a file or folder: a word set as code, or one that ends in
// a file extension — a dot and two to five letters or digits, the first a letter, after a name
// ("LaMa.onnx", "scripts/models", "notes.txt,"; not "e.g." nor "2.1").
bool isHelpFileName(QStringView word, bool setAsCode);

// The places inside a file name where a line may break when the whole name does not fit, in
// increasing order: after a dot or a slash, before an underscore or a hyphen, and before a
// capital that starts a part of the name ("Foreground|Instance", "DETR|Resnet50", "F16", but
// not inside "DETR"). Never at either end, nor in the punctuation that ends the word.
std::vector<qsizetype> helpFileNameBreaks(QStringView word);

}  // namespace quessel
