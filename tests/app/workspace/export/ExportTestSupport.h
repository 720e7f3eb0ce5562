#pragma once

// What the export tests share: small pictures, a capture of the "export" log, and waiting for
// the worker calls a gate holds.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Logging.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel::test {

inline brisane::Image colourImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)), brisane::ColorSpace::sRGB());
}

// The lines of the export log written while it lives, as their messages alone.
class ExportLogCapture {
public:
    ExportLogCapture()
        : logger_(brisane::logger(brisane::applicationLogSubsystem, "export"))
        , sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256))
    {
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
    }
    ~ExportLogCapture()
    {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines = sink_->last_formatted();
        for (std::string& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
        }
        return lines;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace quessel::test
