#include "Brisane/io/LosslessJpegDifferences.h"

#include <algorithm>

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

LosslessJpegDifferences::LosslessJpegDifferences(const std::uint16_t* table, bool sixteenBitClassTakesNoBits)
    : table_(table), sixteenBitClassTakesNoBits_(sixteenBitClassTakesNoBits),
      lookup_(std::size_t(1) << lookupBits, Decoded{0, 0})
{
    const int longest = table[0];
    for (std::size_t index = 1; index <= (std::size_t(1) << longest); ++index)
        if ((table[index] >> 8) != 0)
            shortestCode_ = std::min(shortestCode_, table[index] >> 8);
    for (unsigned bits = 0; bits < lookup_.size(); ++bits) {
        // The table's entry for these bits, followed by zeros where its codes are longer: a code
        // no longer than the lookup fills every entry its bits begin.
        const unsigned index = longest <= lookupBits ? bits >> (lookupBits - longest) : bits << (longest - lookupBits);
        const int entry = table[1 + index];
        const int length = entry >> 8, size = entry & 0xFF;
        if (length == 0 || length > lookupBits)
            continue;
        Decoded& decoded = lookup_[bits];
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
}

// LibRaw's ljpeg_diff: the code from the table, then its class's bits.
int LosslessJpegDifferences::fromTable(std::uint64_t window, int& length) const
{
    const int longest = table_[0];
    const int entry = table_[1 + (window >> (64 - longest))];
    const int codeLength = entry >> 8, size = entry & 0xFF;
    length = 0;
    if (codeLength == 0 || size > 16)
        return 0;
    length = codeLength;
    if (size == 0)
        return 0;
    if (size == 16 && sixteenBitClassTakesNoBits_)
        return -32768;
    const int value = static_cast<int>((window << codeLength) >> (64 - size));
    length += size;
    return extendedDifference(value, size);
}

}  // namespace brisane
