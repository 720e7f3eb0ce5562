/*
 * Gives callers a person region analysis without their having to manage the model. A call to
 * analyze moves onto one process-wide serial queue, asks the context for its shared runtime there,
 * and passes the images to that runtime. Looking up and loading the model happen inside the same
 * queued work as the analysis, which is why the context can keep its load state without a lock.
 * Load failures are logged and become a null runtime, which analyze turns into modelUnavailable.
 */
#include "Brisane/segmentation/PersonRegionSegmentationService.h"

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/OnnxPersonRegionModel.h"

namespace brisane {

const char* PersonRegionSegmentationService::ServiceError::what() const noexcept
{
    switch (case_) {
    case Case::modelUnavailable: return "The People region model is unavailable.";
    case Case::badInput: return "The selected person could not be prepared for region analysis.";
    case Case::badOutput: return "The People region model returned an unexpected result.";
    case Case::imageConversionFailed: return "The converted positive could not be prepared for region analysis.";
    }
    // Reached only if case_ holds a value outside the enumeration, since each named case returns
    // above.
    return "";
}

std::set<PersonRegion> PersonRegionSegmentationService::Analysis::acceptedRegions() const
{
    std::set<PersonRegion> regions;
    for (const auto& [region, mask] : masks)
        regions.insert(region);
    return regions;
}

PersonRegionSegmentationService::PersonRegionSegmentationService(std::shared_ptr<const PersonRegionModel> model)
    : model_(std::move(model))
{
    // Tests the member, not the parameter: the parameter was moved from in the initialiser list
    // and is null by now.
    if (!model_)
        throw std::invalid_argument("PersonRegionSegmentationService: no model");
}

std::shared_ptr<PersonRegionSegmentationService> PersonRegionSegmentationService::make(const std::filesystem::path& modelFile)
{
    return std::make_shared<PersonRegionSegmentationService>(OnnxPersonRegionModel::read(modelFile));
}

bool PersonRegionSegmentationService::modelIsBundled(const ModelFolders& folders)
{
    return findModelFile(folders, modelResourceName).has_value();
}

SerialQueue& PersonRegionSegmentationService::queue()
{
    // Never destroyed: a work item may still be running while the process ends.
    static SerialQueue* const personRegionsQueue = new SerialQueue(queueLabel);
    return *personRegionsQueue;
}

PersonRegionSegmentationService::RuntimeContext::RuntimeContext(ModelFolders folders, Loader loader)
    : folders_(std::move(folders)), loader_(std::move(loader))
{
    // An empty std::function throws std::bad_function_call when called, so the default reader is
    // put in place before sharedRuntime can use it.
    if (!loader_)
        loader_ = [](const std::filesystem::path& file) -> std::shared_ptr<const PersonRegionModel> {
            return OnnxPersonRegionModel::read(file);
        };
}

// Runs on the person-regions queue only, so the store needs no lock. A failed lookup or load is
// never tried again.
std::shared_ptr<PersonRegionSegmentationService> PersonRegionSegmentationService::RuntimeContext::sharedRuntime()
{
    if (attemptedLoad_)
        return runtime_;
    // Set before the lookup, so a missing file or a throwing loader also uses up the one attempt;
    // later calls then return the null runtime_ above.
    attemptedLoad_ = true;
    auto log = libraryLogger(logCategory);
    const std::optional<std::filesystem::path> file = findModelFile(folders_, modelResourceName);
    if (!file) {
        log->info("{}.onnx is not bundled", modelResourceName);  // optional: the feature says it is unavailable
        return nullptr;
    }
    // A loader that returns null ends here too, because the service's constructor throws
    // std::invalid_argument for it. In both cases runtime_ stays null.
    try {
        runtime_ = std::make_shared<PersonRegionSegmentationService>(loader_(*file));
    } catch (const std::exception& error) {
        log->error("{} failed to load: {}", modelResourceName, error.what());
    }
    return runtime_;
}

PersonRegionSegmentationService::Analysis
PersonRegionSegmentationService::analyze(const Image& positive, const Image& personMask, std::int64_t rotationDegrees,
                                         RuntimeContext& context)
{
    // The lambda can capture by reference because the caller stays blocked in sync, keeping the
    // images and the context alive until it has run.
    return queue().sync([&] {
        std::shared_ptr<PersonRegionSegmentationService> runtime = context.sharedRuntime();
        if (!runtime)
            throw ServiceError(ServiceError::Case::modelUnavailable);
        return runtime->analyzeSynchronously(positive, personMask, rotationDegrees);
    });
}

}  // namespace brisane
