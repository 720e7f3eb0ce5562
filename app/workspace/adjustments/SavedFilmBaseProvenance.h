#pragma once

// The one line that says where a saved film base came from, shown as the tooltip of the base in
// the Film base pop-up, the queue row's Apply Film Base submenu and the library panel:
//
//   Portra 400, a Color Negative base picked on frame 12.tif, saved 14 Dec 2026 10:32
//
// followed by " · the donor frame converted as Black & White" when the frame it was picked on
// converted as another film type than the base offers itself to. The date is the local date in
// the pattern "d MMM yyyy" with the locale's abbreviated month name, then the locale's short
// time: Qt has no abbreviated date style of its own.

#include <string>

class QLocale;

namespace quessel {

struct SavedFilmBase;

std::string provenanceDescription(const SavedFilmBase& base);  // in the user's locale
std::string provenanceDescription(const SavedFilmBase& base, const QLocale& locale);

}  // namespace quessel
