#pragma once

// A colour negative of a grey wedge on orange film, written as a 16-bit TIFF as a scanner writes
// one, for the benchmarks that load real files: each channel follows its own film curve.

#include <cmath>
#include <cstdint>
#include <filesystem>

#include <opencv2/core.hpp>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"

namespace quessel::bench {

inline void writeSyntheticNegative(const std::filesystem::path& path, int width, int height)
{
    const double base[3] = {0.82, 0.48, 0.24};
    const double gamma[3] = {0.58, 0.64, 0.72};
    cv::Mat mat(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        auto* row = mat.ptr<cv::Vec3w>(y);
        for (int x = 0; x < width; ++x) {
            const double scene = 0.03 + 0.8 * (double(x) / width) * (0.5 + 0.5 * double(y) / height);
            for (int c = 0; c < 3; ++c) {
                const double t = base[c] * std::pow(scene / 0.03, -gamma[c]);
                row[x][c] = std::uint16_t(std::lround(brisane::colorspace::srgbEncode(t) * 65535.0));
            }
        }
    }
    brisane::PositiveExportOptions options;
    options.destination = path;
    brisane::PositiveExportService::writeTIFF16(brisane::makeImage(mat, brisane::ColorSpace::sRGB()),
                                                path.parent_path() / "scan.tif", path.parent_path(), options);
}

}  // namespace quessel::bench
