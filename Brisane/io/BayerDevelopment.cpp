#include "Brisane/io/BayerDevelopment.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "Brisane/io/CameraColourEncoding.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

using Pixel = std::array<std::uint16_t, 4>;

int clip16(int value)
{
    return std::clamp(value, 0, 65535);
}

// The colour of a photosite from LibRaw's filter pattern word: 0 red, 1 green, 2 blue, 3 the
// second green of a three-colour array.
int filterColour(unsigned filters, int row, int column)
{
    return int(filters >> ((((row << 1) & 14) | (column & 1)) << 1) & 3);
}

// What turns a photosite's raw value into its developed value before demosaicking.
struct Scaling {
    std::array<unsigned, 4> black{};  // per filter colour, the common black level included
    std::array<float, 4> multiplier{};
};

// The mosaic and what developing it takes.
struct Mosaic {
    const std::uint16_t* raw = nullptr;  // the photosites, margins included
    std::size_t rawStride = 0;           // in photosites
    int top = 0, left = 0;               // the visible frame's margins in the photosites
    int width = 0, height = 0;           // the visible frame
    unsigned filters = 0;                // LibRaw's pattern, second greens marked 3
    Scaling scaling;

    const std::uint16_t& photosite(int row, int column) const
    {
        return raw[std::size_t(row + top) * rawStride + std::size_t(column + left)];
    }
};

// The per-colour black levels as LibRaw folds them: the part common to the four colours moves
// into the common level, which is then added back to each.
std::array<unsigned, 4> blackLevels(const libraw_colordata_t& colour, unsigned& commonBlack)
{
    std::array<unsigned, 4> black{colour.cblack[0], colour.cblack[1], colour.cblack[2], colour.cblack[3]};
    unsigned common = std::min({black[0], black[1], black[2], black[3]});
    commonBlack = colour.black + common;
    for (unsigned& level : black)
        level = level - common + commonBlack;
    return black;
}

typedef std::uint16_t Sixteen8 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef float Float4 __attribute__((vector_size(16)));

// The largest of `count` photosites above their level, the levels alternating between the two of
// `levels` (each at most 65535) from the first photosite on; zero where none is above.
unsigned largestAboveLevels(const std::uint16_t* photosites, int count, const unsigned (&levels)[2])
{
    const auto first = static_cast<std::uint16_t>(levels[0]), second = static_cast<std::uint16_t>(levels[1]);
    const Sixteen8 level = {first, second, first, second, first, second, first, second};
    const Sixteen8 none = {};
    Sixteen8 largest = none;
    int column = 0;
    for (; column + 8 <= count; column += 8) {
        Sixteen8 values;
        std::memcpy(&values, photosites + column, sizeof values);
        const Sixteen8 above = values > level ? values - level : none;
        largest = largest > above ? largest : above;
    }
    unsigned maximum = 0;
    for (int k = 0; k < 8; ++k)
        maximum = std::max(maximum, unsigned(largest[k]));
    for (; column < count; ++column) {
        const unsigned value = photosites[column], at = levels[column & 1];
        maximum = std::max(maximum, value > at ? value - at : 0u);
    }
    return maximum;
}

// The largest value above black in the visible frame, as LibRaw records it while copying.
unsigned dataMaximum(const Mosaic& mosaic, const std::array<unsigned, 4>& black)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<int>(0, mosaic.height, 64), 0u,
        [&](const tbb::blocked_range<int>& rows, unsigned maximum) {
            for (int row = rows.begin(); row != rows.end(); ++row) {
                // A row's photosites alternate between two colours; a level beyond every
                // photosite's value is one none is above.
                const unsigned levels[2] = {
                    std::min(black[std::size_t(filterColour(mosaic.filters, row, 0))], 65535u),
                    std::min(black[std::size_t(filterColour(mosaic.filters, row, 1))], 65535u)};
                maximum = std::max(maximum, largestAboveLevels(&mosaic.photosite(row, 0), mosaic.width, levels));
            }
            return maximum;
        },
        [](unsigned a, unsigned b) { return std::max(a, b); });
}

// LibRaw's white balance multipliers with highlights clipped: the as-shot ones (or its daylight
// ones when the camera recorded none), scaled so that the smallest takes the white level to
// 65535.
std::array<float, 4> whiteBalanceMultipliers(const libraw_colordata_t& colour, unsigned maximum)
{
    std::array<float, 4> preMul{colour.pre_mul[0], colour.pre_mul[1], colour.pre_mul[2], colour.pre_mul[3]};
    if (colour.cam_mul[0] != 0 && colour.cam_mul[2] != 0)
        preMul = {colour.cam_mul[0], colour.cam_mul[1], colour.cam_mul[2], colour.cam_mul[3]};
    if (preMul[1] == 0)
        preMul[1] = 1;
    if (preMul[3] == 0)
        preMul[3] = preMul[1];
    double smallest = DBL_MAX;
    for (float value : preMul)
        smallest = std::min(smallest, double(value));
    std::array<float, 4> multipliers{1.0f, 1.0f, 1.0f, 1.0f};
    if (smallest > 0.00001 && maximum > 0)
        for (std::size_t c = 0; c < 4; ++c) {
            float normalised = float(preMul[c] / smallest);
            multipliers[c] = float(normalised * 65535.0 / maximum);
        }
    return multipliers;
}

Mosaic mosaicOf(LibRaw& processor)
{
    const auto& sizes = processor.imgdata.sizes;
    const auto& colour = processor.imgdata.color;
    Mosaic mosaic;
    mosaic.raw = processor.imgdata.rawdata.raw_image;
    mosaic.rawStride = sizes.raw_pitch / sizeof(std::uint16_t);
    mosaic.top = sizes.top_margin;
    mosaic.left = sizes.left_margin;
    mosaic.width = sizes.width;
    mosaic.height = sizes.height;
    mosaic.filters = processor.imgdata.idata.filters;

    unsigned commonBlack = 0;
    mosaic.scaling.black = blackLevels(colour, commonBlack);
    unsigned maximum = colour.maximum - commonBlack;
    libraw_decoder_info_t decoder{};
    processor.get_decoder_info(&decoder);
    float threshold = processor.imgdata.params.adjust_maximum_thr;
    if (!(decoder.decoder_flags & LIBRAW_DECODER_FIXEDMAXC) && threshold >= 0.00001f) {
        if (threshold > 0.99999f)
            threshold = 0.75f;
        // LibRaw keeps the data's maximum in 16 bits.
        auto data = static_cast<std::uint16_t>(dataMaximum(mosaic, mosaic.scaling.black));
        if (data > 0 && data < maximum && data > maximum * threshold)
            maximum = data;
    }
    mosaic.scaling.multiplier = whiteBalanceMultipliers(colour, maximum);
    return mosaic;
}

// A band of developed rows with the rows around it that its demosaicking reads: four channels a
// pixel, as LibRaw's image holds them.
//
// Beside them the band keeps each scaled photosite alone, one value a pixel, for the green pass to
// read several at a time; its rows have `photositeMargin` values on either side, which it may
// read but never uses.
class Band {
public:
    static constexpr int photositeMargin = 8;

    void reset(int firstRow, int rowCount, int width)
    {
        first_ = firstRow;
        width_ = width;
        // Every value the development reads it has written first: no need to clear the rows
        // (the photosite rows' margins hold zeros or earlier photosites).
        pixels_.resize(std::size_t(rowCount) * std::size_t(width));
        photositeStride_ = width + 2 * photositeMargin;
        photosites_.resize(std::size_t(rowCount) * std::size_t(photositeStride_));
    }
    Pixel& at(int row, int column) { return pixels_[std::size_t(row - first_) * std::size_t(width_) + std::size_t(column)]; }
    // The first pixel of a row; the pixel below one is `stride()` pixels on.
    Pixel* row(int row) { return &at(row, 0); }
    std::ptrdiff_t stride() const { return width_; }
    // The first scaled photosite of a row; the one below it is `photositeStride()` values on.
    std::uint16_t* photositeRow(int row)
    {
        return &photosites_[std::size_t(row - first_) * std::size_t(photositeStride_) + photositeMargin];
    }
    std::ptrdiff_t photositeStride() const { return photositeStride_; }

private:
    int first_ = 0;
    int width_ = 0;
    std::vector<Pixel> pixels_;
    int photositeStride_ = 0;
    std::vector<std::uint16_t> photosites_;
};

// A scaled photosite as a 16-bit value, clipped before it becomes an integer: a file's as-shot
// gains may be thousands of times apart and its white level one step above black, so the
// product may lie far beyond an int (where a conversion would make the brightest photosites
// black).
std::uint16_t clippedToSixteenBits(float scaled)
{
    if (scaled >= 65535.0f)
        return 65535;
    return scaled > 0.0f ? static_cast<std::uint16_t>(scaled) : 0;
}

// Black subtracted and white balanced, clipped to 16 bits, each photosite in its colour's
// channel with second greens as greens.
void scaleRows(const Mosaic& mosaic, Band& band, int first, int last)
{
    for (int row = first; row < last; ++row) {
        // A row's photosites alternate between two colours.
        std::size_t colours[2], channels[2];
        unsigned blacks[2];
        float multipliers[2];
        for (std::size_t phase = 0; phase < 2; ++phase) {
            colours[phase] = std::size_t(filterColour(mosaic.filters, row, int(phase)));
            channels[phase] = colours[phase] == 3 ? 1 : colours[phase];
            blacks[phase] = mosaic.scaling.black[colours[phase]];
            multipliers[phase] = mosaic.scaling.multiplier[colours[phase]];
        }
        const std::uint16_t* photosites = &mosaic.photosite(row, 0);
        Pixel* pixels = band.row(row);
        std::uint16_t* scaledPhotosites = band.photositeRow(row);
        // Four at a time, lane by lane the steps below: black subtracted (a level beyond every
        // value leaves nothing), white balanced and clipped.
        const Int4 black = {int(std::min(blacks[0], 65535u)), int(std::min(blacks[1], 65535u)),
                            int(std::min(blacks[0], 65535u)), int(std::min(blacks[1], 65535u))};
        const Float4 multiplier = {multipliers[0], multipliers[1], multipliers[0], multipliers[1]};
        const Int4 nothing = {};
        const Float4 zero = {}, whiteLevel = {65535.0f, 65535.0f, 65535.0f, 65535.0f};
        int column = 0;
        for (; column + 4 <= mosaic.width; column += 4) {
            const Int4 values = {photosites[column], photosites[column + 1], photosites[column + 2],
                                 photosites[column + 3]};
            const Float4 scaled = __builtin_convertvector(values > black ? values - black : nothing, Float4) * multiplier;
            // Clipped while still a float, as clippedToSixteenBits does.
            const Float4 aboveZero = scaled > zero ? scaled : zero;
            const Int4 clipped = __builtin_convertvector(aboveZero < whiteLevel ? aboveZero : whiteLevel, Int4);
            for (int k = 0; k < 4; ++k)
                pixels[column + k][channels[k & 1]] = scaledPhotosites[column + k] =
                    static_cast<std::uint16_t>(clipped[k]);
        }
        for (; column < mosaic.width; ++column) {
            const std::size_t phase = std::size_t(column & 1);
            const unsigned value = photosites[column], black = blacks[phase];
            const float scaled = float(value > black ? value - black : 0u) * multipliers[phase];
            pixels[column][channels[phase]] = scaledPhotosites[column] = clippedToSixteenBits(scaled);
        }
    }
}

// LibRaw's border of `border` pixels: each missing colour the mean of that colour among the
// pixel and its eight neighbours.
void interpolateBorder(const Mosaic& mosaic, unsigned filters, Band& band, int first, int last, int border)
{
    const int width = mosaic.width, height = mosaic.height;
    for (int row = first; row < last; ++row)
        for (int column = 0; column < width; ++column) {
            if (column == border && row >= border && row < height - border)
                column = width - border;
            std::array<unsigned, 8> sum{};
            for (int y = row - 1; y <= row + 1; ++y)
                for (int x = column - 1; x <= column + 1; ++x)
                    if (y >= 0 && y < height && x >= 0 && x < width) {
                        auto f = std::size_t(filterColour(filters, y, x));
                        sum[f] += band.at(y, x)[f];
                        ++sum[f + 4];
                    }
            auto own = std::size_t(filterColour(filters, row, column));
            for (std::size_t c = 0; c < 3; ++c)
                if (c != own && sum[c + 4])
                    band.at(row, column)[c] = static_cast<std::uint16_t>(sum[c] / sum[c + 4]);
        }
}

int limited(int value, int a, int b)
{
    return a < b ? std::clamp(value, a, b) : std::clamp(value, b, a);
}

// How much the pixel's own colour `c` and green change through `pixel` along `step` (one pixel
// across or one row down).
inline int greenGradient(const Pixel* pixel, std::ptrdiff_t step, std::size_t c)
{
    return (std::abs(pixel[-2 * step][c] - pixel[0][c]) + std::abs(pixel[2 * step][c] - pixel[0][c])
            + std::abs(pixel[-step][1] - pixel[step][1])) * 3
        + (std::abs(pixel[3 * step][1] - pixel[step][1]) + std::abs(pixel[-3 * step][1] - pixel[-step][1])) * 2;
}

// Eight photosites from `at` on as four pairs: the first of each pair (at, at + 2, at + 4,
// at + 6) and the second (at + 1, …, at + 7).
struct PhotositePairs {
    Int4 first, second;
};

PhotositePairs photositePairs(const std::uint16_t* at)
{
    Int4 both;
    std::memcpy(&both, at, sizeof both);
    // Little-endian lanes: the first photosite of a pair is the lane's low half.
    if constexpr (std::endian::native == std::endian::little)
        return {both & 0xffff, (both >> 16) & 0xffff};
    else
        return {(both >> 16) & 0xffff, both & 0xffff};
}

Int4 absolute(Int4 value)
{
    return value < 0 ? -value : value;
}

// The first pass for four red or blue photosites two columns apart from `at` on, as
// interpolateGreen works out each: the same integer steps lane by lane. Reads the scaled
// photosites only (up to three rows and four columns around), writes the four greens.
void interpolateFourGreens(const std::uint16_t* at, std::ptrdiff_t down, Pixel* pixel)
{
    // Across: the own colour two columns away, greens one and three columns away.
    const PhotositePairs left = photositePairs(at - 2), centre = photositePairs(at), right = photositePairs(at + 2);
    const Int4 own = centre.first, leftGreen = left.second, rightGreen = centre.second;
    const Int4 farLeftGreen = photositePairs(at - 4).second, farRightGreen = right.second;
    const Int4 guessAcross = (leftGreen + own + rightGreen) * 2 - left.first - right.first;
    const Int4 changeAcross = (absolute(left.first - own) + absolute(right.first - own) + absolute(leftGreen - rightGreen)) * 3
        + (absolute(farRightGreen - rightGreen) + absolute(farLeftGreen - leftGreen)) * 2;
    // Down: the same along the column.
    const Int4 upGreen = photositePairs(at - down).first, downGreen = photositePairs(at + down).first;
    const Int4 up = photositePairs(at - 2 * down).first, below = photositePairs(at + 2 * down).first;
    const Int4 farUpGreen = photositePairs(at - 3 * down).first, farDownGreen = photositePairs(at + 3 * down).first;
    const Int4 guessDown = (upGreen + own + downGreen) * 2 - up - below;
    const Int4 changeDown = (absolute(up - own) + absolute(below - own) + absolute(upGreen - downGreen)) * 3
        + (absolute(farDownGreen - downGreen) + absolute(farUpGreen - upGreen)) * 2;

    const Int4 useDown = changeAcross > changeDown;
    const Int4 guess = (useDown ? guessDown : guessAcross) >> 2;
    const Int4 before = useDown ? upGreen : leftGreen, after = useDown ? downGreen : rightGreen;
    // limited(guess, after, before): clamped between the two neighbours, whichever is larger.
    const Int4 low = after < before ? after : before, high = after < before ? before : after;
    Int4 green = guess < low ? low : guess;
    green = green > high ? high : green;
    for (int k = 0; k < 4; ++k)
        pixel[2 * k][1] = static_cast<std::uint16_t>(green[k]);
}

// Patterned pixel grouping, first pass: green at red and blue photosites along the direction of
// the smaller gradient.
void interpolateGreen(const Mosaic& mosaic, unsigned filters, Band& band, int first, int last)
{
    const std::ptrdiff_t down = band.stride(), photositesDown = band.photositeStride();
    for (int row = first; row < last; ++row) {
        int column = 3 + (filterColour(filters, row, 3) & 1);
        auto c = std::size_t(filterColour(filters, row, column));
        Pixel* pixel = band.row(row) + column;
        // Four photosites at a time while the last of them is in the pass's columns (its reads
        // stay within the photosite rows' margins), then one at a time.
        const std::uint16_t* photosite = band.photositeRow(row) + column;
        for (; column + 6 < mosaic.width - 3; column += 8, pixel += 8, photosite += 8)
            interpolateFourGreens(photosite, photositesDown, pixel);
        for (; column < mosaic.width - 3; column += 2, pixel += 2) {
            // Across, unless the change down the column is the smaller one.
            const std::ptrdiff_t step = greenGradient(pixel, 1, c) > greenGradient(pixel, down, c) ? down : 1;
            const Pixel& before = pixel[-step];
            const Pixel& after = pixel[step];
            const int guess = (before[1] + pixel[0][c] + after[1]) * 2 - pixel[-2 * step][c] - pixel[2 * step][c];
            pixel[0][1] = static_cast<std::uint16_t>(limited(guess >> 2, after[1], before[1]));
        }
    }
}

// The colour `k` at a green pixel from its two neighbours along `step`.
inline std::uint16_t colourAtGreen(const Pixel* pixel, std::ptrdiff_t step, std::size_t k)
{
    const Pixel& before = pixel[-step];
    const Pixel& after = pixel[step];
    return static_cast<std::uint16_t>(clip16((before[k] + after[k] + 2 * pixel[0][1] - before[1] - after[1]) >> 1));
}

// Second pass: red and blue at green photosites, from the neighbours' colour differences.
void interpolateAtGreens(const Mosaic& mosaic, unsigned filters, Band& band, int first, int last)
{
    const std::ptrdiff_t down = band.stride();
    for (int row = first; row < last; ++row) {
        int column = 1 + (filterColour(filters, row, 2) & 1);
        // The colour of the row's other photosites, read across; the opposite one read down.
        const auto across = std::size_t(filterColour(filters, row, column + 1)), vertical = 2 - across;
        Pixel* pixel = band.row(row) + column;
        for (; column < mosaic.width - 1; column += 2, pixel += 2) {
            pixel[0][across] = colourAtGreen(pixel, 1, across);
            pixel[0][vertical] = colourAtGreen(pixel, down, vertical);
        }
    }
}

// The greens of the four pixels two columns apart from `pixel` on.
Int4 fourGreens(const Pixel* pixel)
{
    return Int4{pixel[0][1], pixel[2][1], pixel[4][1], pixel[6][1]};
}

// The third pass for four red or blue pixels two columns apart from `pixel` on (their scaled
// photosites from `photosite` on), as interpolateOpposites works out each: the same integer
// steps lane by lane. The opposite colour at the diagonal neighbours is their own photosite.
void interpolateFourOpposites(Pixel* pixel, const std::uint16_t* photosite, std::ptrdiff_t down,
                              std::ptrdiff_t photositesDown, std::size_t c)
{
    const Int4 green = fourGreens(pixel);
    const Int4 upLeft = photositePairs(photosite - photositesDown - 1).first;
    const Int4 upRight = photositePairs(photosite - photositesDown + 1).first;
    const Int4 downLeft = photositePairs(photosite + photositesDown - 1).first;
    const Int4 downRight = photositePairs(photosite + photositesDown + 1).first;
    const Int4 upLeftGreen = fourGreens(pixel - down - 1), upRightGreen = fourGreens(pixel - down + 1);
    const Int4 downLeftGreen = fourGreens(pixel + down - 1), downRightGreen = fourGreens(pixel + down + 1);
    // Up-left to down-right, then up-right to down-left.
    const Int4 change0 = absolute(upLeft - downRight) + absolute(upLeftGreen - green) + absolute(downRightGreen - green);
    const Int4 guess0 = upLeft + downRight + 2 * green - upLeftGreen - downRightGreen;
    const Int4 change1 = absolute(upRight - downLeft) + absolute(upRightGreen - green) + absolute(downLeftGreen - green);
    const Int4 guess1 = upRight + downLeft + 2 * green - upRightGreen - downLeftGreen;
    const Int4 along = (change0 > change1 ? guess1 : guess0) >> 1;
    const Int4 between = (guess0 + guess1) >> 2;
    Int4 value = change0 != change1 ? along : between;
    const Int4 black = {}, white = {65535, 65535, 65535, 65535};
    value = value < black ? black : value;
    value = value > white ? white : value;
    for (int k = 0; k < 4; ++k)
        pixel[2 * k][c] = static_cast<std::uint16_t>(value[k]);
}

// Third pass: blue at red photosites and red at blue ones, along the diagonal of the smaller
// gradient (or both when they are equal).
void interpolateOpposites(const Mosaic& mosaic, unsigned filters, Band& band, int first, int last)
{
    const std::ptrdiff_t down = band.stride(), photositesDown = band.photositeStride();
    for (int row = first; row < last; ++row) {
        int column = 1 + (filterColour(filters, row, 1) & 1);
        auto c = std::size_t(2 - filterColour(filters, row, column));
        Pixel* at = band.row(row) + column;
        // Four pixels at a time while the last one's right neighbours are in the row (its
        // photosite reads stay within the rows' margins), then one at a time.
        const std::uint16_t* photosite = band.photositeRow(row) + column;
        for (; column + 7 < mosaic.width; column += 8, at += 8, photosite += 8)
            interpolateFourOpposites(at, photosite, down, photositesDown, c);
        for (; column < mosaic.width - 1; column += 2, at += 2) {
            Pixel& pixel = *at;
            int guess[2], diff[2];
            // Up-left to down-right, then up-right to down-left.
            const std::ptrdiff_t diagonals[2] = {down + 1, down - 1};
            for (std::size_t i = 0; i < 2; ++i) {
                const Pixel& before = at[-diagonals[i]];
                const Pixel& after = at[diagonals[i]];
                diff[i] = std::abs(before[c] - after[c]) + std::abs(before[1] - pixel[1]) + std::abs(after[1] - pixel[1]);
                guess[i] = before[c] + after[c] + 2 * pixel[1] - before[1] - after[1];
            }
            if (diff[0] != diff[1])
                pixel[c] = static_cast<std::uint16_t>(clip16(guess[diff[0] > diff[1] ? 1 : 0] >> 1));
            else
                pixel[c] = static_cast<std::uint16_t>(clip16((guess[0] + guess[1]) >> 2));
        }
    }
}

constexpr int bandRows = 32;
constexpr int border = 3;

void developBand(const Mosaic& mosaic, unsigned filters, const CameraColourEncoding& encoding, Band& band, int first,
                 int last, cv::Mat& rgba)
{
    const int height = mosaic.height;
    // Green three rows away decides a green; red and blue read greens one row away.
    const int scaledFirst = std::max(0, first - 4), scaledLast = std::min(height, last + 4);
    band.reset(scaledFirst, scaledLast - scaledFirst, mosaic.width);
    scaleRows(mosaic, band, scaledFirst, scaledLast);
    const int greenFirst = std::max(0, first - 1), greenLast = std::min(height, last + 1);
    interpolateBorder(mosaic, filters, band, greenFirst, greenLast, border);
    interpolateGreen(mosaic, filters, band, std::max(border, greenFirst), std::min(height - border, greenLast));
    interpolateAtGreens(mosaic, filters, band, std::max(1, first), std::min(height - 1, last));
    interpolateOpposites(mosaic, filters, band, std::max(1, first), std::min(height - 1, last));
    for (int row = first; row < last; ++row)
        encoding.encodeRow(band.at(row, 0).data(), rgba.ptr<std::uint16_t>(row), mosaic.width);
}

}  // namespace

namespace {

// Whether LibRaw's pattern word (eight rows of two columns) repeats one two-by-two block with
// the greens on one diagonal and red and blue on the other: the passes above read a red or
// blue photosite's green from its four neighbours and its opposite colour from its diagonals,
// and any other arrangement would have them read channels nothing wrote.
bool isTwoByTwoBayer(unsigned filters)
{
    if (filters != (filters & 0xffu) * 0x01010101u)
        return false;
    auto colour = [filters](int row, int column) {
        const int c = filterColour(filters, row, column);
        return c == 3 ? 1 : c;
    };
    auto redAndBlue = [](int a, int b) { return (a == 0 && b == 2) || (a == 2 && b == 0); };
    return (colour(0, 0) == 1 && colour(1, 1) == 1 && redAndBlue(colour(0, 1), colour(1, 0)))
        || (colour(0, 1) == 1 && colour(1, 0) == 1 && redAndBlue(colour(0, 0), colour(1, 1)));
}

}  // namespace

bool isPlainBayerMosaic(LibRaw& unpacked)
{
    return unpacked.imgdata.rawdata.raw_image != nullptr && hasPlainBayerLayout(unpacked);
}

bool hasPlainBayerLayout(LibRaw& processor)
{
    const auto& data = processor.imgdata;
    const auto& sizes = data.sizes;
    const auto& internal = processor.get_internal_data_pointer()->internal_output_params;
    unsigned commonBlack = 0;
    blackLevels(data.color, commonBlack);
    bool noWhiteTable = std::all_of(&data.color.white[0][0], &data.color.white[0][0] + 64,
                                    [](unsigned short value) { return value == 0; });
    return data.idata.filters > 1000 && isTwoByTwoBayer(data.idata.filters)
        && data.idata.colors == 3
        && !data.idata.is_foveon && internal.fuji_width == 0 && !internal.zero_is_bad && sizes.pixel_aspect == 1.0
        && data.color.cblack[4] == 0 && data.color.cblack[5] == 0 && data.color.cam_mul[0] > 0
        && data.color.cam_mul[2] > 0
        && !data.color.as_shot_wb_applied && noWhiteTable && data.color.maximum > commonBlack && sizes.width >= 8
        && sizes.height >= 8 && sizes.left_margin + sizes.width <= sizes.raw_width
        && sizes.top_margin + sizes.height <= sizes.raw_height;
}

cv::Mat developBayerMosaic(LibRaw& unpacked, cv::Mat frame)
{
    const Mosaic mosaic = mosaicOf(unpacked);
    // Second greens are demosaicked as greens.
    const unsigned filters = mosaic.filters & ~((mosaic.filters & 0x55555555U) << 1);
    const CameraColourEncoding encoding = cameraColourEncoding(unpacked.imgdata.color.rgb_cam, 3);
    // Written once by every processor: on huge pages, whose faults cost a fraction of 4 KB ones.
    const bool frameFits = frame.rows == mosaic.height && frame.cols == mosaic.width && frame.type() == CV_16UC4;
    cv::Mat rgba = frameFits ? frame : allocateLargeMat(mosaic.height, mosaic.width, CV_16UC4, hugePageSize * 4);
    tbb::enumerable_thread_specific<Band> bands;
    const int bandCount = (mosaic.height + bandRows - 1) / bandRows;
    tbb::parallel_for(0, bandCount, [&](int index) {
        const int first = index * bandRows;
        developBand(mosaic, filters, encoding, bands.local(), first, std::min(mosaic.height, first + bandRows), rgba);
    });
    return rgba;
}

}  // namespace brisane
