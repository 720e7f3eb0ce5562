/*
 * Checks that a conversion job built from a scan and an optional raw file picks its input just as
 * the pair of files does, for every input source, by putting both through the same two functions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"

namespace fs = std::filesystem;
using namespace brisane;

TEST(FrameJobInputSource, AJobChoosesAsItsTwoFilesDo)
{
    const std::vector<SourcePair> frames = {
        {"/s/a.tif", fs::path("/s/a.nef")},
        {"/s/b.nef", std::nullopt},
        {"/s/c.JPG", std::nullopt},
    };
    for (const SourcePair& frame : frames) {
        SCOPED_TRACE(frame.sourceURL.string());
        const NegativeConversionJob job(frame.sourceURL, frame.rawURL);
        for (QSInputSource source : allCases<QSInputSource>()) {
            EXPECT_EQ(qsSourceURL(job, source), qsSourceURL(frame, source));
            EXPECT_EQ(qsSupportsInputSource(source, job), qsSupportsInputSource(source, frame));
        }
    }
    // The loop only shows that both forms agree, so fixed answers follow: rgbScan gives the .tif,
    // automatic the .nef.
    const NegativeConversionJob scanWithRaw("/s/a.tif", fs::path("/s/a.nef"));
    EXPECT_EQ(qsSourceURL(scanWithRaw, QSInputSource::rgbScan), "/s/a.tif");
    EXPECT_EQ(qsSourceURL(scanWithRaw, QSInputSource::automatic), "/s/a.nef");
}
