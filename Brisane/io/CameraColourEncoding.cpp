#include "Brisane/io/CameraColourEncoding.h"

#include <cmath>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

SrgbEncodingTable::SrgbEncodingTable()
    : firstCodes_(std::size_t(steps / 64 + 1)), rises_(std::size_t(steps / 64 + 1))
{
    // A million powers: the runs are worked out in parallel (the first RAW development of a
    // session waits for them), isolated so that this thread, while it waits, takes up no other
    // task that could ask for the table it is still making.
    tbb::this_task_arena::isolate([this] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, firstCodes_.size()),
                          [this](const tbb::blocked_range<std::size_t>& runs) {
                              for (std::size_t run = runs.begin(); run != runs.end(); ++run)
                                  fillRun(run);
                          });
    });
}

void SrgbEncodingTable::fillRun(std::size_t run)
{
    auto exactCode = [](int step) {
        return static_cast<int>(std::lround(colorspace::srgbEncode(double(step) / steps) * 65535.0));
    };
    const int first = int(run) * 64;
    int previous = exactCode(first);
    firstCodes_[run] = static_cast<std::uint16_t>(previous);
    for (int step = first + 1; step < first + 64 && step <= steps; ++step) {
        const int code = exactCode(step);
        if (code == previous + 1)
            rises_[run] |= std::uint64_t(1) << (step & 63);
        else if (code != previous)
            throw std::logic_error("the sRGB curve rises by more than one code between two steps");
        previous = code;
    }
}

namespace {

const SrgbEncodingTable& encodingTable()
{
    static const SrgbEncodingTable table;
    return table;
}

}  // namespace

CameraColourEncoding cameraColourEncoding(const float (&rgbCam)[3][4], int colours)
{
    Matrix3 toP3 = colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3);
    CameraColourEncoding encoding;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += toP3(row, k) * rgbCam[k][column];
            encoding.matrix[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                static_cast<float>(sum / 65535.0);
        }
    encoding.colours = std::clamp(colours, 1, 4);
    encoding.table = &encodingTable();
    return encoding;
}

}  // namespace brisane
