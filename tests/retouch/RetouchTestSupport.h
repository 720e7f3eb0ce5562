#pragma once

#include <opencv2/core.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Logging.h"
#include "Brisane/retouch/TileModel.h"

namespace quessel::test {

// Collects what the library logs under one category while it lives.
class LibraryLog {
public:
    explicit LibraryLog(std::string_view category) : logger_(brisane::libraryLogger(category))
    {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_pattern("%l: %v");
        logger_->sinks().push_back(sink_);
    }
    ~LibraryLog() { logger_->sinks().pop_back(); }
    std::string text() const
    {
        logger_->flush();
        return stream_.str();
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// A tile model that hands every tile back (or what `transform` makes of it), counting calls.
class FakeTileModel : public brisane::TileModel {
public:
    explicit FakeTileModel(int side) : side_(side) {}

    const std::string& modelVersion() const override { return version_; }
    int side() const override { return side_; }
    std::vector<float> denoiseTile(std::span<const float> tile) const override
    {
        const int call = calls_.fetch_add(1) + 1;
        std::vector<float> output(tile.begin(), tile.end());
        if (onTile)
            onTile(call, output);
        return output;
    }
    int calls() const { return calls_.load(); }

    // Called with the 1-based number of the call and the output to change (or throw from).
    std::function<void(int call, std::vector<float>& output)> onTile;

private:
    int side_;
    std::string version_ = "fake-tile-model-1";
    mutable std::atomic<int> calls_{0};
};

// Premultiplied 16-bit RGBA with random colour not above a random alpha (or opaque).
inline cv::Mat randomPremultiplied(int width, int height, int seed, bool opaque = false)
{
    cv::Mat mat(height, width, CV_16UC4);
    cv::RNG rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec4w& p = mat.at<cv::Vec4w>(y, x);
            p[3] = opaque ? 65535 : std::uint16_t(rng.uniform(0, 65536));
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint16_t(rng.uniform(0, int(p[3]) + 1));
        }
    return mat;
}

inline double largestDifference(const brisane::Image& a, const cv::Mat& b)
{
    return cv::norm(brisane::imagePixels(a), b, cv::NORM_INF);
}

}  // namespace quessel::test
