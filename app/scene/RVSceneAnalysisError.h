#pragma once

// The error scene analysis throws: only the small image conversions (the feature bitmap and the
// grey mask images) can fail this way; everything else reports through a result's model status.

#include <cstddef>
#include <exception>
#include <functional>

namespace quessel::RVSceneAnalysis {

class RVSceneAnalysisError : public std::exception {
public:
    enum class Case {
        bufferConversionFailed,  // "The scene-analysis image buffer could not be created."
    };

    explicit RVSceneAnalysisError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const RVSceneAnalysisError& a, const RVSceneAnalysisError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace quessel::RVSceneAnalysis

template <>
struct std::hash<quessel::RVSceneAnalysis::RVSceneAnalysisError> {
    std::size_t operator()(const quessel::RVSceneAnalysis::RVSceneAnalysisError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
