// The keys of the export and film-base sheets as the Help's Keyboard Shortcuts topic gives them:
// for each sheet, a row of its "In Dialogs" table says what Return does there, naming the title
// of the sheet's default button, and a row says what Escape does, naming the button it stands for.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ExportSheetTestBench.h"
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpFrontMatter.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/queue/FilmBaseApplyReportSheet.h"
#include "app/queue/FilmBaseApplySheet.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

struct SheetKeysRow {
    QString keys;   // "Return", "Return or Escape"
    QString place;  // the sheet's title, after ", in "
    QString action;
};

// The rows of the table under "In Dialogs" in the shipped Keyboard Shortcuts topic.
std::vector<SheetKeysRow> sheetKeysHelpRows()
{
    QFile file(QStringLiteral(":/help/Topics/shortcuts.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the Keyboard Shortcuts topic is compiled in";
    const HelpFrontMatter topic = splitHelpFrontMatter(QString::fromUtf8(file.readAll()));
    bool inDialogs = false;
    std::vector<SheetKeysRow> rows;
    for (const HelpBlock& block : parseHelpBlocks(topic.body, 1)) {
        if (const auto* heading = std::get_if<HelpHeading>(&block))
            inDialogs = helpPlainString(heading->text) == QStringLiteral("In Dialogs");
        const auto* table = std::get_if<HelpTable>(&block);
        if (!inDialogs || !table)
            continue;
        for (const auto& cells : table->rows) {
            const QString keys = cells.empty() ? QString() : helpPlainString(cells[0]);
            const qsizetype in = keys.indexOf(QStringLiteral(", in "));
            rows.push_back({keys.left(in), in < 0 ? QString() : keys.mid(in + 5),
                            cells.size() > 1 ? helpPlainString(cells[1]) : QString()});
        }
    }
    return rows;
}

// A button's title as the Help writes a title that counts: every number becomes N.
QString sheetKeysCountless(const QString& title)
{
    return QString(title).replace(QRegularExpression(QStringLiteral(R"(\b\d+\b)")), QStringLiteral("N"));
}

QPushButton* sheetKeysDefaultButton(const QWidget& sheet)
{
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

void expectSheetKeysInHelp(const QWidget& sheet, const QPushButton& escapeButton)
{
    const QString title = sheet.windowTitle();
    SCOPED_TRACE(title.toStdString());
    const QPushButton* returnButton = sheetKeysDefaultButton(sheet);
    ASSERT_NE(returnButton, nullptr);
    bool returnListed = false;
    bool escapeListed = false;
    for (const SheetKeysRow& row : sheetKeysHelpRows()) {
        if (row.place != title)
            continue;
        if (row.keys.contains(QStringLiteral("Return")))
            returnListed = returnListed || row.action.contains(sheetKeysCountless(returnButton->text()));
        if (row.keys.contains(QStringLiteral("Escape")))
            escapeListed = escapeListed || row.action.contains(escapeButton.text());
    }
    EXPECT_TRUE(returnListed) << "no row says Return presses " << returnButton->text().toStdString();
    EXPECT_TRUE(escapeListed) << "no row says Escape stands for " << escapeButton.text().toStdString();
}

TEST(SheetKeysInHelp, TheExportSheetsReturnAndEscape)
{
    for (const std::size_t checked : {1u, 2u}) {
        test::ExportSheetTestBench bench(3);
        for (std::size_t index = 0; index < checked; ++index)
            bench.inputs.initiallyChecked.insert(bench.ids[index]);
        ExportItemsSheet sheet(bench.inputs, bench.services, {});
        sheet.show();
        bench.scheduler.runUntilIdle();
        expectSheetKeysInHelp(sheet, sheet.cancelButton());
    }
}

TEST(SheetKeysInHelp, TheFilmBaseSheetsReturnAndEscape)
{
    test::ShellTestBench bench;
    QWidget window;
    FilmBaseApplySheet apply(bench.model(), bench.settings, {}, &window);
    apply.show();
    QApplication::processEvents();
    expectSheetKeysInHelp(apply, apply.cancelButton());

    FilmBaseApplyReportSheet report(bench.model(), bench.settings, {}, &window);
    report.show();
    QApplication::processEvents();
    expectSheetKeysInHelp(report, report.doneButton());
}

}  // namespace
}  // namespace quessel
