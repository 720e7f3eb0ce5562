#pragma once

// The rows of a table in a Help topic, as a test reads them to hold the Help against the program.

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

#include "app/help/core/HelpBlockParser.h"

namespace quessel::test {

// The body rows of the first table under the heading `heading` of the topic body `body`, each
// cell as plain text; none when no table stands under that heading.
inline std::vector<QStringList> helpTableRowsUnder(const QString& body, const QString& heading)
{
    bool underHeading = false;
    for (const HelpBlock& block : parseHelpBlocks(body, 1)) {
        if (const auto* title = std::get_if<HelpHeading>(&block))
            underHeading = helpPlainString(title->text) == heading;
        const auto* table = std::get_if<HelpTable>(&block);
        if (!underHeading || !table)
            continue;
        std::vector<QStringList> rows;
        for (const auto& row : table->rows) {
            QStringList cells;
            for (const HelpAttributedText& cell : row)
                cells.append(helpPlainString(cell));
            rows.push_back(cells);
        }
        return rows;
    }
    return {};
}

}  // namespace quessel::test
