#pragma once

// The detectors and models behind people, object and scene masks: the person and foreground
// instance analyses, the person-region model, the scene analysis of an upright positive with its
// sky, water and ground delineations, and the encoded automatic positive the detectors read.
// Every call is synchronous and blocks its background caller (the segmentation lane or a worker);
// none is made on the main thread. The application's implementation wraps the library's services
// (services/LibrarySegmentation.cpp); tests hand a fake.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/scene/SAMDelineationRecords.h"
#include "app/scene/SceneClassID.h"
#include "app/workspace/segmentation/SegmentationServiceTypes.h"

namespace brisane {
class CancellationToken;
class Image;
enum class FilmType;
struct NegativeAutoAnalysis;
}  // namespace brisane

namespace quessel {

// A delineated scene mask: 0 or 255 for each pixel of the proxy, row-major.
struct SceneDelineationPixels {
    std::vector<std::uint8_t> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

class SegmentationPort {
public:
    virtual ~SegmentationPort() = default;

    // The people of the image, with their individual instances and the faces found. Throws the
    // detector's error (the library's SegmentationError, or the segmenter's own).
    virtual brisane::SegmentationService::SemanticInstanceAnalysis personInstanceAnalysis(const brisane::Image& image) = 0;
    // The foreground objects; the individual instances only when asked for. Throws as above.
    virtual brisane::SegmentationService::SemanticInstanceAnalysis foregroundInstanceAnalysis(const brisane::Image& image,
                                                                bool includeIndividualInstances) = 0;
    // The regions of the one person inside `personMask` (the size of `positive`), the image turned
    // by `rotationDegrees`. Throws PersonRegionSegmentationService::ServiceError or another error.
    virtual PersonRegionServiceAnalysis personRegionAnalysis(const brisane::Image& positive, const brisane::Image& personMask,
                                                      int rotationDegrees) = 0;

    // The scene analysis of the upright positive for `key`. Never throws and never gives null:
    // a run that could not be made or was cancelled through `token` says so in its status.
    virtual SharedSceneAnalysisResult analyzeScene(const brisane::Image& upright, const RVSceneAnalysisKey& key,
                                             const brisane::CancellationToken& token) = 0;
    // The delineated sky, water (restricted to `classIDs`) and ground family (land, vegetation or
    // buildings, restricted to `classIDs`) of an analysis against the proxy it was made from;
    // nothing when the delineation delivers no mask. Never throw.
    virtual std::optional<SceneDelineationPixels> composedSkyPixels(const RVSceneAnalysis::Result& analysis,
                                                                    const brisane::Image& proxy) = 0;
    virtual std::optional<SceneDelineationPixels> composedWaterPixels(const RVSceneAnalysis::Result& analysis,
                                                                      const SceneClassIDSet& classIDs,
                                                                      const brisane::Image& proxy) = 0;
    virtual std::optional<SceneDelineationPixels> composedScenePixels(const RVSceneAnalysis::Result& analysis,
                                                                      RVSAMDelineation::Family family,
                                                                      const SceneClassIDSet& classIDs,
                                                                      const brisane::Image& proxy) = 0;

    // The automatic positive of the negative, encoded for the detectors to read. Throws the
    // library's error, or CancellationError when `token` is cancelled.
    virtual brisane::Image encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                               brisane::FilmType filmType, const brisane::CancellationToken& token) = 0;
};

}  // namespace quessel
