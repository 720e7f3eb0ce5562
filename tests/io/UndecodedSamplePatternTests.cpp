// The pattern that tells the samples a video decoder never wrote: a block left as it was laid is
// found wherever it is shown, and nothing a decoder writes (a uniform picture least of all) is
// ever taken for it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Brisane/io/UndecodedSamplePattern.h"

namespace brisane {
namespace undecoded_pattern {
namespace {

// A 64 × 48 plane (rows of 80 samples, as a decoder aligns them) laid with the pattern.
struct LaidPlane {
    explicit LaidPlane(int bytesPerSample) : memory(80 * 48 * static_cast<std::size_t>(bytesPerSample))
    {
        plane = {memory.data(), 80 * static_cast<std::size_t>(bytesPerSample), 48, bytesPerSample};
        layUndecodedSamplePattern(plane);
    }

    // Writes `value` over the samples [left, right) × [top, bottom), as a decoder would.
    void write(int left, int top, int right, int bottom, std::uint16_t value)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                std::uint8_t* sample = plane.origin + y * plane.stride + x * plane.bytesPerSample;
                if (plane.bytesPerSample == 1)
                    *sample = static_cast<std::uint8_t>(value);
                else
                    std::memcpy(sample, &value, 2);
            }
    }
    void writeAll(std::uint16_t value) { write(0, 0, 64, 48, value); }

    std::vector<std::uint8_t> memory;
    DecoderPlane plane;
};

const VisibleArea wholePlane{0, 0, 64, 48};

TEST(UndecodedSamplePattern, AWrittenPlaneIsNeverTakenForAnUndecodedOneWhateverItsValues)
{
    for (int bytesPerSample : {1, 2}) {
        const int maximum = bytesPerSample == 1 ? 255 : 65535;
        for (int value : {0, 1, 16, 128, 235, 255, 1023, 4095, maximum}) {
            if (value > maximum)
                continue;
            SCOPED_TRACE(std::to_string(bytesPerSample) + " bytes a sample, all " + std::to_string(value));
            LaidPlane laid(bytesPerSample);
            laid.writeAll(static_cast<std::uint16_t>(value));
            EXPECT_FALSE(holdsUndecodedBlock(laid.plane, wholePlane));
        }
        // Noise, as busy as a picture gets.
        LaidPlane laid(bytesPerSample);
        cv::Mat noise(48, 80 * bytesPerSample, CV_8UC1, laid.memory.data());
        cv::randu(noise, 0, 256);
        EXPECT_FALSE(holdsUndecodedBlock(laid.plane, wholePlane));
    }
}

TEST(UndecodedSamplePattern, FindsABlockTheDecoderNeverReachedWhereverItIsShown)
{
    struct Row {
        const char* name;
        std::function<void(LaidPlane&)> decode;  // what the decoder writes over the laid plane
        VisibleArea visible;
        bool undecoded;
    };
    const std::vector<Row> rows = {
        {"nothing written", [](LaidPlane&) {}, wholePlane, true},
        {"everything written", [](LaidPlane& laid) { laid.writeAll(77); }, wholePlane, false},
        {"a 16 × 16 block skipped",
         [](LaidPlane& laid) {
             laid.write(0, 0, 64, 16, 0);
             laid.write(0, 16, 32, 32, 0);
             laid.write(48, 16, 64, 32, 0);
             laid.write(0, 32, 64, 48, 0);
         },
         wholePlane, true},
        {"the rows after the 32nd skipped", [](LaidPlane& laid) { laid.write(0, 0, 64, 32, 0); }, wholePlane, true},
        {"the skipped rows reached by three rows of a neighbour's filter",
         [](LaidPlane& laid) { laid.write(0, 0, 64, 35, 0); }, wholePlane, true},
        {"the skipped rows cropped away", [](LaidPlane& laid) { laid.write(0, 0, 64, 40, 0); }, {0, 0, 60, 40}, false},
        {"the skipped rows shown in part (4 rows)", [](LaidPlane& laid) { laid.write(0, 0, 64, 40, 0); },
         {0, 0, 60, 44}, true},
        {"the window starting inside a block", [](LaidPlane& laid) { laid.write(0, 0, 64, 40, 0); },
         {3, 5, 57, 35}, false},
        {"a shown sliver of fewer than 8 samples", [](LaidPlane& laid) { laid.write(0, 0, 64, 40, 0); },
         {0, 0, 3, 41}, false},
    };
    for (int bytesPerSample : {1, 2})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(bytesPerSample) + " bytes a sample");
            LaidPlane laid(bytesPerSample);
            row.decode(laid);
            EXPECT_EQ(holdsUndecodedBlock(laid.plane, row.visible), row.undecoded);
        }
}

}  // namespace
}  // namespace undecoded_pattern
}  // namespace brisane
