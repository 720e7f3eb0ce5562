#pragma once

#include <memory>

namespace brisane {
class MLTileRuntime;
}

namespace quessel {

// The retouching models that ship with the application: LaMa (healing), SCUNet (denoising)
// and NAFNet (sharpening). Whether each ships is read once, when the model is made; each load
// blocks its background caller and gives the runtime, or null when the model is missing or
// does not load (never an error).
class RetouchModelsPort {
public:
    virtual ~RetouchModelsPort() = default;

    virtual bool healModelIsBundled() const = 0;
    virtual bool denoiseModelIsBundled() const = 0;
    virtual bool sharpenModelIsBundled() const = 0;
    virtual std::shared_ptr<brisane::MLTileRuntime> loadHealModel() = 0;
    virtual std::shared_ptr<brisane::MLTileRuntime> loadDenoiseModel() = 0;
    virtual std::shared_ptr<brisane::MLTileRuntime> loadSharpenModel() = 0;
};

}  // namespace quessel
