#pragma once

#include <optional>

namespace quessel {

// The fixed width of the inspector's section column: with always-visible scroll bars and a
// measured scroll width, the scroll width less the bar's, never below 0; otherwise none (the
// column takes the scroll view's width). Qt-free.
std::optional<double> inspectorContentColumnWidth(double scrollColumnWidth, bool usesLegacyScrollers,
                                                  double legacyScrollerWidth);

}  // namespace quessel
