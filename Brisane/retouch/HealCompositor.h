#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

class InpaintingModel;
class NegativeConversionEngine;
class SerialQueue;
struct HealPositiveDomain;
struct HealRun;

// Bakes the heal spots of a recipe into a copy of the decoded negative before the render engine
// sees it. Each spot is healed by the engine its stored identifier names:
//   none                        the render engine's filter healing (`renderHealedSource`)
//   "heal-donor-level-v1"       the donor copy with level matching (HealDonorLevelCopy.h)
//   a model version + suffix    inpainting with the model: "-heal-full-feather-v3" the third
//                               generation, "-heal-full-feather-v2" the second, any other the first
// Inpainting needs a model and a source of at least 512 × 512 pixels; otherwise such a spot falls
// back to the filter healing, while donor spots stay donor spots.
//
// Spots are never reordered: consecutive spots of the same path form a run; filter runs go to the
// engine (from the caller's thread), and each maximal stretch of other runs is one work item on
// the compositor's serial queue "com.orvel.Quessel.healbake", working in place on one 16-bit
// RGBA premultiplied buffer in the source's RGB colour space (sRGB otherwise), drawn once.
//
// The application makes a compositor without a model and replaces it when the model has loaded;
// a bake keeps the compositor (and so its model) alive until it returns.
class HealCompositor {
public:
    class CompositorError;
    // A donor offset resolved so that the donor stays in the image.
    struct DonorOffset {
        double dx = 0, dy = 0;                     // in image widths, both axes
        std::int64_t pixelDX = 0, pixelDY = 0;     // in whole pixels
        bool wasClamped = false;   // moved to keep the donor disc inside the image
        bool overlapsSpot = false;  // donor and spot discs overlap

        friend bool operator==(const DonorOffset&, const DonorOffset&) = default;
    };

    static constexpr const char* queueLabel = "com.orvel.Quessel.healbake";
    static constexpr const char* donorEngineVersion = HealSpot::donorLevelEngine;

    // `runtime` absent: no inpainting.
    HealCompositor(std::shared_ptr<NegativeConversionEngine> engine,
                   std::shared_ptr<const InpaintingModel> runtime = nullptr);
    ~HealCompositor();
    HealCompositor(const HealCompositor&) = delete;
    HealCompositor& operator=(const HealCompositor&) = delete;

    // The engine identifier new inpainting spots get: none without a model, else the model's
    // version followed by "-heal-full-feather-v3".
    std::optional<std::string> modelVersion() const;
    static std::string currentEngineVersion(const std::string& modelVersion);
    static bool isDonorEngine(const std::optional<std::string>& engine);  // exactly "heal-donor-level-v1"
    static bool isMLEngine(const std::optional<std::string>& engine);     // any other identifier

    // The source with every spot baked in, in list order: the source itself for an empty list,
    // else an image of the source's size in its RGB colour space (sRGB otherwise). A positive
    // domain for inpainting exists with an analysis and a film type of black-and-white or colour
    // negative. Spots' x, y and radius are sanitised first (NaN as 0, limited to ± 1,000,000).
    // Throws CompositorError contextCreationFailed, the engine's and the model's errors unchanged,
    // CancellationError (checked before and after the buffer, before each donor spot, before each
    // tile group and before the final image).
    Image bakeHealedSource(const Image& source, const std::vector<HealSpot>& spots,
                           const std::optional<NegativeAutoAnalysis>& analysis, std::optional<FilmType> filmType,
                           const CancellationToken& cancellation = CancellationToken()) const;

    // Pixel rectangles (origin top left) outside which a bake of `spots` changes nothing: one per
    // tile group of an inpainting run (inpainting counted as available on images of at least
    // 512 × 512, whatever the model), one per filter or donor spot (the square 1.5 r + 2 about its
    // centre, clipped, left out when empty); in that order, unmerged.
    std::vector<Rect> conservativeDirtyRegions(const std::vector<HealSpot>& spots, int width, int height) const;

    // The donor offset (dx, dy image widths) of a spot, resolved by the donor copy's rules: none
    // for unusable numbers, an image without room for the donor disc of radius 1.5 r, or an
    // offset that ends at (0, 0).
    static std::optional<DonorOffset> resolvedDonorOffset(double spotX, double spotY, double radiusFraction, double dx,
                                                          double dy, int width, int height);

private:
    Image bakeBufferedRuns(const Image& image, const std::vector<HealRun>& runs, const HealPositiveDomain* positiveDomain,
                           const CancellationToken& cancellation) const;

    std::shared_ptr<NegativeConversionEngine> engine_;
    std::shared_ptr<const InpaintingModel> runtime_;
    std::unique_ptr<SerialQueue> queue_;
};

class HealCompositor::CompositorError : public std::exception {
public:
    enum class Case { contextCreationFailed };
    explicit CompositorError(Case errorCase = Case::contextCreationFailed) : case_(errorCase) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return "Heal compositing context could not be created"; }
    friend bool operator==(const CompositorError& a, const CompositorError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace brisane
