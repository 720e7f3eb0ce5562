#pragma once

#include <cstdint>
#include <optional>

typedef struct tiff TIFF;

namespace brisane {

// The value of a one-valued integer tag (a SHORT or a LONG) of the directory the handle is on,
// read from the directory's entries in the file itself: for a tag libtiff reads past without
// keeping it, such as TIFF 5's SubfileType (255). Nothing when the directory has no such entry,
// or when its entry holds another type or more than one value.
std::optional<std::uint32_t> readIgnoredIntegerTag(TIFF* tiff, std::uint16_t tag);

}  // namespace brisane
