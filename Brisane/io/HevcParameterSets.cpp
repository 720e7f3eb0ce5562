/*
 * Reads the picture sizes, chroma format and bit depths from an HEVC sequence parameter set.
 * PayloadBits turns the bytes of the unit into bits and codes, and the reader takes the fields
 * strictly in order, since each one's position depends on those before it. Fields without use here
 * must therefore still be consumed. Running out of bits yields zeros, not an immediate stop, and
 * the last check before success turns that into a refusal.
 */
#include "Brisane/io/HevcParameterSets.h"

#include <algorithm>
#include <cstddef>

namespace brisane {

namespace {

// The bits of a NAL unit's payload with the emulation prevention bytes (0x03 after two zero
// bytes) left out; reading past the end fails the reader.
class PayloadBits {
public:
    explicit PayloadBits(std::span<const std::uint8_t> payload) : payload_(payload) {}

    bool failed() const { return failed_; }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int index = 0; index < count; ++index)
            value = value << 1 | bit();
        return value;
    }
    void skip(int count)
    {
        for (int index = 0; index < count; ++index)
            bit();
    }
    // ue(v): an Exp-Golomb code of at most 32 bits of value.
    std::uint32_t unsignedCode()
    {
        // Counts the zeros before the first 1 bit, then reads as many bits after it. For 00101
        // there are 2 zeros and the rest is 01, so the value is 4 - 1 + 1 = 4. More than 31 zeros
        // would not fit the result and fail the reader.
        int zeros = 0;
        while (!failed_ && bit() == 0)
            if (++zeros > 31) {
                failed_ = true;
                return 0;
            }
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
    }

private:
    std::uint32_t bit()
    {
        if (bitInByte_ == 8) {
            if (!nextByte())
                return 0;
        }
        // Bits come out from the highest to the lowest; a position of 8 means that the next byte
        // must be fetched.
        return current_ >> (7 - bitInByte_++) & 1;
    }
    bool nextByte()
    {
        // The bytes 00 00 03 01 are delivered as 00 00 01. The run of zeros starts anew after the
        // dropped byte, so a later 03 is dropped only after two more zeros.
        if (at_ < payload_.size() && zeros_ >= 2 && payload_[at_] == 3) {
            ++at_;  // an emulation prevention byte
            zeros_ = 0;
        }
        if (at_ >= payload_.size()) {
            failed_ = true;
            return false;
        }
        current_ = payload_[at_++];
        zeros_ = current_ == 0 ? zeros_ + 1 : 0;
        bitInByte_ = 0;
        return true;
    }

    std::span<const std::uint8_t> payload_;
    std::size_t at_ = 0;
    int zeros_ = 0;
    std::uint8_t current_ = 0;
    int bitInByte_ = 8;
    bool failed_ = false;
};

// profile_tier_level(1, maxSubLayersMinus1), whose content nothing here needs.
void skipProfileTierLevel(PayloadBits& bits, int maxSubLayersMinus1)
{
    bits.skip(96);  // the general profile, its flags and the general level
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (int layer = 0; layer < maxSubLayersMinus1; ++layer) {
        profilePresent[layer] = bits.bits(1) != 0;
        levelPresent[layer] = bits.bits(1) != 0;
    }
    // With at least one sub-layer the flag pairs are padded to 8 entries: for 2 sub-layers, 2
    // pairs are read above and 12 bits skipped here.
    if (maxSubLayersMinus1 > 0)
        bits.skip(2 * (8 - maxSubLayersMinus1));
    for (int layer = 0; layer < maxSubLayersMinus1; ++layer)
        bits.skip((profilePresent[layer] ? 88 : 0) + (levelPresent[layer] ? 8 : 0));
}

}  // namespace

std::optional<HevcSequenceParameters> readHevcSequenceParameters(std::span<const std::uint8_t> unit)
{
    // The unit needs its 2-byte header and at least one byte of payload; the size is tested before
    // the type is read.
    if (unit.size() < 3 || hevcUnitType(unit) != hevcSequenceParameterSetType)
        return std::nullopt;
    PayloadBits bits(unit.subspan(2));
    bits.skip(4);  // sps_video_parameter_set_id
    const int maxSubLayersMinus1 = static_cast<int>(bits.bits(3));
    if (maxSubLayersMinus1 > 6)
        return std::nullopt;
    bits.skip(1);
    skipProfileTierLevel(bits, maxSubLayersMinus1);
    if (bits.unsignedCode() > 15)  // sps_seq_parameter_set_id
        return std::nullopt;

    HevcSequenceParameters parameters;
    const std::uint32_t chromaFormat = bits.unsignedCode();
    if (chromaFormat > 3)
        return std::nullopt;
    parameters.chromaFormat = static_cast<int>(chromaFormat);
    if (chromaFormat == 3)
        parameters.separateColourPlanes = bits.bits(1) != 0;
    const std::uint32_t width = bits.unsignedCode();
    const std::uint32_t height = bits.unsignedCode();
    constexpr std::uint32_t largestSide = 1u << 16;
    if (width == 0 || height == 0 || width > largestSide || height > largestSide)
        return std::nullopt;
    // Held in 64 bits, because two offsets of nearly 32 bits are added and then doubled below.
    std::uint64_t window[4] = {};  // left, right, top, bottom, in chroma samples
    if (bits.bits(1) != 0)
        for (std::uint64_t& offset : window)
            offset = bits.unsignedCode();
    const bool subsampled = !parameters.separateColourPlanes && chromaFormat != 0;
    // A chroma sample spans 2 luma columns in formats 1 and 2, and 2 luma rows in format 1. Format
    // 1 with a coded height of 1088 and a bottom offset of 4 shows 1088 - 2 × 4 = 1080 rows.
    const std::uint64_t unitX = subsampled && chromaFormat != 3 ? 2 : 1;
    const std::uint64_t unitY = subsampled && chromaFormat == 1 ? 2 : 1;
    // The window must leave at least one column and one row, which also keeps the subtractions
    // below from wrapping.
    if (unitX * (window[0] + window[1]) >= width || unitY * (window[2] + window[3]) >= height)
        return std::nullopt;
    parameters.codedWidth = static_cast<int>(width);
    parameters.codedHeight = static_cast<int>(height);
    parameters.shownWidth = static_cast<int>(width - unitX * (window[0] + window[1]));
    parameters.shownHeight = static_cast<int>(height - unitY * (window[2] + window[3]));

    const std::uint32_t lumaDepth = bits.unsignedCode() + 8;
    const std::uint32_t chromaDepth = bits.unsignedCode() + 8;
    if (lumaDepth > 16 || chromaDepth > 16)
        return std::nullopt;
    parameters.lumaBitDepth = static_cast<int>(lumaDepth);
    parameters.chromaBitDepth = static_cast<int>(chromaDepth);
    if (bits.unsignedCode() > 12)  // log2_max_pic_order_cnt_lsb_minus4
        return std::nullopt;
    const bool orderingForEachLayer = bits.bits(1) != 0;
    // Without the flag just one group of three codes is present, for the highest sub-layer. With
    // maxSubLayersMinus1 at 2, the loop runs three times with the flag and once without.
    for (int layer = orderingForEachLayer ? 0 : maxSubLayersMinus1; layer <= maxSubLayersMinus1; ++layer) {
        bits.unsignedCode();
        bits.unsignedCode();
        bits.unsignedCode();
    }
    // Block sizes as base-2 logarithms, each code kept small enough to add without overflow.
    auto sizeCode = [&bits] { return std::min<std::uint32_t>(bits.unsignedCode(), 64); };
    const std::uint32_t minCodingBlock = sizeCode() + 3;
    const std::uint32_t codingTreeBlock = minCodingBlock + sizeCode();
    const std::uint32_t minTransformBlock = sizeCode() + 2;
    const std::uint32_t maxTransformBlock = minTransformBlock + sizeCode();
    const std::uint32_t interDepth = sizeCode();
    const std::uint32_t intraDepth = sizeCode();
    // The order matters: the limit of 6 on the coding tree block also bounds the smaller coding
    // block, so the shifts are valid, and the comparison with the transform block comes before the
    // subtractions that rely on it. Codes of 0 and 3 give coding blocks from 8 to 64 samples, and
    // both sides must be multiples of the smallest.
    if (bits.failed() || codingTreeBlock > 6 || codingTreeBlock < minTransformBlock
        || width % (1u << minCodingBlock) != 0 || height % (1u << minCodingBlock) != 0
        || minTransformBlock > minCodingBlock || maxTransformBlock > std::min<std::uint32_t>(codingTreeBlock, 5)
        || interDepth > codingTreeBlock - minTransformBlock || intraDepth > codingTreeBlock - minTransformBlock)
        return std::nullopt;
    return parameters;
}

}  // namespace brisane
