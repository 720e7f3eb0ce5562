// The sequence parameters read from an SPS as the checked HEVC decoding and the HEIF item checks
// read them: the sizes of a real encoder's set, and the sets the standard does not allow.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Brisane/io/HevcParameterSets.h"
#include "io/DecodeTestFiles.h"
#include "io/HeicTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

// The SPS of the 320 × 240 HEIC libheif's encoder made (coded 320 × 240, 8-bit 4:2:0), from its
// decoder configuration: the NAL unit after its two-byte length.
std::vector<std::uint8_t> encodedSequenceUnit()
{
    const quessel::test::CodedHeicPicture picture = quessel::test::readCodedHeicPicture(
        quessel::test::fileContents(quessel::test::fixturePath("hostile/heic-encoded-320x240-intact.heic")), 320, 240);
    const std::string& configuration = picture.configuration;
    const std::size_t unit = configuration.find(std::string("\x42\x01", 2));
    if (unit == std::string::npos || unit < 2)
        return {};
    const std::size_t length = static_cast<std::uint8_t>(configuration[unit - 2]) << 8
        | static_cast<std::uint8_t>(configuration[unit - 1]);
    return {configuration.begin() + static_cast<std::ptrdiff_t>(unit),
            configuration.begin() + static_cast<std::ptrdiff_t>(unit + length)};
}

TEST(HevcSequenceParameters, ReadsTheSizeShownAndRefusesSetsTheStandardDoesNotAllow)
{
    const std::vector<std::uint8_t> sequence = encodedSequenceUnit();
    ASSERT_FALSE(sequence.empty());
    const std::optional<HevcSequenceParameters> read = readHevcSequenceParameters(sequence);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->chromaFormat, 1);
    EXPECT_EQ(read->shownWidth, 320);
    EXPECT_EQ(read->shownHeight, 240);
    EXPECT_EQ(read->lumaBitDepth, 8);

    auto flipped = [&](int bit) {
        std::vector<std::uint8_t> unit = sequence;
        unit[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
        return unit;
    };
    struct Row {
        const char* name;
        std::vector<std::uint8_t> unit;
    };
    const std::vector<Row> refused = {
        {"cut inside its block sizes", {sequence.begin(), sequence.begin() + 26}},
        {"a height no whole number of coding blocks makes (bit 170)", flipped(170)},
        {"another unit's type", flipped(1)},
        {"nothing", {}},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(readHevcSequenceParameters(row.unit));
    }
}

}  // namespace
}  // namespace brisane
