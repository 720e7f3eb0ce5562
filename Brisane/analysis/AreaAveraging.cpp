#include "Brisane/analysis/AreaAveraging.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Brisane/engine/pipeline/Pixel4.h"
#include "Brisane/platform/LargeMat.h"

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

// The sums of one destination pixel's channels, each in a register of its own (an array of
// sums indexed in a loop was kept in memory, each addition waiting for the store of the one
// before); four 16-bit channels are widened and summed as one vector, lane by lane the same
// products and sums.
template <typename In, int Channels>
struct ChannelSums {
    float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;

    explicit ChannelSums(const In* /*rowEnd*/) {}

    void add(const In* s, const Weight& w, const float* levels)
    {
        auto value = [&](int i) {
            if constexpr (std::is_same_v<In, std::uint8_t>)
                return levels[s[i]];
            else
                return static_cast<float>(s[i]);
        };
        const float alpha = w.alpha;
        t0 = t0 + value(w.source) * alpha;
        if constexpr (Channels > 1)
            t1 = t1 + value(w.source + 1) * alpha;
        if constexpr (Channels > 2)
            t2 = t2 + value(w.source + 2) * alpha;
        if constexpr (Channels > 3)
            t3 = t3 + value(w.source + 3) * alpha;
    }

    void store(float* out) const
    {
        out[0] = t0;
        if constexpr (Channels > 1)
            out[1] = t1;
        if constexpr (Channels > 2)
            out[2] = t2;
        if constexpr (Channels > 3)
            out[3] = t3;
    }
};

typedef std::int32_t Integers4 __attribute__((vector_size(16)));

template <>
struct ChannelSums<std::uint16_t, 4> {
    typedef std::uint16_t Samples4 __attribute__((vector_size(8)));
    pixel4::Pixel4 t = pixel4::splat(0.0f);

    explicit ChannelSums(const std::uint16_t* /*rowEnd*/) {}

    void add(const std::uint16_t* s, const Weight& w, const float*)
    {
        Samples4 v;
        std::memcpy(&v, s + w.source, sizeof v);
        // Through signed integers, which the processor turns into floats four at a time.
        const Integers4 wide = __builtin_convertvector(v, Integers4);
        t = t + __builtin_convertvector(wide, pixel4::Pixel4) * pixel4::splat(w.alpha);
    }

    void store(float* out) const { pixel4::store(out, t); }
};

// Three 8-bit samples as one vector of four (the fourth lane, the next pixel's first sample or
// nothing at the row's end, is never stored); each sample is 257 times its value, exact in float
// as the levels table holds it.
template <>
struct ChannelSums<std::uint8_t, 3> {
    pixel4::Pixel4 t = pixel4::splat(0.0f);
    const std::uint8_t* rowEnd;

    explicit ChannelSums(const std::uint8_t* end) : rowEnd(end) {}

    void add(const std::uint8_t* s, const Weight& w, const float*)
    {
        const std::uint8_t* p = s + w.source;
        std::uint32_t bytes = 0;
        if (p + 4 <= rowEnd)
            std::memcpy(&bytes, p, sizeof bytes);
        else
            bytes = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        // Widened to 32-bit integers and turned into floats, four at a time.
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero);
        const pixel4::Pixel4 values = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
        t = t + (values * pixel4::splat(257.0f)) * pixel4::splat(w.alpha);
    }

    void store(float* out) const { std::memcpy(out, &t, 3 * sizeof(float)); }
};

// The horizontal sums of one source row: each destination sample is the sum of its weighted
// source samples, added in the order of the weights (the order OpenCV adds them in, which the
// result's last bits depend on). Two destination pixels are summed side by side, so that the
// processor adds into one while the other's addition is still under way; each keeps its order.
template <typename In, int Channels>
void sumAcross(const In* s, int sourceWidth, const std::vector<Weight>& across, const std::vector<int>& spanStart,
               int destinationWidth, const float* levels, float* row)
{
    const In* rowEnd = s + static_cast<std::ptrdiff_t>(sourceWidth) * Channels;
    const Weight* w = across.data();
    auto runEnd = [&](int d) { return across.data() + spanStart[static_cast<std::size_t>(d) + 1]; };
    int d = 0;
    for (; d + 1 < destinationWidth; d += 2) {
        const Weight* endA = runEnd(d);
        const Weight* endB = runEnd(d + 1);
        const Weight* a = w;
        const Weight* b = endA;
        ChannelSums<In, Channels> sumA(rowEnd), sumB(rowEnd);
        for (; a != endA && b != endB; ++a, ++b) {
            sumA.add(s, *a, levels);
            sumB.add(s, *b, levels);
        }
        for (; a != endA; ++a)
            sumA.add(s, *a, levels);
        for (; b != endB; ++b)
            sumB.add(s, *b, levels);
        sumA.store(row + d * Channels);
        sumB.store(row + (d + 1) * Channels);
        w = endB;
    }
    if (d < destinationWidth) {
        ChannelSums<In, Channels> sum(rowEnd);
        for (const Weight* end = runEnd(d); w != end; ++w)
            sum.add(s, *w, levels);
        sum.store(row + d * Channels);
    }
}

// `sum` set to (or, `adding`, increased by) `beta` times `row`, four samples at a time: the same
// product and sum for each sample.
void weighRow(const float* row, float beta, int width, float* sum, bool adding)
{
    const pixel4::Pixel4 weight = pixel4::splat(beta);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const pixel4::Pixel4 weighed = weight * pixel4::load(row + x);
        pixel4::store(sum + x, adding ? pixel4::load(sum + x) + weighed : weighed);
    }
    for (; x < width; ++x)
        sum[x] = adding ? sum[x] + beta * row[x] : beta * row[x];
}

// Rows `first` up to `end` of the destination.
template <typename In, typename Out, int Channels>
void shrinkRows(const cv::Mat& source, cv::Mat& destination, const std::vector<Weight>& across,
                const std::vector<int>& spanStart, const std::vector<Weight>& down, const std::vector<int>& rowStart,
                int first, int end)
{
    const int width = destination.cols * Channels;
    std::vector<float> row(static_cast<std::size_t>(width));
    std::vector<float> sum(static_cast<std::size_t>(width), 0.0f);
    // An 8-bit sample counts as the 16-bit sample 257 times it (exact in float).
    static const std::array<float, 256> levels = [] {
        std::array<float, 256> table{};
        for (int v = 0; v < 256; ++v)
            table[static_cast<std::size_t>(v)] = static_cast<float>(v) * 257.0f;
        return table;
    }();
    int current = down[static_cast<std::size_t>(rowStart[static_cast<std::size_t>(first)])].destination;
    auto write = [&](int y) {
        Out* out = destination.ptr<Out>(y);
        for (int x = 0; x < width; ++x)
            out[x] = rounded<Out>(sum[static_cast<std::size_t>(x)]);
    };
    // A source row that straddles two destination rows is the last of one run of weights and the
    // first of the next: its horizontal sums are taken once for both.
    int summed = -1;
    for (int k = rowStart[static_cast<std::size_t>(first)]; k < rowStart[static_cast<std::size_t>(end)]; ++k) {
        const Weight& vertical = down[static_cast<std::size_t>(k)];
        const float beta = vertical.alpha;
        if (vertical.source != summed)
            sumAcross<In, Channels>(source.ptr<In>(vertical.source), source.cols, across, spanStart,
                                    destination.cols, levels.data(), row.data());
        summed = vertical.source;
        if (vertical.destination != current) {
            write(current);
            weighRow(row.data(), beta, width, sum.data(), false);
            current = vertical.destination;
        } else {
            weighRow(row.data(), beta, width, sum.data(), true);
        }
    }
    write(current);
}

template <typename In, typename Out, int Channels>
void shrink(const cv::Mat& source, cv::Mat& destination, double scaleX, double scaleY)
{
    const std::vector<Weight> across = weights(source.cols, destination.cols, Channels, scaleX);
    const std::vector<Weight> down = weights(source.rows, destination.rows, 1, scaleY);
    // Where each destination sample's and each destination row's weights begin.
    auto starts = [](const std::vector<Weight>& table, int count) {
        std::vector<int> start(static_cast<std::size_t>(count) + 1);
        int next = 0;
        for (std::size_t k = 0; k < table.size(); ++k)
            if (k == 0 || table[k].destination != table[k - 1].destination)
                start[static_cast<std::size_t>(next++)] = static_cast<int>(k);
        start[static_cast<std::size_t>(count)] = static_cast<int>(table.size());
        return start;
    };
    const std::vector<int> spanStart = starts(across, destination.cols);
    const std::vector<int> rowStart = starts(down, destination.rows);
    tbb::parallel_for(tbb::blocked_range<int>(0, destination.rows, 4), [&](const tbb::blocked_range<int>& rows) {
        shrinkRows<In, Out, Channels>(source, destination, across, spanStart, down, rowStart, rows.begin(),
                                      rows.end());
    });
}

template <typename In, typename Out>
void shrinkChannels(const cv::Mat& source, cv::Mat& destination, double scaleX, double scaleY)
{
    switch (source.channels()) {
    case 1: shrink<In, Out, 1>(source, destination, scaleX, scaleY); break;
    case 2: shrink<In, Out, 2>(source, destination, scaleX, scaleY); break;
    case 3: shrink<In, Out, 3>(source, destination, scaleX, scaleY); break;
    default: shrink<In, Out, 4>(source, destination, scaleX, scaleY); break;
    }
}

}  // namespace

std::optional<cv::Mat> shrinkByAreaAveraging(const cv::Mat& source, cv::Size size)
{
    const int depth = source.depth();
    if (source.empty() || size.width <= 0 || size.height <= 0 || source.channels() > 4 ||
        (depth != CV_8U && depth != CV_16U && depth != CV_32F))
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
    // Written once, in bands of rows: from one huge page on, on huge pages.
    const int type = CV_MAKETYPE(depth == CV_32F ? CV_32F : CV_16U, channels);
    cv::Mat destination = allocateLargeMat(size.height, size.width, type, hugePageSize);
    if (depth == CV_8U)
        shrinkChannels<std::uint8_t, std::uint16_t>(source, destination, scaleX, scaleY);
    else if (depth == CV_16U)
        shrinkChannels<std::uint16_t, std::uint16_t>(source, destination, scaleX, scaleY);
    else
        shrinkChannels<float, float>(source, destination, scaleX, scaleY);
    return destination;
}

}  // namespace brisane
