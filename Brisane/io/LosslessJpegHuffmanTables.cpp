#include "Brisane/io/LosslessJpegHuffmanTables.h"

#include <memory>

namespace brisane {

namespace {

// The table identifiers LibRaw keeps (class 0 or 1, destination 0 to 3); its reading of a segment
// stops at the first other byte where a table would begin.
bool namesAKeptTable(std::uint8_t identifier)
{
    return (identifier & ~0x13) == 0;
}

// Code counts by length (1 to 16) that a prefix code can have: one code at least, and at each
// length no more codes than the codes left free by the shorter ones, each doubled, leave.
bool countsDescribeAPrefixCode(std::span<const std::uint8_t, 16> counts)
{
    unsigned free = 1, codes = 0;
    for (const std::uint8_t count : counts) {
        free *= 2;
        if (count > free)
            return false;
        free -= count;
        codes += count;
    }
    return codes > 0;
}

}  // namespace

bool definesPrefixCodes(std::span<const std::uint8_t> segment)
{
    std::size_t at = 0;
    while (at < segment.size() && namesAKeptTable(segment[at])) {
        ++at;
        if (segment.size() - at < 16)
            return false;
        const std::span<const std::uint8_t, 16> counts = segment.subspan(at).first<16>();
        if (!countsDescribeAPrefixCode(counts))
            return false;
        at += 16;
        std::size_t symbols = 0;
        for (const std::uint8_t count : counts)
            symbols += count;
        if (segment.size() - at < symbols)
            return false;
        at += symbols;
    }
    return true;
}

bool headerDefinesPrefixCodes(const JpegEntropyBits::Read& read, bool frameHeaderOfNineBytesHasOneMore)
{
    // LibRaw's limits: segments of up to 64 KB, at most 1025 of them before the scan. Only what
    // is read is looked at: the buffer is left as it comes.
    const auto data = std::make_unique_for_overwrite<std::uint8_t[]>(0x10000);
    auto readExactly = [&](std::size_t count) { return read(data.get(), count) == count; };
    if (!readExactly(2) || data[1] != 0xD8)
        return true;
    for (int segments = 0; segments <= 1024; ++segments) {
        if (!readExactly(4))
            return true;
        const unsigned marker = static_cast<unsigned>(data[0] << 8 | data[1]);
        const auto length = static_cast<std::uint16_t>((data[2] << 8 | data[3]) - 2);
        if (marker <= 0xFF00 || !readExactly(length))
            return true;
        switch (marker) {
        case 0xFFC4:
            if (!definesPrefixCodes(std::span<const std::uint8_t>(data.get(), length)))
                return false;
            break;
        case 0xFFDA: return true;
        case 0xFFC0:
        case 0xFFC1:
        case 0xFFC3:
            if (length == 9 && frameHeaderOfNineBytesHasOneMore && !readExactly(1))
                return true;
            break;
        default: break;
        }
    }
    return true;
}

}  // namespace brisane
