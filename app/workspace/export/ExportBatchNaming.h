#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brisane {
class NegativeConversionJob;
}

namespace quessel {

struct ExportNamingTemplate;

// The name a frame gives "{name}": the file it is decoded from (under its recipe's input
// source) without its extension, or its display name when that is empty.
std::string exportItemName(const brisane::NegativeConversionJob& frame);

// One file name per frame, in order, by the template over the frames' item names, the run's
// extension and date and the names already in the folder.
std::vector<std::string> batchExportFileNames(const std::vector<brisane::NegativeConversionJob>& frames,
                                              const ExportNamingTemplate& naming, std::string_view extension,
                                              const std::unordered_set<std::string>& existingNames,
                                              std::chrono::system_clock::time_point date);

}  // namespace quessel
