#pragma once

#include <exception>

namespace brisane {

// The engine's "Scan analysis failed" error, thrown when a raster needed for measuring cannot
// be made or the analysis area is empty.
[[noreturn]] void throwAnalysisFailed();

}  // namespace brisane
