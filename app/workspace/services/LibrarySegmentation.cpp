// The segmentation port over the library's services: the instance detectors and the
// person-region model of Brisane's segmentation service, the scene analysis and its SAM
// delineation, and the sharpen domain's encoded automatic positive. Each model is looked for in
// the application's model folders and loaded once, by its first use; none ships with the
// application, and a missing one gives each service's own answer (a detector's error, the
// region model's modelUnavailable, an unavailable scene analysis, no delineation).

#include <memory>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "Brisane/segmentation/FaceRectangleRequest.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/scene/SAMDelineationEntryPoints.h"
#include "app/scene/SAMModelSet.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/scene/SceneModelContext.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/services/LibrarySegmentation.h"

namespace quessel {

namespace {

using brisane::SegmentationService::SemanticInstanceAnalysis;

// Takes the delineation by value so that the pixel buffer can be moved out instead of copied.
std::optional<SceneDelineationPixels> pixelsOf(RVSAMDelineation::Delineation delineation)
{
    // No composed picture becomes an empty optional, so the port's callers have one test for "no
    // delineation", whichever of the three calls below was made.
    if (!delineation.composed)
        return std::nullopt;
    // Moving the pixels out leaves the width and height beside them untouched, so reading both
    // afterwards is sound.
    return SceneDelineationPixels{std::move(delineation.composed->pixels), delineation.composed->width,
                                  delineation.composed->height};
}

// Holds the model contexts that must persist between calls, and adapts each service to the port's
// types. They are members rather than locals because a model loaded by one call has to be there
// for the next.
class LibrarySegmentation final : public SegmentationPort {
public:
    // One folder list feeds the instance backend, the person regions, the scene models and the
    // delineation, so they all search the same places. The face rectangle request is the exception
    // and is made without folders.
    explicit LibrarySegmentation(const brisane::ModelFolders& folders)
        : segmenters_{std::make_shared<brisane::SegmentationService::OnnxInstanceSegmentationBackend>(folders),
                      std::make_shared<brisane::SegmentationService::CascadeFaceRectangleRequest>()}
        , personRegions_(folders)
        , sceneModels_(folders)
        , delineation_(folders)
    {
    }

    SemanticInstanceAnalysis personInstanceAnalysis(const brisane::Image& image) override
    {
        return brisane::SegmentationService::personInstanceAnalysis(image, segmenters_);
    }

    // Uses the same segmenters as the person analysis above, so the two calls share one backend
    // object instead of each making its own.
    SemanticInstanceAnalysis foregroundInstanceAnalysis(const brisane::Image& image,
                                                        bool includeIndividualInstances) override
    {
        return brisane::SegmentationService::foregroundInstanceAnalysis(image, includeIndividualInstances,
                                                                        segmenters_);
    }

    // Works within a person mask the caller already has; it does not run the instance analysis
    // itself. The positive, the mask and the rotation are passed on together and must describe the
    // same picture.
    PersonRegionServiceAnalysis personRegionAnalysis(const brisane::Image& positive, const brisane::Image& personMask,
                                              int rotationDegrees) override
    {
        return brisane::PersonRegionSegmentationService::analyze(positive, personMask, rotationDegrees,
                                                                 personRegions_);
    }

    SharedSceneAnalysisResult analyzeScene(const brisane::Image& upright, const RVSceneAnalysisKey& key,
                                     const brisane::CancellationToken& token) override
    {
        // The result is placed once in shared, constant storage, so lane passes waiting on the
        // same analysis can read one object without copying or changing it. The run context is
        // made anew for each call, but around the lasting scene models.
        return std::make_shared<const RVSceneAnalysis::Result>(
            RVSceneAnalysis::analyze(upright, key, RVSceneAnalysis::RunContext{sceneModels_}, token));
    }

    // Works from a finished scene analysis, so analyzeScene has to come first. The sky variant
    // takes no class set, unlike the water and general ones.
    std::optional<SceneDelineationPixels> composedSkyPixels(const RVSceneAnalysis::Result& analysis,
                                                            const brisane::Image& proxy) override
    {
        return pixelsOf(RVSAMDelineation::composedSkyPixels(delineation_, analysis, proxy));
    }

    std::optional<SceneDelineationPixels> composedWaterPixels(const RVSceneAnalysis::Result& analysis,
                                                              const SceneClassIDSet& classIDs,
                                                              const brisane::Image& proxy) override
    {
        return pixelsOf(RVSAMDelineation::composedWaterPixels(delineation_, analysis, classIDs, proxy));
    }

    // The general form: the family is an argument here, where the sky and water calls imply it by
    // their own entry points. The class set narrows the request, as it does for water.
    std::optional<SceneDelineationPixels> composedScenePixels(const RVSceneAnalysis::Result& analysis,
                                                              RVSAMDelineation::Family family,
                                                              const SceneClassIDSet& classIDs,
                                                              const brisane::Image& proxy) override
    {
        return pixelsOf(RVSAMDelineation::composedScenePixels(delineation_, analysis, family, classIDs, proxy));
    }

    // Calls a different function from the retouching port's automatic positive, which uses
    // `autoPositive` with the same arguments. The two are separate entry points and should not be
    // swapped for each other.
    brisane::Image encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType, const brisane::CancellationToken& token) override
    {
        return brisane::SharpenDomain::encodedAutoPositive(negative, analysis, filmType, token);
    }

private:
    // The instance backend and the face request together, passed to both instance analyses.
    brisane::SegmentationService::Segmenters segmenters_;
    brisane::PersonRegionSegmentationService::RuntimeContext personRegions_;
    // Used by the scene analysis alone; delineation has a context of its own below, so the two
    // hold their models separately.
    SceneModelContext sceneModels_;
    RVSAMDelineation::DelineationContext delineation_;
};

}  // namespace

// Each call makes a new port with empty-handed contexts of its own, so "loaded once" holds per
// port. Code that should reuse loaded models must share the returned pointer.
std::shared_ptr<SegmentationPort> makeLibrarySegmentation(const brisane::ModelFolders& folders)
{
    return std::make_shared<LibrarySegmentation>(folders);
}

}  // namespace quessel
