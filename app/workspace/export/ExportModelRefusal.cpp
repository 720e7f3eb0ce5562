/*
 * Builds the exception that ends a frame's export when a retouching model it needs is missing,
 * pairing a kind that code can test with the full sentence for the user. The constructor is
 * private, so outside code gets its refusals from the two factories, which keep kind and wording
 * matched.
 */
#include "app/workspace/export/ExportModelRefusal.h"

namespace quessel {

ExportModelRefusal::ExportModelRefusal(Kind kind, const std::string& message)
    : std::runtime_error(message)
    , kind_(kind)
{
}

ExportModelRefusal ExportModelRefusal::denoiseModelUnavailable(bool installed)
{
    // A model that is installed but failed to load may load after a restart, so only this sentence
    // suggests one.
    if (installed)
        return {Kind::denoiseModelUnavailable, "This frame uses Denoise, and the denoise model did not load, so nothing "
                                               "was written. Quit and reopen Quessel to try again."};
    return {Kind::denoiseModelUnavailable, "This frame uses Denoise, and the denoise model is not installed in this "
                                           "copy of Quessel, so nothing was written."};
}

ExportModelRefusal ExportModelRefusal::sharpenModelUnavailable(bool installed)
{
    if (installed)
        return {Kind::sharpenModelUnavailable,
                "This frame uses sharpening from an earlier version, and the sharpen model did not load, so nothing "
                "was written. Quit and reopen Quessel to try again."};
    return {Kind::sharpenModelUnavailable,
            "This frame uses sharpening from an earlier version, and the sharpen model is not installed in this copy "
            "of Quessel, so nothing was written."};
}

}  // namespace quessel
