/*
 * Builds each error with its sentence already composed, so what() only hands out a stored string
 * and allocates nothing. The two-argument constructor is private, which leaves the static factory
 * as the way for callers to attach a version.
 */
#include "Brisane/engine/EngineError.h"

namespace brisane {

namespace {

std::string describe(EngineError::Case errorCase, const std::string& version)
{
    switch (errorCase) {
    case EngineError::Case::unknownProfileVersion:
        return "This frame was saved by a newer version of Quessel (conversion profile " + version
            + "). It cannot be shown or exported by this version. Update Quessel to open it.";
    case EngineError::Case::renderFailed: return "Preview render failed";
    case EngineError::Case::analysisFailed: return "Scan analysis failed";
    case EngineError::Case::filmTypeAnalysisRequired: return "Automatic film-type analysis is required before conversion.";
    case EngineError::Case::exportRenderFailed: return "The image could not be rendered for export. Nothing was written.";
    }
    return {};
}

}  // namespace

EngineError::EngineError(Case errorCase)
    : EngineError(errorCase, std::string())
{
}

// Members initialise in declaration order, so version_ already holds the moved string when
// describe reads it. Declaring description_ before version_ would break that.
EngineError::EngineError(Case errorCase, std::string version)
    : case_(errorCase), version_(std::move(version)), description_(describe(case_, version_))
{
}

EngineError EngineError::unknownProfileVersion(std::string version)
{
    return EngineError(Case::unknownProfileVersion, std::move(version));
}

}  // namespace brisane
