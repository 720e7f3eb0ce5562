/*
 * Answers whether the heal, denoise and sharpen models can be found, and loads them, by handing
 * one fixed list of model folders to the library's tile runtime for both questions.
 */
#include "app/workspace/services/LibraryServices.h"

#include "Brisane/retouch/MLTileRuntime.h"
#include "app/workspace/ports/RetouchModelsPort.h"

namespace quessel {

namespace {

class BundledRetouchModels final : public RetouchModelsPort {
public:
    explicit BundledRetouchModels(brisane::ModelFolders folders)
        : folders_(std::move(folders))
    {
    }

    bool healModelIsBundled() const override { return brisane::MLTileRuntime::healModelIsBundled(folders_); }
    bool denoiseModelIsBundled() const override { return brisane::MLTileRuntime::denoiseModelIsBundled(folders_); }
    bool sharpenModelIsBundled() const override { return brisane::MLTileRuntime::sharpenModelIsBundled(folders_); }

    // No runtime is kept in this object: each load call goes back to the library, and the returned
    // pointer is the caller's share of ownership.
    std::shared_ptr<brisane::MLTileRuntime> loadHealModel() override
    {
        return brisane::MLTileRuntime::loadBundled(folders_);
    }
    std::shared_ptr<brisane::MLTileRuntime> loadDenoiseModel() override
    {
        return brisane::MLTileRuntime::loadBundledDenoise(folders_);
    }
    std::shared_ptr<brisane::MLTileRuntime> loadSharpenModel() override
    {
        return brisane::MLTileRuntime::loadBundledSharpen(folders_);
    }

private:
    // Constant for the object's life, so a presence check and a later load search the same folders
    // in the same order.
    const brisane::ModelFolders folders_;
};

}  // namespace

std::shared_ptr<RetouchModelsPort> makeBundledRetouchModels(brisane::ModelFolders folders)
{
    return std::make_shared<BundledRetouchModels>(std::move(folders));
}

}  // namespace quessel
