#include "Brisane/io/LosslessJpegRowDecoder.h"

#include <utility>

namespace brisane {

bool LosslessJpegRowDecoder::decodes(const LosslessJpegScan& scan)
{
    // A zero restart interval leaves LibRaw's predictions at zero and its bit reader as the last
    // reading left it: not this decoder's case.
    if (scan.predictor != 1 || scan.bits < 1 || scan.bits > 16 || scan.components < 1 || scan.components > 6
        || scan.width < 1 || scan.restartInterval <= 0)
        return false;
    for (int c = 0; c < scan.components; ++c) {
        const std::uint16_t* table = scan.tables[static_cast<std::size_t>(c)];
        if (table == nullptr || table[0] < 1 || table[0] > 16)
            return false;
    }
    return true;
}

LosslessJpegRowDecoder::LosslessJpegRowDecoder(const LosslessJpegScan& scan, JpegEntropyBits::Read read,
                                               std::size_t readChunkBytes)
    : scan_(scan), bits_(std::move(read), readChunkBytes)
{
    differences_.reserve(componentDifferences_.size());
    for (std::size_t c = 0; c < static_cast<std::size_t>(scan.components); ++c) {
        std::size_t index = 0;
        while (index < differences_.size() && differences_[index].table() != scan.tables[c])
            ++index;
        if (index == differences_.size())
            differences_.emplace_back(scan.tables[c], scan.sixteenBitClassTakesNoBits);
        componentDifferences_[c] = &differences_[index];
    }
}

inline int LosslessJpegRowDecoder::nextDifference(JpegEntropyBits::Cursor& cursor,
                                                  const LosslessJpegDifferences& differences)
{
    if (cursor.needsFill())
        bits_.fill(cursor);
    int length = 0;
    const int difference = differences.next(cursor.window, length);
    if (length == 0)
        unreadable_ = true;
    cursor.skip(length);
    return difference;
}

bool LosslessJpegRowDecoder::startsRestartSegment(const LosslessJpegScan& scan, int row)
{
    const auto pixels = static_cast<std::int32_t>(static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(scan.width));
    return pixels % scan.restartInterval == 0;
}

bool LosslessJpegRowDecoder::decodeRow(std::uint16_t* samples)
{
    if (startsRestartSegment(scan_, row_)) {
        // LibRaw looks for the marker two bytes before where its reading stopped: at least two of
        // the segment's bytes must lie behind it.
        if (row_ > 0 && (bits_.takenBits() < 16 || !bits_.moveToNextRestart()))
            return false;
        firstOfRow_.fill(1u << (scan_.bits - 1));
    }
    const auto components = static_cast<std::size_t>(scan_.components);
    JpegEntropyBits::Cursor cursor = bits_.cursor();
    unsigned seen = 0;
    // The first pixel is predicted from the first of the row above (of the segment, for its first
    // row); the others from their left neighbour.
    for (std::size_t c = 0; c < components; ++c) {
        const int difference = nextDifference(cursor, *componentDifferences_[c]);
        const std::uint32_t predicted = firstOfRow_[c];
        firstOfRow_[c] = predicted + static_cast<std::uint32_t>(difference);
        samples[c] = static_cast<std::uint16_t>(firstOfRow_[c]);
        seen |= samples[c];
    }
    const std::size_t count = static_cast<std::size_t>(scan_.width) * components;
    for (std::size_t pixel = components; pixel < count; pixel += components)
        for (std::size_t c = 0; c < components; ++c) {
            const int difference = nextDifference(cursor, *componentDifferences_[c]);
            samples[pixel + c] = static_cast<std::uint16_t>(samples[pixel + c - components] + difference);
            seen |= samples[pixel + c];
        }
    bits_.keep(cursor);
    ++row_;
    return !unreadable_ && !bits_.overrun() && (seen >> scan_.bits) == 0;
}

}  // namespace brisane
