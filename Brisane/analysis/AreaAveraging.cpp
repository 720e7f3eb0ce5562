#include "Brisane/analysis/AreaAveraging.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace brisane {

namespace {

// One weight of the averaging along one direction: source sample `source` adds `alpha` of
// itself to destination sample `destination` (both as offsets of samples, channels included).
struct Weight {
    int destination;
    int source;
    float alpha;
};

// The weights of shrinking `sourceSide` pixels to `destinationSide` by `scale`, destination by
// destination, each pixel's run in source order: the part-covered pixel before its run, the
// whole pixels, the part-covered one after (parts below 1/1000 of a pixel left out).
std::vector<Weight> weights(int sourceSide, int destinationSide, int channels, double scale)
{
    std::vector<Weight> table;
    table.reserve(static_cast<std::size_t>(sourceSide + destinationSide) * 2);
    for (int d = 0; d < destinationSide; ++d) {
        const double begin = d * scale;
        const double end = begin + scale;
        const double cellWidth = std::min(scale, sourceSide - begin);
        int first = static_cast<int>(std::ceil(begin));
        int last = static_cast<int>(std::floor(end));
        last = std::min(last, sourceSide - 1);
        first = std::min(first, last);
        if (first - begin > 1e-3)
            table.push_back({d * channels, (first - 1) * channels, static_cast<float>((first - begin) / cellWidth)});
        for (int s = first; s < last; ++s)
            table.push_back({d * channels, s * channels, static_cast<float>(1.0 / cellWidth)});
        if (end - last > 1e-3)
            table.push_back({d * channels, last * channels,
                             static_cast<float>(std::min(std::min(end - last, 1.0), cellWidth) / cellWidth)});
    }
    return table;
}

template <typename Out>
Out rounded(float v)
{
    if constexpr (std::is_same_v<Out, float>) {
        return v;
    } else {
        // Nearest, ties to even (the processor's rounding), held within the type's range.
        const long n = std::lrintf(v);
        return static_cast<Out>(std::clamp<long>(n, 0, 65535));
    }
}

// Rows `first` up to `end` of the destination.
template <typename In, typename Out>
void shrinkRows(const cv::Mat& source, cv::Mat& destination, const std::vector<Weight>& across,
                const std::vector<Weight>& down, const std::vector<int>& rowStart, int first, int end, float gain)
{
    const int width = destination.cols * destination.channels();
    std::vector<float> row(static_cast<std::size_t>(width));
    std::vector<float> sum(static_cast<std::size_t>(width), 0.0f);
    const int channels = source.channels();
    int current = down[static_cast<std::size_t>(rowStart[static_cast<std::size_t>(first)])].destination;
    auto write = [&](int y) {
        Out* out = destination.ptr<Out>(y);
        for (int x = 0; x < width; ++x)
            out[x] = rounded<Out>(sum[static_cast<std::size_t>(x)]);
    };
    for (int k = rowStart[static_cast<std::size_t>(first)]; k < rowStart[static_cast<std::size_t>(end)]; ++k) {
        const Weight& vertical = down[static_cast<std::size_t>(k)];
        const float beta = vertical.alpha;
        const In* s = source.ptr<In>(vertical.source);
        std::fill(row.begin(), row.end(), 0.0f);
        float* b = row.data();
        // An 8-bit sample counts as the 16-bit sample 257 times it (exact in float).
        auto value = [&](int i) { return static_cast<float>(s[i]) * gain; };
        if (channels == 3) {
            for (const Weight& w : across) {
                const float alpha = w.alpha;
                const float t0 = b[w.destination] + value(w.source) * alpha;
                const float t1 = b[w.destination + 1] + value(w.source + 1) * alpha;
                const float t2 = b[w.destination + 2] + value(w.source + 2) * alpha;
                b[w.destination] = t0;
                b[w.destination + 1] = t1;
                b[w.destination + 2] = t2;
            }
        } else {
            for (const Weight& w : across)
                for (int c = 0; c < channels; ++c)
                    b[w.destination + c] += value(w.source + c) * w.alpha;
        }
        if (vertical.destination != current) {
            write(current);
            for (int x = 0; x < width; ++x)
                sum[static_cast<std::size_t>(x)] = beta * row[static_cast<std::size_t>(x)];
            current = vertical.destination;
        } else {
            for (int x = 0; x < width; ++x)
                sum[static_cast<std::size_t>(x)] += beta * row[static_cast<std::size_t>(x)];
        }
    }
    write(current);
}

template <typename In, typename Out>
void shrink(const cv::Mat& source, cv::Mat& destination, double scaleX, double scaleY, float gain)
{
    const std::vector<Weight> across = weights(source.cols, destination.cols, source.channels(), scaleX);
    const std::vector<Weight> down = weights(source.rows, destination.rows, 1, scaleY);
    // Where each destination row's weights begin.
    std::vector<int> rowStart(static_cast<std::size_t>(destination.rows) + 1);
    int row = 0;
    for (std::size_t k = 0; k < down.size(); ++k)
        if (k == 0 || down[k].destination != down[k - 1].destination)
            rowStart[static_cast<std::size_t>(row++)] = static_cast<int>(k);
    rowStart[static_cast<std::size_t>(destination.rows)] = static_cast<int>(down.size());
    tbb::parallel_for(tbb::blocked_range<int>(0, destination.rows, 4), [&](const tbb::blocked_range<int>& rows) {
        shrinkRows<In, Out>(source, destination, across, down, rowStart, rows.begin(), rows.end(), gain);
    });
}

}  // namespace

std::optional<cv::Mat> shrinkByAreaAveraging(const cv::Mat& source, cv::Size size)
{
    if (source.empty() || size.width <= 0 || size.height <= 0 || source.channels() > 4)
        return std::nullopt;
    const double scaleX = 1.0 / (static_cast<double>(size.width) / source.cols);
    const double scaleY = 1.0 / (static_cast<double>(size.height) / source.rows);
    if (scaleX < 1.0 || scaleY < 1.0)
        return std::nullopt;
    const int wholeX = static_cast<int>(scaleX);
    const int wholeY = static_cast<int>(scaleY);
    if (std::abs(scaleX - wholeX) < DBL_EPSILON && std::abs(scaleY - wholeY) < DBL_EPSILON)
        return std::nullopt;
    const int channels = source.channels();
    cv::Mat destination;
    switch (source.depth()) {
    case CV_8U:
        destination.create(size, CV_MAKETYPE(CV_16U, channels));
        shrink<std::uint8_t, std::uint16_t>(source, destination, scaleX, scaleY, 257.0f);
        break;
    case CV_16U:
        destination.create(size, CV_MAKETYPE(CV_16U, channels));
        shrink<std::uint16_t, std::uint16_t>(source, destination, scaleX, scaleY, 1.0f);
        break;
    case CV_32F:
        destination.create(size, CV_MAKETYPE(CV_32F, channels));
        shrink<float, float>(source, destination, scaleX, scaleY, 1.0f);
        break;
    default: return std::nullopt;
    }
    return destination;
}

}  // namespace brisane
