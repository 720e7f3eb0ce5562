#pragma once

#include <string>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"

namespace quessel {

// One frame of the export items sheet's checklist, as the presenter makes it from the queue.
struct ExportItemRow {
    brisane::Uuid id;
    std::string label;         // the source file's name without extension ("{name}"), else the display name
    std::string displayLabel;  // the source file's name with extension, else the display name: the row's text
    brisane::Image thumbnail;  // null: the row shows a plain box
    bool alreadyExported = false;
};

}  // namespace quessel
