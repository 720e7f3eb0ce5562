#include "Brisane/platform/Logging.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace brisane {

namespace {

// The loggers made so far, by name. Work on a queue that lives as long as the process (a model
// load, a scene analysis) may log while the program's exit destroys static objects, spdlog's
// registry among them: so the loggers are kept here, made once and never destroyed, and never
// go through that registry.
class Loggers {
public:
    static Loggers& shared()
    {
        static Loggers* const loggers = new Loggers;
        return *loggers;
    }

    std::shared_ptr<spdlog::logger> named(std::string name)
    {
        std::lock_guard lock(mutex_);
        auto existing = loggers_.find(name);
        if (existing != loggers_.end())
            return existing->second;
        auto made = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        made->set_pattern("%Y-%m-%d %H:%M:%S.%e [%n] %l: %v");
        loggers_.emplace(std::move(name), made);
        return made;
    }

    void flushAll()
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, logger] : loggers_)
            logger->flush();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
};

}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view subsystem, std::string_view category)
{
    return Loggers::shared().named(std::string(subsystem) + "." + std::string(category));
}

void flushLoggers()
{
    Loggers::shared().flushAll();
}

}  // namespace brisane
