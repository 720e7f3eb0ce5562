#pragma once

#include <exception>
#include <string>

namespace brisane::DehazeEvaluator {

// The dehaze stage's errors; what() is the sentence shown to the user. They reach the callers of
// the render entry points unchanged, beside EngineError.
class EvaluationError : public std::exception {
public:
    enum class Case {
        invalidExtent,
        evidenceRenderFailed,
        missingEvidence,
        mismatchedEvidence,
        kernelUnavailable,  // kept for stored reports: compiled stages are never missing
    };

    explicit EvaluationError(Case errorCase);

    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& errorDescription() const { return description_; }

    friend bool operator==(const EvaluationError& a, const EvaluationError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string description_;
};

}  // namespace brisane::DehazeEvaluator
