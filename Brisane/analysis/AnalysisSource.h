#pragma once

#include <memory>
#include <optional>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// A decoded source image (or a rectangle of it) as the analysis draws it into its rasters:
// the whole of it, colour-matched from its embedded profile or named space into the raster's
// space and shrunk by area averaging to the raster's size. Copies share the source; the
// pixels prepared for drawing are made once, at the first drawing, and reused by later ones.
// A source may be drawn from several threads at once.
class AnalysisSource {
public:
    explicit AnalysisSource(const Image& image);

    int width() const;
    int height() const;

    // The pixel rectangle (x, y, width, height) of the source; the caller keeps it inside.
    AnalysisSource cropped(int x, int y, int width, int height) const;

    // The whole source drawn into a width × height raster in `space` (displayP3 or sRGB),
    // 16-bit samples. Nothing when the image has no pixels or cannot be colour-matched. With
    // `edgeReach` above 0, only the pixels less than `edgeReach` pixels from an edge are drawn
    // (each as the whole drawing gives it); the others are left black, 0 in every sample.
    std::optional<AnalysisRaster> render(int width, int height, NamedColorSpace space, int edgeReach = 0) const;

private:
    struct Data;
    AnalysisSource(std::shared_ptr<Data> data) : data_(std::move(data)) {}
    std::shared_ptr<Data> data_;
};

}  // namespace brisane
