/*
 * Formats the stage durations of one exported frame as a single line of text and writes it to the
 * export log. Formatting is kept apart from logging, so the same measurements give a line with two
 * decimals at info level and, when debug is enabled, a second with six.
 */
#include "app/workspace/export/ExportTimingLog.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "Brisane/platform/Logging.h"

namespace quessel {

namespace {

// Seconds with `decimals` decimals and an "s", whatever the process locale.
std::string seconds(std::chrono::nanoseconds duration, int decimals)
{
    char text[48];
    const double value = std::chrono::duration<double>(duration).count();
    // to_chars writes no terminating NUL, so the string is built up to written.ptr. A 64-bit
    // nanosecond count has at most ten digits of whole seconds, so 48 characters hold it with six
    // decimals.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr) + "s";
}

}  // namespace

std::string exportTimingLine(std::string_view label, std::chrono::nanoseconds total,
                             const std::vector<ExportStageTiming>& stages, int decimals)
{
    std::string line = "export " + std::string(label) + ": total " + seconds(total, decimals) + " [";
    for (std::size_t index = 0; index < stages.size(); ++index) {
        if (index > 0)
            line += ", ";
        line += stages[index].name + " " + seconds(stages[index].duration, decimals);
    }
    return line + "]";
}

void logExportTiming(std::string_view label, std::chrono::nanoseconds total, const std::vector<ExportStageTiming>& stages)
{
    const std::shared_ptr<spdlog::logger> log = brisane::logger(brisane::applicationLogSubsystem, "export");
    log->info(exportTimingLine(label, total, stages));
    if (log->should_log(spdlog::level::debug))
        log->debug(exportTimingLine(label, total, stages, microsecondDecimals));
}

}  // namespace quessel
