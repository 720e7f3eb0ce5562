#pragma once

#include <stdexcept>
#include <string>

namespace quessel {

// Why the model would not export a frame it cannot render as the user sees it: a retouching
// model that is missing, or a stage this copy cannot make for an export. Nothing is
// written; the message is the user-facing sentence.
class ExportModelRefusal : public std::runtime_error {
public:
    enum class Kind {
        denoiseModelUnavailable,
        sharpenModelUnavailable,
    };

    // `installed`: the model file ships with this copy, so its load failed.
    static ExportModelRefusal denoiseModelUnavailable(bool installed);
    static ExportModelRefusal sharpenModelUnavailable(bool installed);

    Kind kind() const { return kind_; }

private:
    ExportModelRefusal(Kind kind, const std::string& message);
    Kind kind_;
};

}  // namespace quessel
