/*
 * Opens FFmpeg's two libraries at run time and fills one table with their functions. The first
 * shared() call loads them, has findIn() look up each function, then routes FFmpeg's messages to
 * the program's log. Later calls reuse that result.
 */
#include "Brisane/io/AvCodecLibrary.h"

#include <cstdarg>
#include <optional>
#include <string_view>

#include <spdlog/spdlog.h>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

#include "Brisane/io/SystemLibrary.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

namespace {

decltype(&::av_log_format_line2) formatLogLine = nullptr;

// FFmpeg's log callback: a message of a warning or worse, one line of the program's log.
void logToProgramLog(void* context, int level, const char* format, va_list arguments)
{
    // FFmpeg's levels rise as messages matter less: a warning is 24, so information at 32 is
    // dropped.
    if (level > AV_LOG_WARNING || !formatLogLine)
        return;
    thread_local int printPrefix = 1;  // FFmpeg's own state: whether the next piece starts a line
    char line[1024];
    formatLogLine(context, level, format, arguments, line, sizeof line, &printPrefix);
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty())
        libraryLogger("Loader")->debug("FFmpeg: {}", text);
}

std::optional<AvCodecLibrary> loadAvCodecLibrary()
{
    // The headers' major version picks the file: 60 gives libavcodec.so.60.
    const SystemLibrary codecLibrary("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "HEIF files");
    const SystemLibrary utilityLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "HEIF files");
    AvCodecLibrary library;
    if (!codecLibrary.loaded() || !utilityLibrary.loaded() || !library.findIn(codecLibrary, utilityLibrary))
        return std::nullopt;
    // Set before the callback is installed, which drops every message while this is null.
    formatLogLine = library.av_log_format_line2;
    library.av_log_set_callback(logToProgramLog);
    return library;
}

}  // namespace

bool AvCodecLibrary::findIn(const SystemLibrary& codecLibrary, const SystemLibrary& utilityLibrary)
{
    bool found = true;
    {
        const SystemLibrary& library = codecLibrary;
        // The list expands straight after `found`, so each entry must begin with an operator that
        // continues the expression.
        found = found BRISANE_AVCODEC_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
    }
    {
        const SystemLibrary& library = utilityLibrary;
        found = found BRISANE_AVUTIL_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
    }
    return found;
}

const AvCodecLibrary* AvCodecLibrary::shared()
{
    // A failed load is kept too: later calls return null without trying again.
    static const std::optional<AvCodecLibrary> library = loadAvCodecLibrary();
    return library ? &*library : nullptr;
}

}  // namespace brisane
