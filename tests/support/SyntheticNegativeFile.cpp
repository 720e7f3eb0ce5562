#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/SyntheticSpeckNegative.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"

namespace quessel::test {

namespace {

constexpr int width = syntheticNegativeWidth;
constexpr int height = syntheticNegativeHeight;

// The scene a synthetic camera saw, as linear luminance.
double sceneLuminance(int x, int y)
{
    if (y < 24)
        return 0.85;
    if (y >= height - 24)
        return 0.03;
    constexpr double wedge[6] = {0.04, 0.08, 0.15, 0.28, 0.45, 0.7};
    return wedge[std::min(5, x / (width / 6))];
}

// The coloured scene inside a border of unexposed film: the bands as above, saturated patches
// between them (linear, per channel).
double sceneChannel(int x, int y, int channel)
{
    constexpr int border = 10;  // unexposed film all round: the bare orange base
    if (x < border || y < border || x >= width - border || y >= height - border)
        return 0.03;
    if (y < 24 || y >= height - 24)
        return sceneLuminance(x, y);
    constexpr double patches[6][3] = {{0.45, 0.08, 0.06}, {0.07, 0.40, 0.08}, {0.06, 0.10, 0.45},
                                      {0.50, 0.45, 0.06}, {0.06, 0.40, 0.45}, {0.45, 0.06, 0.40}};
    return patches[std::min(5, x / (width / 6))][channel];
}

// Each channel's transmittance falls from the base as the exposure rises, with a contrast of
// its own (the film's three layers differ): T = base · (L / 0.03)^(−γ).
void writeNegativeOf(const std::filesystem::path& path, double (*scene)(int, int, int))
{
    const double base[3] = {0.82, 0.48, 0.24};
    const double gamma[3] = {0.58, 0.64, 0.72};
    cv::Mat mat(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double t = base[c] * std::pow(scene(x, y, c) / 0.03, -gamma[c]);
                mat.at<cv::Vec3w>(y, x)[c] =
                    std::uint16_t(std::lround(brisane::colorspace::srgbEncode(t) * 65535.0));
            }
    brisane::PositiveExportOptions options;
    options.destination = path;
    brisane::PositiveExportService::writeTIFF16(brisane::makeImage(mat, brisane::ColorSpace::sRGB()),
                                                path.parent_path() / "scan.tif", path.parent_path(), options);
}

}  // namespace

void writeSyntheticColourNegative(const std::filesystem::path& path)
{
    writeNegativeOf(path, sceneChannel);
}

void writeSyntheticNegativeWithSpeck(const std::filesystem::path& path)
{
    writeNegativeOf(path, [](int x, int y, int) {
        const int dx = x - syntheticSpeckX;
        const int dy = y - syntheticSpeckY;
        return dx * dx + dy * dy <= syntheticSpeckRadius * syntheticSpeckRadius ? 5.0 : sceneLuminance(x, y);
    });
}

void writeSyntheticNegative(const std::filesystem::path& path)
{
    writeNegativeOf(path, [](int x, int y, int) { return sceneLuminance(x, y); });
}

}  // namespace quessel::test
