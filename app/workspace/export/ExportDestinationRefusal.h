#pragma once

#include <stdexcept>
#include <string>

namespace quessel {

// Why the model would not write an export where it was asked to; the message is the
// user-facing sentence.
class ExportDestinationRefusal : public std::runtime_error {
public:
    enum class Kind { wouldReplaceOriginalScan, destinationKeptAppearing };

    // `sourceName`: the last path component of the queued file the export would replace.
    static ExportDestinationRefusal wouldReplaceOriginalScan(std::string sourceName);
    // `fileName`: the name the batch tried to use.
    static ExportDestinationRefusal destinationKeptAppearing(std::string fileName);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }

private:
    ExportDestinationRefusal(Kind kind, std::string name, const std::string& message);
    Kind kind_;
    std::string name_;
};

}  // namespace quessel
