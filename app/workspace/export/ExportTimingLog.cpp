#include "app/workspace/export/ExportTimingLog.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "Brisane/platform/Logging.h"

namespace quessel {

namespace {

// Seconds with two decimals and an "s", whatever the process locale.
std::string seconds(std::chrono::nanoseconds duration)
{
    char text[48];
    const double value = std::chrono::duration<double>(duration).count();
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, written.ptr) + "s";
}

}  // namespace

std::string exportTimingLine(std::string_view label, std::chrono::nanoseconds total,
                             const std::vector<ExportStageTiming>& stages)
{
    std::string line = "export " + std::string(label) + ": total " + seconds(total) + " [";
    for (std::size_t index = 0; index < stages.size(); ++index) {
        if (index > 0)
            line += ", ";
        line += stages[index].name + " " + seconds(stages[index].duration);
    }
    return line + "]";
}

void logExportTiming(std::string_view label, std::chrono::nanoseconds total, const std::vector<ExportStageTiming>& stages)
{
    brisane::logger(brisane::applicationLogSubsystem, "export")->info(exportTimingLine(label, total, stages));
}

}  // namespace quessel
