// File names in Help text: which words are file names, and where a file name may break.
#include "app/help/core/HelpFileNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace quessel {
namespace {

TEST(HelpFileNames, AWordIsAFileNameWhenSetAsCodeOrWhenItEndsInAFileExtension)
{
    const struct {
        const char* word;
        bool setAsCode;
        bool fileName;
    } cases[] = {
        {"ForegroundInstanceSegmentation.onnx", false, true},
        {"ForegroundInstanceSegmentation.onnx,", true, true},  // with the comma that follows it
        {"LaMa.onnx", false, true},
        {"notes.txt;", false, true},
        {"photo.jpeg)", false, true},
        {"models", true, true},                  // a folder, set as code
        {"scripts/models", true, true},
        {"~/.local/share/Quessel", true, true},
        {"masks", false, false},                 // an ordinary word
        {"Background", false, false},
        {"image.", false, false},                // the end of a sentence
        {"e.g.", false, false},
        {"i.e.,", false, false},
        {"2.1", false, false},                   // a version, not an extension
        {"v2.1", false, false},
        {"archive.tar.gz", false, true},
        {"name.toolongext", false, false},
        {".onnx", false, false},                 // an extension without a name
        {"Select Object\u2026", false, false},
        {"", true, false},
        {",", true, false},                      // punctuation alone, even inside code
    };
    for (const auto& each : cases)
        EXPECT_EQ(isHelpFileName(QString::fromUtf8(each.word), each.setAsCode), each.fileName) << each.word;
}

// Each expectation writes the name with a bar at every place it may break.
TEST(HelpFileNames, AFileNameBreaksAfterADotOrSlashAndBeforeAPartOfTheName)
{
    const struct {
        const char* word;
        const char* broken;
    } cases[] = {
        {"ForegroundInstanceSegmentation.onnx", "Foreground|Instance|Segmentation.|onnx"},
        {"ForegroundInstanceSegmentation.onnx, ", "Foreground|Instance|Segmentation.|onnx, "},
        {"DETRResnet50SemanticSegmentationF16.onnx", "DETR|Resnet50|Semantic|Segmentation|F16.|onnx"},
        {"SAM2_1SmallImageEncoderFLOAT16.onnx", "SAM2|_1|Small|Image|Encoder|FLOAT16.|onnx"},
        {"LaMa.onnx", "La|Ma.|onnx"},
        {"SCUNet.onnx", "SCU|Net.|onnx"},
        {"scripts/models", "scripts/|models"},
        {"~/.local/share/quessel/models", "~/|.local/|share/|quessel/|models"},
        {"film-base.txt", "film|-base.|txt"},
        {"models", "models"},
        {"A", "A"},
        {"", ""},
    };
    for (const auto& each : cases) {
        const QString word = QString::fromUtf8(each.word);
        QString broken = word;
        const std::vector<qsizetype> breaks = helpFileNameBreaks(word);
        for (auto at = breaks.rbegin(); at != breaks.rend(); ++at)
            broken.insert(*at, u'|');
        EXPECT_EQ(broken, QString::fromUtf8(each.broken)) << each.word;
    }
}

}  // namespace
}  // namespace quessel
