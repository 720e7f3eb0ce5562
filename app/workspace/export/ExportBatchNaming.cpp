/*
 * Reduces each frame to an item name and hands the whole list to the naming template in one call,
 * so that names are resolved with their siblings and the folder's existing names in view.
 */
#include "app/workspace/export/ExportBatchNaming.h"

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/export/ExportNamingTemplate.h"

namespace quessel {

std::string exportItemName(const brisane::NegativeConversionJob& frame)
{
    // Only the last extension goes: "roll.01.tif" gives "roll.01".
    std::string name = brisane::qsSourceURL(frame, frame.recipe.qsInputSource).stem().string();
    return name.empty() ? frame.displayName : name;
}

std::vector<std::string> batchExportFileNames(const std::vector<brisane::NegativeConversionJob>& frames,
                                              const ExportNamingTemplate& naming, std::string_view extension,
                                              const std::unordered_set<std::string>& existingNames,
                                              std::chrono::system_clock::time_point date)
{
    // Equal names are kept, so entry i belongs to frame i.
    std::vector<std::string> itemNames;
    itemNames.reserve(frames.size());
    for (const brisane::NegativeConversionJob& frame : frames)
        itemNames.push_back(exportItemName(frame));
    return naming.resolvedFileNames(itemNames, extension, existingNames, date);
}

}  // namespace quessel
