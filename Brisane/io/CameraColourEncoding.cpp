#include "Brisane/io/CameraColourEncoding.h"

#include <cmath>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

namespace {

const std::vector<std::uint16_t>& encodingTable()
{
    static const std::vector<std::uint16_t> table = [] {
        constexpr int steps = CameraColourEncoding::encodingSteps;
        std::vector<std::uint16_t> values(steps + 1);
        for (int i = 0; i <= steps; ++i)
            values[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(std::lround(colorspace::srgbEncode(double(i) / steps) * 65535.0));
        return values;
    }();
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
