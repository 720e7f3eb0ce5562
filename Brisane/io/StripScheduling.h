#pragma once

namespace brisane {

// How an export's independent strips (TIFF strips, JPEG restart intervals) are encoded and
// checked: one after the other on the calling thread, or spread over the processors. Both
// give byte-identical files.
enum class StripScheduling { sequential, parallel };

}  // namespace brisane
