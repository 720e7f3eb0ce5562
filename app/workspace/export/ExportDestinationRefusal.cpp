/*
 * Builds the errors that refuse an export destination: each factory words the sentence for what()
 * and keeps the bare file name beside it, so that a caller can tell the cases apart by kind
 * without parsing text.
 */
#include "app/workspace/export/ExportDestinationRefusal.h"

namespace quessel {

ExportDestinationRefusal::ExportDestinationRefusal(Kind kind, std::string name, const std::string& message)
    : std::runtime_error(message)
    , kind_(kind)
    , name_(std::move(name))
{
}

ExportDestinationRefusal ExportDestinationRefusal::wouldReplaceOriginalScan(std::string sourceName)
{
    // Composed before the return statement moves `sourceName` away.
    const std::string message = "This would replace an original scan (" + sourceName
                                + "). Choose a different name or folder.";
    return {Kind::wouldReplaceOriginalScan, std::move(sourceName), message};
}

ExportDestinationRefusal ExportDestinationRefusal::destinationKeptAppearing(std::string fileName)
{
    const std::string message = "Other files kept appearing at " + fileName
                                + " while it was being saved, so nothing was replaced. Export it again.";
    return {Kind::destinationKeptAppearing, std::move(fileName), message};
}

}  // namespace quessel
