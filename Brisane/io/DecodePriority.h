#pragma once

namespace brisane {

// How urgently a heavy decode is wanted: full-resolution decodes (the frame shown or
// exported) start before every waiting thumbnail decode.
enum class DecodePriority { fullResolution, thumbnail };

}  // namespace brisane
