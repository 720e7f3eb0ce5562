// The shipped Help's sentences held against the program's own texts and keys: the menu keys of
// Keyboard Shortcuts are the menus' shortcuts, the People regions the masking topic lists are the
// ones the chooser offers, the model files the troubleshooting table names are the files the
// program looks for, the messages the topics quote are the program's own, and the queue's states,
// dots and row texts that the overview names are the ones a row shows.
#include "helpwindow/HelpWindowTestBench.h"
#include "support/HelpTableRows.h"

#include "Brisane/model/PersonRegion.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "app/help/HelpMenu.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpTopicFiles.h"
#include "app/inspector/ConversionTexts.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/SemanticChoiceTexts.h"
#include "app/queue/QueueRowSpec.h"
#include "app/scene/SAMModelSet.h"
#include "app/scene/SceneModelContext.h"
#include "app/shell/MainMenus.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/export/ExportModelRefusal.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quessel {
namespace {

using brisane::SegmentationService::InstanceSegmentationKind;
using brisane::SegmentationService::OnnxInstanceSegmentationBackend;

// The text of the shipped topic `id`, front matter left out; empty when none ships.
QString helpTextsTopicBody(const QString& id)
{
    static const std::vector<HelpTopic> topics = loadHelpTopics(HelpWindowController::applicationContent());
    for (const HelpTopic& topic : topics) {
        if (topic.id == id)
            return topic.body;
    }
    ADD_FAILURE() << id.toStdString() << " is not shipped";
    return {};
}

// The rows of the first table under the heading `heading` of topic `id`, each cell as plain text.
std::vector<QStringList> helpTextsTableRows(const QString& id, const QString& heading)
{
    std::vector<QStringList> rows = test::helpTableRowsUnder(helpTextsTopicBody(id), heading);
    if (rows.empty())
        ADD_FAILURE() << id.toStdString() << " has no table under \"" << heading.toStdString() << '"';
    return rows;
}

QString helpTextsQuoted(const std::string& text)
{
    return u'"' + QString::fromStdString(text) + u'"';
}

struct HelpTextsMenuShortcut {
    QString keys;     // "Ctrl+Shift+Z"
    QString command;  // "Edit › Redo"
};

// Every item of the main window's menus that has a shortcut, as the program builds them.
std::vector<HelpTextsMenuShortcut> helpTextsMenuShortcuts()
{
    test::HelpWindowTestBench bench(false);
    QMainWindow window;
    addHelpMenuItems(*window.menuBar());
    MainMenus menus(window, bench.settings, {});
    std::vector<HelpTextsMenuShortcut> shortcuts;
    for (const QAction* menuAction : window.menuBar()->actions()) {
        const QMenu* menu = menuAction->menu();
        if (!menu)
            continue;
        const QString title = menu->title().remove(u'&');
        for (const QAction* item : menu->actions()) {
            if (!item->shortcut().isEmpty())
                shortcuts.push_back({item->shortcut().toString(QKeySequence::PortableText),
                                     title + QStringLiteral(" \u203A ") + item->text()});
        }
    }
    return shortcuts;
}

// Each menu key is a row of Menu Commands that names its menu and item, and each key that table
// lists is a menu's.
TEST(ShippedHelpTexts, TheMenuCommandsTableListsEveryMenuShortcutAndNoOther)
{
    const std::vector<HelpTextsMenuShortcut> shortcuts = helpTextsMenuShortcuts();
    ASSERT_GE(shortcuts.size(), 10u) << "the menus were built";
    const std::vector<QStringList> rows = helpTextsTableRows(QStringLiteral("shortcuts"), QStringLiteral("Menu Commands"));
    const auto keysOf = [](const QStringList& row) { return row.value(0).split(QStringLiteral(" and ")); };
    for (const HelpTextsMenuShortcut& shortcut : shortcuts) {
        const bool listed = std::ranges::any_of(rows, [&](const QStringList& row) {
            return keysOf(row).contains(shortcut.keys) && row.value(1).startsWith(shortcut.command);
        });
        EXPECT_TRUE(listed) << shortcut.keys.toStdString() << " for " << shortcut.command.toStdString();
    }
    for (const QStringList& row : rows) {
        for (const QString& keys : keysOf(row)) {
            EXPECT_TRUE(std::ranges::any_of(shortcuts, [&](const auto& shortcut) { return shortcut.keys == keys; }))
                << keys.toStdString() << " is no menu's shortcut";
        }
    }
}

// The People mask offers Entire Person and the regions the region model delivers: the masking
// topic lists those, and no topic names a region the chooser does not offer.
TEST(ShippedHelpTexts, ThePeopleRegionsListedAreTheOnesTheChooserOffers)
{
    const std::vector<brisane::PersonRegion> offered = offeredPersonRegions();
    QString peopleRow;
    for (const QStringList& row : helpTextsTableRows(QStringLiteral("subject-mask-controls"), QStringLiteral("Kinds of Mask"))) {
        if (row.value(0) == QStringLiteral("People"))
            peopleRow = row.value(1);
    }
    ASSERT_FALSE(peopleRow.isEmpty()) << "the People row of Kinds of Mask";
    for (const brisane::PersonRegion region : brisane::allPersonRegions) {
        const std::string_view shown = brisane::displayName(region);
        const QString name = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
        if (std::ranges::find(offered, region) != offered.end()) {
            EXPECT_TRUE(peopleRow.contains(name)) << name.toStdString() << " is offered";
            continue;
        }
        const QRegularExpression named(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("\\b"));
        for (const char* id : {"subject-mask-controls", "portrait-subject-and-healing", "portrait-troubleshooting"}) {
            EXPECT_FALSE(helpTextsTopicBody(QString::fromLatin1(id)).contains(named))
                << id << " names " << name.toStdString() << ", which the chooser does not offer";
        }
    }
}

// The troubleshooting table names every model file the program looks for, by its file name.
TEST(ShippedHelpTexts, TheTroubleshootingTableNamesEveryModelFileByItsName)
{
    const std::string resources[] = {
        OnnxInstanceSegmentationBackend::foregroundResourceName,
        OnnxInstanceSegmentationBackend::personResourceName,
        brisane::PersonRegionSegmentationService::modelResourceName,
        std::string(RVSceneAnalysis::detrResourceName),
        std::string(RVSAMDelineation::imageEncoderName),
        std::string(RVSAMDelineation::promptEncoderName),
        std::string(RVSAMDelineation::maskDecoderName),
        brisane::MLTileRuntime::lamaResourceName,
        brisane::MLTileRuntime::scunetResourceName,
        brisane::MLTileRuntime::nafnetResourceName,
    };
    QString files;
    for (const QStringList& row : helpTextsTableRows(QStringLiteral("portrait-troubleshooting"),
                                                     QStringLiteral("A Feature Says It Is Unavailable")))
        files += row.value(1) + u'\n';
    for (const std::string& resource : resources)
        EXPECT_TRUE(files.contains(QString::fromStdString(resource) + QStringLiteral(".onnx"))) << resource;
}

// A message a topic quotes is the text the program shows, character for character.
TEST(ShippedHelpTexts, QuotedMessagesAreTheProgramsOwnTexts)
{
    brisane::QSFilmTypeDetection guessed;
    guessed.classification = brisane::QSFilmTypeClassification::uncertain;
    const std::string guessedLine = automaticFilmTypeLine(guessed).text;
    const std::string instanceFailure = "Instance analysis failed: ";
    const struct {
        const char* topic;
        std::string message;
    } quotes[] = {
        {"subject-mask-controls", subjectDetectorFailedNotice},
        {"portrait-troubleshooting", subjectDetectorFailedNotice},
        {"subject-mask-controls",
         instanceFailure + OnnxInstanceSegmentationBackend::unavailableMessage(InstanceSegmentationKind::foreground, false)},
        {"portrait-troubleshooting",
         instanceFailure + OnnxInstanceSegmentationBackend::unavailableMessage(InstanceSegmentationKind::foreground, false)},
        {"subject-mask-controls",
         instanceFailure + OnnxInstanceSegmentationBackend::unavailableMessage(InstanceSegmentationKind::person, false)},
        {"portrait-troubleshooting",
         instanceFailure + OnnxInstanceSegmentationBackend::unavailableMessage(InstanceSegmentationKind::person, false)},
        {"subject-mask-controls", "Sky selection is unavailable because scene analysis could not be completed. "
                                      + std::string(RVSceneAnalysis::detrMissingMessage)},
        {"portrait-troubleshooting", "Sky selection is unavailable because scene analysis could not be completed. "
                                         + std::string(RVSceneAnalysis::detrMissingMessage)},
        {"reduce-noise-preserve-detail", ExportModelRefusal::denoiseModelUnavailable(false).what()},
        {"film-types-and-profiles", guessedLine.substr(0, guessedLine.find(" \u00b7 "))},
    };
    for (const auto& quote : quotes) {
        EXPECT_TRUE(helpTextsTopicBody(QString::fromLatin1(quote.topic)).contains(helpTextsQuoted(quote.message)))
            << quote.topic << " does not quote \"" << quote.message << '"';
    }
}

// The Queue table of the overview lists each state a row can show, once, with the colour word of
// the dot the row paints; the row texts its paragraph quotes are the ones a row shows.
TEST(ShippedHelpTexts, TheQueueTableNamesEachStateWithTheDotItsRowPaints)
{
    using brisane::ConversionExportState;
    using brisane::ConversionPreviewState;
    const struct {
        const char* word;
        SRGBColor colour;
    } dotWords[] = {
        {"Grey", Palette::textTertiary},
        {"Teal", Palette::accent},
        {"Green", Palette::positive},
        {"Amber", Palette::caution},
    };
    const auto rowOf = [](const ConversionPreviewState& preview, const ConversionExportState& exportState) {
        brisane::NegativeConversionJob job("/scans/frame-07.tif");
        job.previewState = preview;
        job.exportState = exportState;
        return queueRowSpec({.job = &job, .hasThumbnail = true});
    };
    const ConversionPreviewState states[] = {ConversionPreviewState::untouched(), ConversionPreviewState::converting(),
                                             ConversionPreviewState::converted(), ConversionPreviewState::adjusted(),
                                             ConversionPreviewState::failed("decoder said no")};
    const std::vector<QStringList> rows = helpTextsTableRows(QStringLiteral("every-control"), QStringLiteral("The Queue"));
    EXPECT_EQ(rows.size(), std::size(states)) << "one row for each state";
    for (const ConversionPreviewState& state : states) {
        const QueueRowSpec spec = rowOf(state, ConversionExportState::notExported());
        const auto row = std::ranges::find_if(rows, [&](const QStringList& cells) {
            return cells.value(0) == QString::fromStdString(spec.statusText);
        });
        ASSERT_NE(row, rows.end()) << spec.statusText << " is not in the Queue table";
        const auto word = std::ranges::find_if(dotWords, [&](const auto& dot) { return row->value(1) == dot.word; });
        ASSERT_NE(word, std::end(dotWords)) << spec.statusText << ": no colour word " << row->value(1).toStdString();
        EXPECT_EQ(word->colour, spec.dotColor) << spec.statusText << " is said to have a " << word->word << " dot";
    }

    const std::string quoted[] = {
        rowOf(ConversionPreviewState::converted(), ConversionExportState::exported("/out/a.jpg", std::nullopt)).statusText,
        rowOf(ConversionPreviewState::converted(), ConversionExportState::exporting(brisane::ExportStage::writing, 0.335))
            .statusText,
        rowOf(ConversionPreviewState::converted(), ConversionExportState::failed("disk full")).statusText,
        queueRowPlaceholder(QueueThumbnailUnavailableReason::unreadable).label,
        queueRowPlaceholder(QueueThumbnailUnavailableReason::decodeFailed).label,
    };
    const QString body = helpTextsTopicBody(QStringLiteral("every-control"));
    for (const std::string& text : quoted)
        EXPECT_TRUE(body.contains(helpTextsQuoted(text))) << "every-control does not quote \"" << text << '"';
}

}  // namespace
}  // namespace quessel
