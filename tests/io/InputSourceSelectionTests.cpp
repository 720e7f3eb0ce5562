/*
 * Checks which file of a SourcePair is decoded for each QSInputSource and which sources a frame
 * offers. Each FrameRow holds a frame with its expected answers, and one parameterised test puts
 * all three input sources to both functions. A separate test checks how a single path is classed
 * as raw or scan.
 */
#include <gtest/gtest.h>

#include "Brisane/io/InputSourceSelection.h"

namespace fs = std::filesystem;

namespace brisane {
namespace {

struct FrameRow {
    const char* name;
    SourcePair frame;
    fs::path automatic, cameraRaw, rgbScan;  // the file decoded for each input source
    bool offersCameraRaw, offersRgbScan;
};

class InputSourceSelection : public ::testing::TestWithParam<FrameRow> {};

TEST_P(InputSourceSelection, PicksTheFileAndOffersTheSources)
{
    const FrameRow& row = GetParam();
    EXPECT_EQ(qsSourceURL(row.frame, QSInputSource::automatic), row.automatic);
    EXPECT_EQ(qsSourceURL(row.frame, QSInputSource::cameraRaw), row.cameraRaw);
    EXPECT_EQ(qsSourceURL(row.frame, QSInputSource::rgbScan), row.rgbScan);
    EXPECT_TRUE(qsSupportsInputSource(QSInputSource::automatic, row.frame));
    EXPECT_EQ(qsSupportsInputSource(QSInputSource::cameraRaw, row.frame), row.offersCameraRaw);
    EXPECT_EQ(qsSupportsInputSource(QSInputSource::rgbScan, row.frame), row.offersRgbScan);
}

// A source that is not offered still resolves to a file: asking a lone raw for rgbScan returns
// that raw. With two raw files, rawURL wins for every choice because neither is a scan.
INSTANTIATE_TEST_SUITE_P(
    Frames, InputSourceSelection,
    ::testing::Values(
        FrameRow{"scanWithRaw", {"/s/a.tif", fs::path("/s/a.nef")}, "/s/a.nef", "/s/a.nef", "/s/a.tif", true, true},
        FrameRow{"rawAlone", {"/s/b.nef", std::nullopt}, "/s/b.nef", "/s/b.nef", "/s/b.nef", true, false},
        FrameRow{"scanAlone", {"/s/c.JPG", std::nullopt}, "/s/c.JPG", "/s/c.JPG", "/s/c.JPG", false, true},
        FrameRow{"rawWithRaw", {"/s/d.DNG", fs::path("/s/d.cr2")}, "/s/d.cr2", "/s/d.cr2", "/s/d.cr2", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputSourceSelection, ResolvedSourceNamesTheKindOfFile)
{
    EXPECT_EQ(qsResolvedInputSource("/s/x.DNG"), QSInputSource::cameraRaw);
    EXPECT_EQ(qsResolvedInputSource("/s/x.tif"), QSInputSource::rgbScan);
    // A name without an extension is classed as a scan.
    EXPECT_EQ(qsResolvedInputSource("/s/no-extension"), QSInputSource::rgbScan);
}

}  // namespace
}  // namespace brisane
