// The keys of the export and film-base sheets and of the name dialogs as the Help's Keyboard
// Shortcuts topic gives them: each has a row of its "In Dialogs" table, by its title, whose Return
// names the title of its default button and whose Escape names the button Escape stands for.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ExportSheetTestBench.h"
#include "app/help/core/HelpFrontMatter.h"
#include "app/masking/MaskRenameDialog.h"
#include "app/masking/PersonNameDialog.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/queue/FilmBaseApplyReportSheet.h"
#include "app/queue/FilmBaseApplySheet.h"
#include "shell/ShellTestBench.h"
#include "support/HelpTableRows.h"

namespace quessel {
namespace {

struct SheetKeysRow {
    QStringList dialogs;  // the titles of the dialogs the row is for
    QString returnKey;
    QString escapeKey;
};

// The rows of the table under "In Dialogs" in the shipped Keyboard Shortcuts topic.
std::vector<SheetKeysRow> sheetKeysHelpRows()
{
    QFile file(QStringLiteral(":/help/Topics/shortcuts.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the Keyboard Shortcuts topic is compiled in";
    const HelpFrontMatter topic = splitHelpFrontMatter(QString::fromUtf8(file.readAll()));
    std::vector<SheetKeysRow> rows;
    for (const QStringList& cells : test::helpTableRowsUnder(topic.body, QStringLiteral("In Dialogs"))) {
        const auto cell = [&](qsizetype at) { return at < cells.size() ? cells[at] : QString(); };
        rows.push_back({cell(0).split(QStringLiteral(", ")), cell(1), cell(2)});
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
    const std::vector<SheetKeysRow> rows = sheetKeysHelpRows();
    const auto row = std::ranges::find_if(rows, [&](const SheetKeysRow& each) { return each.dialogs.contains(title); });
    ASSERT_NE(row, rows.end()) << "no row for the sheet";
    EXPECT_TRUE(row->returnKey.contains(sheetKeysCountless(returnButton->text())))
        << "Return presses " << returnButton->text().toStdString() << ", not " << row->returnKey.toStdString();
    EXPECT_TRUE(row->escapeKey.contains(escapeButton.text()))
        << "Escape stands for " << escapeButton.text().toStdString() << ", not " << row->escapeKey.toStdString();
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

TEST(SheetKeysInHelp, TheNameDialogsReturnAndEscape)
{
    QWidget window;
    MaskRenameDialog mask(QStringLiteral("Sky"), &window);
    mask.show();
    expectSheetKeysInHelp(mask, mask.cancelButton());

    PersonNameDialog person(QStringLiteral("Ada"), true, &window);
    person.show();
    expectSheetKeysInHelp(person, person.cancelButton());
}

}  // namespace
}  // namespace quessel
