/*
 * Turns an error case into its fixed sentence once, at construction, and the error keeps its own
 * copy for what() to return.
 */
#include "Brisane/engine/dehaze/DehazeEvaluationError.h"

namespace brisane::DehazeEvaluator {

namespace {

const char* sentence(EvaluationError::Case errorCase)
{
    using Case = EvaluationError::Case;
    switch (errorCase) {
    case Case::invalidExtent: return "The Dehaze input has no usable extent.";
    case Case::evidenceRenderFailed: return "The fixed-resolution Dehaze evidence could not be rendered.";
    case Case::missingEvidence: return "Dehaze requires fixed-resolution airlight evidence.";
    case Case::mismatchedEvidence: return "The supplied Dehaze evidence belongs to a different replay version.";
    case Case::kernelUnavailable: return "The Dehaze kernel could not be compiled.";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the text must not
    // be null, since a std::string is built from it.
    return "";
}

}  // namespace

EvaluationError::EvaluationError(Case errorCase) : case_(errorCase), description_(sentence(errorCase)) {}

}  // namespace brisane::DehazeEvaluator
