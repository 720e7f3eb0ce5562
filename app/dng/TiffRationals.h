#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quessel {

struct TiffRational {
    std::int64_t numerator = 0;  // within the 32-bit range of the field's signedness
    std::uint32_t denominator = 1;
};

// Rational tag values put in place exactly as chosen, after libtiff has written the file.
// libtiff 4.5 keeps most rationals as single floats and stores the nearest binary fraction
// (3.2405 becomes 6795821/2097152, 1/125 something like 5368709/671088640): the tags are
// written through libtiff with approximate values first, and these exact fractions then
// replace them in the file, entry by entry (a rational takes 8 bytes whatever its value).
class ExactTiffRationals {
public:
    static constexpr std::uint64_t firstDirectory = 0;

    // The values of `tag` in the directory at `directoryOffset` (or the file's first one).
    void add(std::uint64_t directoryOffset, std::uint16_t tag, std::vector<TiffRational> values);

    // Rewrites the values in the classic little-endian TIFF at `file`. Throws
    // std::runtime_error when a tag is missing or has another type or count than expected.
    void putInPlace(const std::filesystem::path& file) const;

private:
    struct Entry {
        std::uint64_t directoryOffset;
        std::uint16_t tag;
        std::vector<TiffRational> values;
    };
    std::vector<Entry> entries_;
};

}  // namespace quessel
