#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brisane {

// The entropy-coded bytes of one restart interval of a JPEG scan: [begin, end) in the file,
// without the restart marker before it and the marker after it.
struct JpegRestartInterval {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Finds the intervals of a scan whose entropy-coded data starts at `entropyStart` in the file
// (read with pread, so the file's own position is left alone). Only a scan laid out exactly as
// the standard says is found: `intervalCount` intervals, separated by RST0, RST1, … RST7, RST0, …
// in turn and followed by the end-of-image marker. Anything else (a missing, extra or
// out-of-turn marker, another marker, a file ending early) gives nothing.
std::optional<std::vector<JpegRestartInterval>> findJpegRestartIntervals(int file, std::uint64_t entropyStart,
                                                                         std::size_t intervalCount);

}  // namespace brisane
