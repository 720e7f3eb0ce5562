#include "Brisane/io/LosslessJpegRowDecoder.h"

#include <utility>

namespace brisane {

namespace {

// A difference of class `size` from its `size` bits: values with the high bit clear are negative.
int extendedDifference(int value, int size)
{
    if ((value & (1 << (size - 1))) == 0)
        value -= (1 << size) - 1;
    return value;
}

}  // namespace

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

LosslessJpegRowDecoder::LosslessJpegRowDecoder(const LosslessJpegScan& scan, JpegEntropyBits::Read read)
    : scan_(scan), bits_(std::move(read))
{
    lookups_.reserve(componentLookup_.size());
    std::array<const std::uint16_t*, 6> tablesLookedUp{};
    for (std::size_t c = 0; c < static_cast<std::size_t>(scan.components); ++c) {
        std::size_t index = 0;
        while (index < lookups_.size() && tablesLookedUp[index] != scan.tables[c])
            ++index;
        if (index == lookups_.size()) {
            tablesLookedUp[index] = scan.tables[c];
            lookups_.push_back(lookupOf(scan.tables[c], scan.sixteenBitClassTakesNoBits));
        }
        componentLookup_[c] = &lookups_[index];
    }
}

LosslessJpegRowDecoder::Lookup LosslessJpegRowDecoder::lookupOf(const std::uint16_t* table,
                                                                bool sixteenBitClassTakesNoBits)
{
    Lookup lookup(std::size_t(1) << lookupBits, Decoded{0, 0});
    const int longest = table[0];
    for (unsigned bits = 0; bits < lookup.size(); ++bits) {
        // The table's entry for these bits, followed by zeros where its codes are longer: a code
        // no longer than the lookup fills every entry its bits begin.
        const unsigned index = longest <= lookupBits ? bits >> (lookupBits - longest) : bits << (longest - lookupBits);
        const int entry = table[1 + index];
        const int length = entry >> 8, size = entry & 0xFF;
        if (length == 0 || length > lookupBits)
            continue;
        Decoded& decoded = lookup[bits];
        if (size == 0)
            decoded = {0, static_cast<std::uint8_t>(length)};
        else if (size == 16 && sixteenBitClassTakesNoBits)
            decoded = {-32768, static_cast<std::uint8_t>(length)};
        else if (size < 16 && length + size <= lookupBits) {
            const int value = static_cast<int>(bits >> (lookupBits - length - size)) & ((1 << size) - 1);
            decoded = {static_cast<std::int16_t>(extendedDifference(value, size)),
                       static_cast<std::uint8_t>(length + size)};
        }
    }
    return lookup;
}

// LibRaw's ljpeg_diff: the code from the table, then its class's bits.
int LosslessJpegRowDecoder::differenceFromTable(JpegEntropyBits::Cursor& cursor, const std::uint16_t* table)
{
    const int longest = table[0];
    const int entry = table[1 + (cursor.window >> (64 - longest))];
    const int length = entry >> 8, size = entry & 0xFF;
    if (length == 0 || size > 16) {
        unreadable_ = true;
        return 0;
    }
    cursor.skip(length);
    if (size == 0)
        return 0;
    if (size == 16 && scan_.sixteenBitClassTakesNoBits)
        return -32768;
    const int value = static_cast<int>(cursor.window >> (64 - size));
    cursor.skip(size);
    return extendedDifference(value, size);
}

inline int LosslessJpegRowDecoder::nextDifference(JpegEntropyBits::Cursor& cursor, const Lookup& lookup,
                                                  const std::uint16_t* table)
{
    if (cursor.needsFill())
        bits_.fill(cursor);
    const Decoded decoded = lookup[cursor.window >> (64 - lookupBits)];
    if (decoded.length == 0)
        return differenceFromTable(cursor, table);
    cursor.skip(decoded.length);
    return decoded.difference;
}

// LibRaw's test, in its 32-bit arithmetic: the row's first pixel counted from the scan's start is
// a multiple of the interval.
bool LosslessJpegRowDecoder::startsRestartSegment() const
{
    const auto pixels = static_cast<std::int32_t>(static_cast<std::uint32_t>(row_) * static_cast<std::uint32_t>(scan_.width));
    return pixels % scan_.restartInterval == 0;
}

bool LosslessJpegRowDecoder::decodeRow(std::uint16_t* samples)
{
    if (startsRestartSegment()) {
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
        const int difference = nextDifference(cursor, *componentLookup_[c], scan_.tables[c]);
        const std::uint32_t predicted = firstOfRow_[c];
        firstOfRow_[c] = predicted + static_cast<std::uint32_t>(difference);
        samples[c] = static_cast<std::uint16_t>(firstOfRow_[c]);
        seen |= samples[c];
    }
    const std::size_t count = static_cast<std::size_t>(scan_.width) * components;
    for (std::size_t pixel = components; pixel < count; pixel += components)
        for (std::size_t c = 0; c < components; ++c) {
            const int difference = nextDifference(cursor, *componentLookup_[c], scan_.tables[c]);
            samples[pixel + c] = static_cast<std::uint16_t>(samples[pixel + c - components] + difference);
            seen |= samples[pixel + c];
        }
    bits_.keep(cursor);
    ++row_;
    return !unreadable_ && !bits_.overrun() && (seen >> scan_.bits) == 0;
}

}  // namespace brisane
