#include "Brisane/io/JpegRestartIntervals.h"

#include <cstring>

#include <unistd.h>

namespace brisane {

namespace {

constexpr std::uint8_t markerPrefix = 0xFF;
constexpr std::uint8_t stuffedZero = 0x00;  // FF 00 is a data byte FF
constexpr std::uint8_t firstRestart = 0xD0;
constexpr std::uint8_t endOfImage = 0xD9;

}  // namespace

std::optional<std::vector<JpegRestartInterval>> findJpegRestartIntervals(int file, std::uint64_t entropyStart,
                                                                         std::size_t intervalCount)
{
    if (intervalCount == 0)
        return std::nullopt;
    std::vector<JpegRestartInterval> intervals;
    intervals.reserve(intervalCount);
    intervals.push_back({entropyStart, 0});
    // Read in pieces small enough to come from the heap's free memory rather than fresh pages.
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::uint64_t offset = entropyStart;
    for (;;) {
        ssize_t read = ::pread(file, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (read < 2)
            return std::nullopt;  // the data ends without its end marker
        const std::uint8_t* start = chunk.data();
        const std::uint8_t* end = start + read;
        const std::uint8_t* at = start;
        while ((at = static_cast<const std::uint8_t*>(std::memchr(at, markerPrefix, static_cast<std::size_t>(end - at))))) {
            if (at + 1 == end)
                break;  // a marker split between two reads: read again from its first byte
            std::uint8_t code = at[1];
            if (code == stuffedZero || code == markerPrefix) {
                ++at;  // a data byte FF, or fill bytes before a marker (they stay in the interval)
                continue;
            }
            std::uint64_t markerAt = offset + static_cast<std::uint64_t>(at - start);
            intervals.back().end = markerAt;
            bool lastInterval = intervals.size() == intervalCount;
            if (code == endOfImage && lastInterval)
                return intervals;
            if (lastInterval || code != firstRestart + (intervals.size() - 1) % 8)
                return std::nullopt;
            intervals.push_back({markerAt + 2, 0});
            at += 2;
            if (at >= end)
                break;
        }
        offset += at ? static_cast<std::uint64_t>(at - start) : static_cast<std::uint64_t>(read);
    }
}

}  // namespace brisane
