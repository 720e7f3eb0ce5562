#pragma once

// The sizes of the film-base apply report sheet at one text size, in points: each is its base
// size times the text-size factor. The spacings between the sheet's blocks (14), between the
// summary sentences (4) and between a row's two lines (1) do not scale.

#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

struct FilmBaseReportSheetMetrics {
    double padding = 0;             // 20·s, every edge
    double width = 0;               // 460·s
    double titleFontSize = 0;       // 13·s, also the sheet's font
    double summaryFontSize = 0;     // 10·s: the sentences, the skipped header and the reasons
    double frameNameFontSize = 0;   // 12·s
    double sectionSpacing = 0;      // 6·s, inside the skipped section
    double rowSpacing = 0;          // 4·s, between list rows
    double rowSidePadding = 0;      // 8·s
    double rowVerticalPadding = 0;  // 3·s
    double rowHeight = 0;           // 42·s, the list's height per visible row

    friend bool operator==(const FilmBaseReportSheetMetrics&, const FilmBaseReportSheetMetrics&) = default;
};

FilmBaseReportSheetMetrics filmBaseReportSheetMetrics(TextSizeStep step);

// The list shows one to five rows; more scroll.
int filmBaseReportVisibleRows(std::size_t skipCount);

}  // namespace quessel
