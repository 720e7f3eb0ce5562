// An HEIC image item whose data is damaged: libheif hands on whatever picture its HEVC decoder
// outputs, with no error and no warning, even where the decoder left blocks it never reached (the
// green of zeroed planes, or whatever the memory held). Each damaged file is made from the intact
// sample, which must decode, and must fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisane/io/HeifDecoder.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace heif_damage {
namespace {

using quessel::test::decoderRefusal;
using quessel::test::fileContents;
using quessel::test::TemporaryDirectory;

TEST(HeifDamagedItem, APictureTheHevcDecoderLeftPartlyUndecodedOrWarnedAboutIsRefused)
{
    TemporaryDirectory folder;
    const std::string intact = fileContents(quessel::test::fixturePath("heic/exiv2_stonehenge_300x200.heic"));
    // The sample's image item is the last thing in the file: its one slice takes the last 13,457
    // bytes, the hostile fixture overwrites the last 6,731.
    const std::string secondHalfFF = fileContents(quessel::test::fixturePath("hostile/heic-item-second-half-ff.heic"));
    ASSERT_EQ(secondHalfFF.size(), intact.size());
    ASSERT_EQ(secondHalfFF.substr(0, intact.size() - 6731), intact.substr(0, intact.size() - 6731));
    auto withTail = [&](std::size_t length, char fill) {
        return intact.substr(0, intact.size() - length) + std::string(length, fill);
    };
    struct Row {
        const char* name;
        std::string file;
        bool decodes;
    };
    const std::vector<Row> rows = {
        {"intact", intact, true},
        // The slice breaks off: the lower third is never decoded.
        {"the item's second half 0xFF", secondHalfFF, false},
        {"the item's second half zeroed", withTail(6731, '\0'), false},
        // Only the last rows of blocks lose their data.
        {"the item's last 64 bytes 0xFF", withTail(64, '\xff'), false},
        {"the item's last 552 bytes zeroed", withTail(552, '\0'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quessel::test::writeFileContents(folder / "item.heic", row.file);
        EXPECT_EQ(decoderRefusal([&] { decodeHeif(folder / "item.heic"); }), row.decodes ? "(decoded)" : "damaged HEIF data");
    }
}

}  // namespace
}  // namespace heif_damage
}  // namespace brisane
