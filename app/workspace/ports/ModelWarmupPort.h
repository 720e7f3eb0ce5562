#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quessel {

// Warms a scene model ahead of its first use: loads it by resource name and runs one prediction
// on zero inputs. Blocks its caller (the scene-analysis queue); never throws.
class ModelWarmupPort {
public:
    // A zero-filled input: its name and shape. `pixelBuffer` inputs are images of the shape's
    // last two dimensions (height, width), the others half-precision arrays.
    struct ZeroInput {
        std::string name;
        std::vector<std::int64_t> shape;
        bool pixelBuffer = false;
        friend bool operator==(const ZeroInput&, const ZeroInput&) = default;
    };
    // How a model is asked to run: on the processor and graphics processor, or on all units.
    enum class ComputeUnits { cpuAndGPU = 1, all = 2 };

    virtual ~ModelWarmupPort() = default;

    // False, silently, when the model is missing or does not load, an input cannot be made or the
    // prediction fails; the model and its result are let go before it returns.
    virtual bool warmUp(const std::string& resourceName, ComputeUnits computeUnits,
                        const std::vector<ZeroInput>& inputs) = 0;
};

}  // namespace quessel
