#include "Brisane/analysis/LbpCascade.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BRISANE_LBP_EIGHT_AT_A_TIME 1
#endif

#include <algorithm>
#include <string>

#include <opencv2/imgproc.hpp>

namespace brisane {

namespace {

// OpenCV lowers each stage's threshold by this much when it reads a cascade.
constexpr float stageThresholdEpsilon = 1e-5f;
constexpr int categoryCount = 256;
constexpr int leftCodeWords = categoryCount / 32;
// A stump's internal node: left, right, feature, then the left codes' words.
constexpr int stumpNodeLength = 3 + leftCodeWords;

std::optional<LbpCascade::Stump> readStump(const cv::FileNode& tree)
{
    const cv::FileNode node = tree["internalNodes"];
    const cv::FileNode leaves = tree["leafValues"];
    if (node.empty() || leaves.empty() || node.size() != stumpNodeLength || leaves.size() != 2)
        return std::nullopt;
    LbpCascade::Stump stump;
    stump.feature = static_cast<int>(node[2]);
    for (int word = 0; word < leftCodeWords; ++word)
        stump.leftCodes[static_cast<std::size_t>(word)] = static_cast<int>(node[3 + word]);
    stump.left = static_cast<float>(leaves[0]);
    stump.right = static_cast<float>(leaves[1]);
    return stump;
}

// A feature's block, when its 3 × 3 blocks lie in the window.
std::optional<cv::Rect> readFeature(const cv::FileNode& feature, cv::Size window)
{
    const cv::FileNode rect = feature["rect"];
    if (rect.empty() || rect.size() != 4)
        return std::nullopt;
    const cv::Rect block(static_cast<int>(rect[0]), static_cast<int>(rect[1]), static_cast<int>(rect[2]),
                         static_cast<int>(rect[3]));
    // OpenCV refuses a block that starts outside the window; the 3 × 3 blocks must end inside it.
    auto inside = [](std::int64_t start, std::int64_t side, std::int64_t windowSide) {
        return start >= 0 && start < windowSide && side >= 0 && start + 3 * side <= windowSide;
    };
    if (!inside(block.x, block.width, window.width) || !inside(block.y, block.height, window.height))
        return std::nullopt;
    return block;
}

// The scales OpenCV searches for windows of exactly `size`, with its own arithmetic: the factors
// 1, f, f², … (as floats) whose rounded window is `size`, or the nearest when none is.
std::vector<float> scalesFor(cv::Size window, cv::Size image, cv::Size size, double scaleFactor)
{
    std::vector<float> all;
    for (double factor = 1;; factor *= scaleFactor) {
        const cv::Size scaled(cvRound(window.width * factor), cvRound(window.height * factor));
        if (scaled.width > image.width || scaled.height > image.height)
            break;
        all.push_back(static_cast<float>(factor));
    }
    auto windowAt = [&](float scale) {
        return cv::Size(cvRound(static_cast<float>(window.width) * scale), cvRound(static_cast<float>(window.height) * scale));
    };
    std::vector<float> scales;
    for (const float scale : all) {
        const cv::Size scaled = windowAt(scale);
        if (scaled.width > size.width || scaled.height > size.height)
            break;
        if (scaled.width >= size.width && scaled.height >= size.height)
            scales.push_back(scale);
    }
    if (scales.empty() && !all.empty()) {
        auto distance = [&](float scale) {
            const cv::Size scaled = windowAt(scale);
            return static_cast<double>((size.width - scaled.width) * (size.width - scaled.width)
                                       + (size.height - scaled.height) * (size.height - scaled.height));
        };
        std::size_t nearest = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (distance(all[nearest]) > distance(all[i]))
                nearest = i;
        scales.push_back(all[nearest]);
    }
    return scales;
}

// The integral image of one scale, searched at every `step`-th column: split into `step`
// planes, plane p holding the columns p, p + step, p + 2·step, …, so that the windows of a row
// read their corners from consecutive places. Each row is padded, so that eight windows read
// from the last window of a row on stay inside the planes.
struct ScaleScan {
    int stride = 0;                              // a plane row's length
    std::vector<std::int32_t> planes;
    std::vector<std::array<std::ptrdiff_t, 16>> corners;  // each feature's 4 × 4 block corners from a window's origin
};

ScaleScan scanOf(const cv::Mat& sums, int step, const std::vector<cv::Rect>& features)
{
    ScaleScan scan;
    const int planeWidth = (sums.cols + step - 1) / step;
    scan.stride = planeWidth + 16;
    const std::size_t planeSize = static_cast<std::size_t>(scan.stride) * static_cast<std::size_t>(sums.rows);
    scan.planes.assign(planeSize * static_cast<std::size_t>(step), 0);
    for (int y = 0; y < sums.rows; ++y) {
        const std::int32_t* row = sums.ptr<std::int32_t>(y);
        for (int p = 0; p < step; ++p) {
            std::int32_t* out = scan.planes.data() + planeSize * static_cast<std::size_t>(p)
                + static_cast<std::size_t>(y) * static_cast<std::size_t>(scan.stride);
            for (int x = p, j = 0; x < sums.cols; x += step, ++j)
                out[j] = row[x];
        }
    }
    scan.corners.resize(features.size());
    for (std::size_t f = 0; f < features.size(); ++f) {
        const cv::Rect& block = features[f];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const int dx = block.x + c * block.width;
                const int dy = block.y + r * block.height;
                scan.corners[f][static_cast<std::size_t>(4 * r + c)] = static_cast<std::ptrdiff_t>(planeSize) * (dx % step)
                    + static_cast<std::ptrdiff_t>(dy) * scan.stride + dx / step;
            }
    }
    return scan;
}

// The LBP code of a feature at the window whose origin is `window`: a bit for each of the eight
// outer blocks, set when its sum is not below the centre block's, clockwise from the top left.
int lbpCode(const std::int32_t* window, const std::array<std::ptrdiff_t, 16>& corners)
{
    // Modulo 2^32, as the integral image's sums are: a block's sum is right even where they wrap.
    auto corner = [&](int k) { return static_cast<std::uint32_t>(window[corners[static_cast<std::size_t>(k)]]); };
    auto block = [&](int r, int c) {
        return static_cast<std::int32_t>(corner(4 * r + c) - corner(4 * r + c + 1) - corner(4 * (r + 1) + c)
                                         + corner(4 * (r + 1) + c + 1));
    };
    const int centre = block(1, 1);
    return (block(0, 0) >= centre ? 128 : 0) | (block(0, 1) >= centre ? 64 : 0) | (block(0, 2) >= centre ? 32 : 0)
        | (block(1, 2) >= centre ? 16 : 0) | (block(2, 2) >= centre ? 8 : 0) | (block(2, 1) >= centre ? 4 : 0)
        | (block(2, 0) >= centre ? 2 : 0) | (block(1, 0) >= centre ? 1 : 0);
}

bool takesLeft(const LbpCascade::Stump& stump, int code)
{
    return ((static_cast<std::uint32_t>(stump.leftCodes[static_cast<std::size_t>(code >> 5)]) >> (code & 31)) & 1u) != 0;
}

// As OpenCV rates a window: 1 when every stage passes it, else minus the index of the stage that
// rejects it (0 for the first).
int rateWindow(const LbpCascade& cascade, const ScaleScan& scan, const std::int32_t* window)
{
    const LbpCascade::Stump* stump = cascade.stumps.data();
    for (std::size_t s = 0; s < cascade.stages.size(); ++s) {
        const LbpCascade::Stage& stage = cascade.stages[s];
        double sum = 0;
        for (int t = 0; t < stage.stumpCount; ++t, ++stump)
            sum += takesLeft(*stump, lbpCode(window, scan.corners[static_cast<std::size_t>(stump->feature)])) ? stump->left
                                                                                                             : stump->right;
        if (sum < stage.threshold)
            return -static_cast<int>(s);
    }
    return 1;
}

void rateRowPortably(const LbpCascade& cascade, const ScaleScan& scan, const std::int32_t* row, int count, int* ratings)
{
    for (int j = 0; j < count; ++j)
        ratings[j] = rateWindow(cascade, scan, row + j);
}

#ifdef BRISANE_LBP_EIGHT_AT_A_TIME

#define BRISANE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Lanes of `value` where `sum` is not below `centre`, else 0.
BRISANE_AVX2_INLINE __m256i codeBit(__m256i centre, __m256i sum, int value)
{
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(centre, sum), _mm256_set1_epi32(value));
}

BRISANE_AVX2_INLINE __m256i cornerSums(const std::int32_t* windows, const std::array<std::ptrdiff_t, 16>& corners, std::size_t k)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(windows + corners[k]));
}

// The differences down the four corner columns from corner row r to the next, given row r.
BRISANE_AVX2_INLINE void downCorners(const std::int32_t* windows, const std::array<std::ptrdiff_t, 16>& corners, std::size_t r,
                                     __m256i (&row)[4], __m256i (&down)[4])
{
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c) {
        const __m256i next = cornerSums(windows, corners, 4 * (r + 1) + c);
        down[c] = _mm256_sub_epi32(row[c], next);
        row[c] = next;
    }
}

// lbpCode of eight consecutive windows: each block's sum is the difference of two corner
// columns' differences down its sides, each corner read once.
BRISANE_AVX2_INLINE __m256i lbpCodes(const std::int32_t* windows, const std::array<std::ptrdiff_t, 16>& corners)
{
    __m256i row[4];
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c)
        row[c] = cornerSums(windows, corners, c);
    __m256i down[4];
    downCorners(windows, corners, 0, row, down);
    const __m256i b00 = _mm256_sub_epi32(down[0], down[1]);
    const __m256i b01 = _mm256_sub_epi32(down[1], down[2]);
    const __m256i b02 = _mm256_sub_epi32(down[2], down[3]);
    downCorners(windows, corners, 1, row, down);
    const __m256i b10 = _mm256_sub_epi32(down[0], down[1]);
    const __m256i centre = _mm256_sub_epi32(down[1], down[2]);
    const __m256i b12 = _mm256_sub_epi32(down[2], down[3]);
    const __m256i top = _mm256_or_si256(_mm256_or_si256(codeBit(centre, b00, 128), codeBit(centre, b01, 64)),
                                        _mm256_or_si256(codeBit(centre, b02, 32), codeBit(centre, b12, 16)));
    downCorners(windows, corners, 2, row, down);
    const __m256i b20 = _mm256_sub_epi32(down[0], down[1]);
    const __m256i b21 = _mm256_sub_epi32(down[1], down[2]);
    const __m256i b22 = _mm256_sub_epi32(down[2], down[3]);
    return _mm256_or_si256(top, _mm256_or_si256(_mm256_or_si256(codeBit(centre, b22, 8), codeBit(centre, b21, 4)),
                                                _mm256_or_si256(codeBit(centre, b20, 2), codeBit(centre, b10, 1))));
}

// rateWindow of the `count` windows from `row` on, eight at a time: each window's stage sums in
// a lane of their own, added in the same order and precision, so the ratings are the same.
__attribute__((target("avx2"))) void rateRowEightAtATime(const LbpCascade& cascade, const ScaleScan& scan,
                                                         const std::int32_t* row, int count, int* ratings)
{
    const __m256i low5 = _mm256_set1_epi32(31);
    for (int j = 0; j < count; j += 8) {
        const std::int32_t* windows = row + j;
        unsigned alive = count - j >= 8 ? 0xffu : (1u << (count - j)) - 1u;
        std::fill(ratings + j, ratings + j + 8, 1);
        const LbpCascade::Stump* stump = cascade.stumps.data();
        for (std::size_t s = 0; s < cascade.stages.size() && alive != 0; ++s) {
            const LbpCascade::Stage& stage = cascade.stages[s];
            __m256d low = _mm256_setzero_pd();
            __m256d high = _mm256_setzero_pd();
            for (int t = 0; t < stage.stumpCount; ++t, ++stump) {
                const __m256i code = lbpCodes(windows, scan.corners[static_cast<std::size_t>(stump->feature)]);
                const __m256i words = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stump->leftCodes.data())), _mm256_srli_epi32(code, 5));
                // The code's bit moved to the sign, which picks the leaf.
                const __m256i signBit = _mm256_sllv_epi32(words, _mm256_sub_epi32(low5, _mm256_and_si256(code, low5)));
                const __m256 leaf = _mm256_blendv_ps(_mm256_set1_ps(stump->right), _mm256_set1_ps(stump->left),
                                                     _mm256_castsi256_ps(signBit));
                low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(leaf)));
                high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(leaf, 1)));
            }
            const __m256d threshold = _mm256_set1_pd(static_cast<double>(stage.threshold));
            const unsigned below = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(low, threshold, _CMP_LT_OQ)))
                | static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(high, threshold, _CMP_LT_OQ))) << 4;
            for (unsigned rejected = below & alive; rejected != 0; rejected &= rejected - 1)
                ratings[j + __builtin_ctz(rejected)] = -static_cast<int>(s);
            alive &= ~below;
        }
    }
}

#undef BRISANE_AVX2_INLINE

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#else

bool hasAvx2()
{
    return false;
}

void rateRowEightAtATime(const LbpCascade& cascade, const ScaleScan& scan, const std::int32_t* row, int count,
                         int* ratings)
{
    rateRowPortably(cascade, scan, row, count, ratings);
}

#endif

// The windows one scale accepts, as OpenCV's search finds them: rows and columns `step` apart
// (one pixel apart from a scale of 2 on), and after a window the first stage rejects, the next
// one in the row skipped. `stripes`, from the first scale, sets which rows OpenCV's search
// reaches: its stripes of rows may end before the last.
void searchScale(const LbpCascade& cascade, const cv::Mat& gray, float scale, int stripes, LbpInstructions instructions,
                 std::vector<cv::Rect>& windows)
{
    const cv::Size scaled(cvRound(static_cast<float>(gray.cols) / scale), cvRound(static_cast<float>(gray.rows) / scale));
    const int step = scale >= 2 ? 1 : 2;
    const cv::Size working(std::max(scaled.width + 1 - cascade.window.width, 0),
                           std::max(scaled.height + 1 - cascade.window.height, 0));
    if (stripes <= 0)
        return;
    const int stripeRows = std::max((working.height / step + stripes - 1) / stripes, 1) * step;
    const int rowEnd = std::min(stripes * stripeRows, working.height);
    const int perRow = (working.width + step - 1) / step;
    if (rowEnd <= 0 || perRow <= 0)
        return;

    cv::Mat resized;
    cv::resize(gray, resized, scaled, 1. / scale, 1. / scale, cv::INTER_LINEAR_EXACT);
    cv::Mat sums;
    cv::integral(resized, sums, CV_32S);
    const ScaleScan scan = scanOf(sums, step, cascade.features);

    const bool eightAtATime = instructions == LbpInstructions::best && hasAvx2();
    const cv::Rect image(0, 0, gray.cols, gray.rows);
    const cv::Size found(cvRound(static_cast<float>(cascade.window.width) * scale),
                         cvRound(static_cast<float>(cascade.window.height) * scale));
    std::vector<int> ratings(static_cast<std::size_t>(perRow) + 8);
    for (int y = 0; y < rowEnd; y += step) {
        const std::int32_t* row = scan.planes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scan.stride);
        if (eightAtATime)
            rateRowEightAtATime(cascade, scan, row, perRow, ratings.data());
        else
            rateRowPortably(cascade, scan, row, perRow, ratings.data());
        for (int j = 0; j < perRow; ++j) {
            const int rating = ratings[static_cast<std::size_t>(j)];
            if (rating > 0) {
                // Rounded up to the original image, a window may reach past it: it is clipped.
                const cv::Rect window = image & cv::Rect(cvRound(static_cast<float>(j * step) * scale),
                                                         cvRound(static_cast<float>(y) * scale), found.width, found.height);
                if (!window.empty())
                    windows.push_back(window);
            }
            if (rating == 0)
                ++j;
        }
    }
}

}  // namespace

std::optional<LbpCascade> readLbpCascade(const cv::FileNode& root)
{
    if (root.empty() || !root.isMap() || static_cast<std::string>(root["stageType"]) != "BOOST"
        || static_cast<std::string>(root["featureType"]) != "LBP")
        return std::nullopt;
    LbpCascade cascade;
    cascade.window = cv::Size(static_cast<int>(root["width"]), static_cast<int>(root["height"]));
    if (cascade.window.width <= 0 || cascade.window.height <= 0 || cascade.window.width > 1000000
        || cascade.window.height > 1000000)
        return std::nullopt;
    const cv::FileNode parameters = root["featureParams"];
    if (parameters.empty() || static_cast<int>(parameters["maxCatCount"]) != categoryCount)
        return std::nullopt;

    const cv::FileNode stages = root["stages"];
    if (stages.empty())
        return std::nullopt;
    for (const cv::FileNode stageNode : stages) {
        const cv::FileNode trees = stageNode["weakClassifiers"];
        if (trees.empty())
            return std::nullopt;
        LbpCascade::Stage stage;
        stage.threshold = static_cast<float>(stageNode["stageThreshold"]) - stageThresholdEpsilon;
        stage.stumpCount = static_cast<int>(trees.size());
        for (const cv::FileNode tree : trees) {
            const std::optional<LbpCascade::Stump> stump = readStump(tree);
            if (!stump)
                return std::nullopt;
            cascade.stumps.push_back(*stump);
        }
        cascade.stages.push_back(stage);
    }

    const cv::FileNode features = root["features"];
    if (features.empty())
        return std::nullopt;
    for (const cv::FileNode featureNode : features) {
        const std::optional<cv::Rect> block = readFeature(featureNode, cascade.window);
        if (!block)
            return std::nullopt;
        cascade.features.push_back(*block);
    }
    for (const LbpCascade::Stump& stump : cascade.stumps)
        if (stump.feature < 0 || static_cast<std::size_t>(stump.feature) >= cascade.features.size())
            return std::nullopt;
    return cascade;
}

std::vector<cv::Rect> findLbpWindows(const LbpCascade& cascade, const cv::Mat& gray, cv::Size size, double scaleFactor,
                                     LbpInstructions instructions)
{
    CV_Assert(gray.type() == CV_8UC1 && scaleFactor > 1 && size.width > 0 && size.height > 0);
    std::vector<cv::Rect> windows;
    if (gray.rows < cascade.window.height || gray.cols < cascade.window.width)
        return windows;
    const std::vector<float> scales = scalesFor(cascade.window, gray.size(), size, scaleFactor);
    if (scales.empty())
        return windows;
    // OpenCV splits every scale's rows into as many stripes as the first scale's row has
    // 32-column stretches of windows.
    const float first = scales.front();
    const int firstWorkingWidth =
        std::max(cvRound(static_cast<float>(gray.cols) / first) + 1 - cascade.window.width, 0);
    const int stripes = cvCeil(firstWorkingWidth / 32.);
    for (const float scale : scales)
        searchScale(cascade, gray, scale, stripes, instructions, windows);
    return windows;
}

}  // namespace brisane
