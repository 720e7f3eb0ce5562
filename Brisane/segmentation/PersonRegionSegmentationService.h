#pragma once

// Splits one already segmented person into regions (hair, facial skin, body skin, clothes) with
// the MediaPipe Selfie Multiclass model, and paints each accepted region back at full resolution
// where the person mask marks the person.
//
//   PersonRegionSegmentationService::RuntimeContext context({libraryModels, appModels});  // one per process
//   auto analysis = PersonRegionSegmentationService::analyze(positive, personMask, 90, context);
//   if (analysis.acceptedRegions().contains(PersonRegion::hair)) …
//
// The model file is "MediaPipeSelfieMulticlass.onnx", looked for in the context's folders in
// order (the library's resources first, then the application's). It is loaded at most once per
// context, on the person-regions queue, by the first analysis; a missing or unloadable file is
// logged once (category "PersonRegionSegmentation") and every analysis then throws
// modelUnavailable without looking at the disk again.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "Brisane/model/PersonRegion.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/OnnxModel.h"
#include "Brisane/segmentation/PersonRegionModel.h"

namespace brisane {

class SerialQueue;

class PersonRegionSegmentationService {
public:
    class ServiceError;
    class RuntimeContext;

    static constexpr std::int64_t modelSide = 256;
    static constexpr double personCropPaddingFraction = 0.2;
    static constexpr std::int64_t minimumClassPixels = 32;

    static constexpr const char* modelResourceName = "MediaPipeSelfieMulticlass";
    static constexpr const char* queueLabel = "com.kestrale.Brisane.person-regions";
    static constexpr const char* logCategory = "PersonRegionSegmentation";

    // What the model said about one region, inside the person.
    struct RegionEvidence {
        std::int64_t modelPixelCount = 0;    // model pixels inside the person won by the region's class
        double fractionOfPerson = 0;         // modelPixelCount / model pixels inside the person
        double meanWinningProbability = 0;   // over those pixels; 0 when there are none
        bool accepted = false;

        friend bool operator==(const RegionEvidence&, const RegionEvidence&) = default;
    };

    struct Analysis {
        // One 8-bit grey mask per accepted region whose image could be made (255 = region), at the
        // size and orientation of the inputs.
        std::map<PersonRegion, Image> masks;
        // hair, bodySkin, facialSkin and clothes, accepted or not.
        std::map<PersonRegion, RegionEvidence> evidence;

        // The keys of `masks`: a region accepted without a mask image is not among them.
        std::set<PersonRegion> acceptedRegions() const;
    };

    explicit PersonRegionSegmentationService(std::shared_ptr<const PersonRegionModel> model);

    // A service over the ONNX file at `modelFile`. Throws OnnxModelError when it does not load.
    static std::shared_ptr<PersonRegionSegmentationService> make(const std::filesystem::path& modelFile);

    // Whether the model file is in one of the folders; does not load it.
    static bool modelIsBundled(const ModelFolders& folders);

    // The regions of the person marked by `personMask` (same size as `positive`) in the frame
    // turned by `rotationDegrees` (a multiple of 90, any sign), run on the person-regions queue
    // with the context's shared model. The caller (a background task, never that queue) waits;
    // a submitted analysis always runs to its end. Throws ServiceError, or the model's own error.
    static Analysis analyze(const Image& positive, const Image& personMask, std::int64_t rotationDegrees,
                            RuntimeContext& context);

    // The analysis itself, on the calling thread.
    Analysis analyzeSynchronously(const Image& positive, const Image& personMask, std::int64_t rotationDegrees) const;

    // The person-regions queue: one per process, made on first use.
    static SerialQueue& queue();

private:
    std::shared_ptr<const PersonRegionModel> model_;
};

// The errors of the service; what() is the sentence shown to the user.
class PersonRegionSegmentationService::ServiceError : public std::exception {
public:
    enum class Case { modelUnavailable, badInput, badOutput, imageConversionFailed };
    explicit ServiceError(Case errorCase) : case_(errorCase) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override;
    friend bool operator==(const ServiceError& a, const ServiceError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

// Where the model comes from and the shared runtime loaded from it. The application keeps one for
// the process; tests make their own so that load-once behaviour stays independent. Its runtime
// store is touched only on the person-regions queue.
class PersonRegionSegmentationService::RuntimeContext {
public:
    using Loader = std::function<std::shared_ptr<const PersonRegionModel>(const std::filesystem::path&)>;

    // `loader` reads a model file (throwing what it throws); by default as an ONNX file.
    explicit RuntimeContext(ModelFolders folders, Loader loader = {});
    RuntimeContext(const RuntimeContext&) = delete;
    RuntimeContext& operator=(const RuntimeContext&) = delete;

private:
    friend class PersonRegionSegmentationService;
    std::shared_ptr<PersonRegionSegmentationService> sharedRuntime();

    ModelFolders folders_;
    Loader loader_;
    // The runtime store: what the first analysis loaded, if anything.
    std::shared_ptr<PersonRegionSegmentationService> runtime_;
    bool attemptedLoad_ = false;
};

}  // namespace brisane
