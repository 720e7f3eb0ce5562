#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quessel {

// How long one timed stage of an export took ("decode", "analyze", "render", "write" …).
struct ExportStageTiming {
    std::string name;
    std::chrono::nanoseconds duration{};

    friend bool operator==(const ExportStageTiming&, const ExportStageTiming&) = default;
};

// The diagnostic line of one exported frame, e.g.
// "export frame_012 (failed): total 1.84s [decode 1.20s, analyze 0.61s]", the seconds with
// `decimals` decimals.
std::string exportTimingLine(std::string_view label, std::chrono::nanoseconds total,
                             const std::vector<ExportStageTiming>& stages, int decimals = 2);
inline constexpr int microsecondDecimals = 6;
// Writes that line at info level to the application's "export" log, and when that log is set to
// debug level the same line to the microsecond (for measurements: short steps round to 0.01 s).
void logExportTiming(std::string_view label, std::chrono::nanoseconds total, const std::vector<ExportStageTiming>& stages);

}  // namespace quessel
