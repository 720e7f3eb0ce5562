#pragma once

// Helpers of the scene-analysis tests: a collector of the "RVSceneAnalysis" log lines, synthetic
// images and small grids.

#include <opencv2/core.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Brisane/platform/ImageMat.h"
#include "app/scene/SceneAnalysisLog.h"

namespace quessel::test {

// Collects what scene analysis logs while it lives, one line a message without level or time.
class SceneLog {
public:
    SceneLog() : logger_(sceneAnalysisLogger())
    {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_pattern("%v");
        logger_->sinks().push_back(sink_);
    }
    ~SceneLog() { logger_->sinks().pop_back(); }
    SceneLog(const SceneLog&) = delete;
    SceneLog& operator=(const SceneLog&) = delete;

    std::vector<std::string> lines() const
    {
        logger_->flush();
        std::vector<std::string> result;
        std::istringstream in(stream_.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// An 8-bit sRGB RGB image of one colour.
inline brisane::Image solidImage(int width, int height, cv::Vec3b rgb)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(rgb[0], rgb[1], rgb[2])),
                              brisane::ColorSpace::sRGB());
}

// An 8-bit sRGB RGB image from its pixels (R, G, B order).
inline brisane::Image imageOf(const cv::Mat& rgb)
{
    return brisane::makeImage(rgb.clone(), brisane::ColorSpace::sRGB());
}

}  // namespace quessel::test
