/*
 * Turns a negative into a positive through one lookup table per colour channel, and carries a
 * change made on that positive back into the negative through the inverse tables. The stepwise
 * path is autoPositive, then a blend of the positive with its sharpened version, then composited;
 * sharpenedNegative does the same in one pass, without storing the positive or the blend as
 * images. The public operations run on one serial queue, work on 16-bit samples, four to a pixel,
 * and copy the fourth sample through unchanged. Cancellation is checked between steps and before
 * each chunk or band of the mapping.
 */
#include "Brisane/retouch/SharpenDomain.h"

#include <opencv2/core.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/retouch/BlendRows.h"
#include "Brisane/retouch/SharpenDomainTables.h"
#include "Brisane/retouch/WorkingBitmap.h"

namespace brisane {

namespace {

// Callers keep the returned handle in a local variable for as long as they use raw pointers into
// the tables.
SharedChannelTables domainTables(SharpenDomainTableKind kind, const NegativeAutoAnalysis& analysis, FilmType filmType)
{
    return SharpenDomainTableCache::shared().tables(kind, analysis, filmType);
}

void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// Pixels handed to one parallel task inside a chunk.
constexpr std::size_t grainPixels = 16384;

// A bitmap to write into: the image drawn in `space`, pixels of its own.
cv::Mat ownBitmap(const Image& image, const ColorSpace& space)
{
    std::optional<cv::Mat> pixels = tryWorkingBitmap(image, space);
    if (!pixels)
        throw SharpenDomain::DomainError();
    return std::move(*pixels);
}

// A bitmap only read: the image's own pixels when they already are one, else drawn.
cv::Mat readBitmap(const Image& image, const ColorSpace& space)
{
    // The caller walks the whole bitmap from the pointer to its first row, so pixels with gaps
    // between rows cannot be used in place and are drawn afresh.
    if (std::optional<cv::Mat> pixels = workingPixelsInPlace(image, space); pixels && pixels->isContinuous())
        return *pixels;
    return ownBitmap(image, space);
}

// A mapping's source and the bitmap its result goes to: the image's own pixels read in place
// into a new bitmap when they already are a continuous working bitmap (and `readsInPlace`), else
// a drawn copy mapped in place (`source` and `result` then share their pixels).
struct MappedBitmaps {
    cv::Mat source;
    cv::Mat result;
};

// Pass `readsInPlace` as false when the samples must be changed before they are mapped; `source`
// then shows those changes, because it shares its pixels with `result`.
MappedBitmaps mappedBitmaps(const Image& image, const ColorSpace& space, bool readsInPlace = true)
{
    std::optional<cv::Mat> pixels = readsInPlace ? workingPixelsInPlace(image, space) : std::nullopt;
    if (pixels && pixels->isContinuous()) {
        // Nothing is copied into this bitmap here, so the caller has to write all four samples of
        // every pixel.
        std::optional<cv::Mat> result = tryUnwrittenWorkingBitmap(image.width(), image.height());
        if (!result)
            throw SharpenDomain::DomainError();
        // `source` still refers to the image's own pixels here and must not be written to.
        return {*pixels, std::move(*result)};
    }
    cv::Mat drawn = ownBitmap(image, space);
    // Copying a cv::Mat copies its header, not its pixels. A mapping over this pair must therefore
    // read a sample before it writes to the same place.
    return {drawn, drawn};
}

// Runs `work(first, last)` over the pixels [first, last) of a bitmap of `pixelCount` pixels, in
// chunks of SharpenDomain::chunkPixels with a cancellation check before each chunk, the pixels
// of a chunk spread over the processors.
template <typename Work>
void forEachChunk(std::size_t pixelCount, const CancellationToken& cancellation, Work work)
{
    // A chunk is the unit of cancellation: once its parallel loop has started it runs to the end,
    // so larger chunks mean a slower response. `work` is called from several threads at once on
    // ranges that do not overlap, and is not called for an empty bitmap.
    const auto chunk = std::size_t(SharpenDomain::chunkPixels);
    for (std::size_t start = 0; start < pixelCount; start += chunk) {
        stopIfCancelled(cancellation);
        const std::size_t end = std::min(pixelCount, start + chunk);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(start, end, grainPixels),
                          [&](const tbb::blocked_range<std::size_t>& pixels) { work(pixels.begin(), pixels.end()); });
    }
}

std::size_t pixelCount(const cv::Mat& bitmap) { return std::size_t(bitmap.rows) * std::size_t(bitmap.cols); }

Image finished(cv::Mat bitmap, const ColorSpace& space, const CancellationToken& cancellation)
{
    // Checked outside the try block, so that a cancellation is not turned into a DomainError by
    // the handler below.
    stopIfCancelled(cancellation);
    try {
        return makeImage(std::move(bitmap), space, AlphaMode::premultiplied);
    } catch (const std::exception&) {
        throw SharpenDomain::DomainError();
    }
}

// Maps a negative to its positive. The encoded variant works in Display P3 with the encoded
// tables, the other in the negative's own drawing space with the linear ones.
Image automaticPositive(const Image& negative, const NegativeAutoAnalysis& analysis, FilmType filmType, bool encoded,
                        const CancellationToken& cancellation)
{
    stopIfCancelled(cancellation);
    const ColorSpace space = encoded ? ColorSpace::displayP3() : rgbDrawingSpace(negative);
    // Clipped channels are rebuilt only for an encoded colour negative whose analysis holds a
    // plan; other cases map the samples as they are.
    const bool reconstructs = encoded && filmType == FilmType::colorNegative && analysis.clippedChannelReconstruction;
    // The reconstruction rewrites the samples before they are mapped: it works on a copy.
    MappedBitmaps bitmaps = mappedBitmaps(negative, space, !reconstructs);
    cv::Mat& bitmap = bitmaps.result;
    stopIfCancelled(cancellation);
    auto* samples = bitmap.ptr<std::uint16_t>();
    // With `reconstructs` set, this points to the same buffer as `samples`, so the mapping below
    // reads the rebuilt values.
    const std::uint16_t* sources = bitmaps.source.ptr<std::uint16_t>();
    const std::size_t pixels = pixelCount(bitmap);

    if (reconstructs) {
        const ClippedChannelReconstruction& plan = *analysis.clippedChannelReconstruction;
        // Ranges count pixels while the call takes samples: pixels 16384 to 32768 start at sample
        // 65536 and span 65536 samples. This pass has no cancellation check inside it, hence the
        // one right after.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, grainPixels),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              ClippedChannelReconstruction::reconstructRGB16Pixels(
                                  samples + 4 * range.begin(), 4 * range.size(), plan);
                          });
        stopIfCancelled(cancellation);
    }

    const SharedChannelTables tables = domainTables(
        encoded ? SharpenDomainTableKind::encodedForward : SharpenDomainTableKind::linearForward, analysis, filmType);
    // The tables are indexed directly by a 16-bit sample without a range check, so each must hold
    // 65536 entries.
    const std::uint16_t* red = (*tables)[0].data();
    const std::uint16_t* green = (*tables)[1].data();
    const std::uint16_t* blue = (*tables)[2].data();
    forEachChunk(pixels, cancellation, [&](std::size_t first, std::size_t last) {
        const std::uint16_t* s = sources + 4 * first;
        // Both pointers advance together, four samples per pixel. When they address the same
        // buffer, each sample is read before its place is overwritten.
        for (std::uint16_t* p = samples + 4 * first; p != samples + 4 * last; p += 4, s += 4) {
            p[0] = red[s[0]];
            p[1] = green[s[1]];
            p[2] = blue[s[2]];
            p[3] = s[3];
        }
    });
    return finished(std::move(bitmap), space, cancellation);
}

// A null image matches nothing, not even another null image.
bool sameSize(const Image& a, const Image& b)
{
    return !a.isNull() && !b.isNull() && a.width() == b.width() && a.height() == b.height();
}

// A negative's sample with the change from the original positive's inverse `o` to the blended
// positive's `m` carried over; exactly the sample where the two agree.
std::uint16_t compositedSample(int was, int m, int o)
{
    // With a sample of 30000, m = 21000 and o = 20500 the result is 30500. The sum is done in int
    // and clamped, so 65000 with a change of +1000 gives 65535 instead of wrapping round. Working
    // with the difference also keeps a sample intact where nothing was blended, even if the
    // forward and inverse tables do not round-trip it exactly.
    return m != o ? std::uint16_t(std::clamp(was + m - o, 0, 65535)) : std::uint16_t(was);
}

// The chain autoPositive → DenoisePass::blended → composited for one row, pixel by pixel: the
// positive and its blend never leave the pixel. `negative` is read before `result` is written,
// so the two may be the same row.
struct SharpenedRow {
    // These pointers borrow from the tables, whose handles must outlive the row object. The object
    // itself is not changed by a run, so parallel tasks can share it.
    std::array<const std::uint16_t*, 3> forward;
    std::array<const std::uint16_t*, 3> inverse;
    float amount;
    int width;

    // The mode is a template argument so that it is chosen once per row rather than once per
    // pixel.
    template <DenoisePass::BlendMode Mode>
    void run(const std::uint16_t* negative, const std::uint16_t* sharpened, std::uint16_t* result) const
    {
        for (int x = 0; x < width; ++x, negative += 4, sharpened += 4, result += 4) {
            // All three channels are read before any is written: the blend takes the whole pixel,
            // and `result` may be the same memory as `negative`.
            const std::uint16_t positive[4] = {forward[0][negative[0]], forward[1][negative[1]],
                                               forward[2][negative[2]], negative[3]};
            std::uint16_t blended[4];
            blendRows::blendPixel<Mode>(positive, sharpened, blended, amount);
            // Both the blended and the untouched positive go back through the inverse table, and
            // their difference is added to the negative's sample.
            for (int c = 0; c < 3; ++c)
                result[c] = compositedSample(negative[c], inverse[c][blended[c]], inverse[c][positive[c]]);
            // The fourth sample comes from the negative; the one in `blended` is dropped.
            result[3] = negative[3];
        }
    }

    void operator()(DenoisePass::BlendMode mode, const std::uint16_t* negative, const std::uint16_t* sharpened,
                    std::uint16_t* result) const
    {
        switch (mode) {
        case DenoisePass::BlendMode::full: run<DenoisePass::BlendMode::full>(negative, sharpened, result); break;
        case DenoisePass::BlendMode::chromaOnly:
            run<DenoisePass::BlendMode::chromaOnly>(negative, sharpened, result);
            break;
        case DenoisePass::BlendMode::lumaOnly: run<DenoisePass::BlendMode::lumaOnly>(negative, sharpened, result); break;
        }
    }
};

// One-pass form of the chain. A null negative raises DomainError, while a null `sharpened` or one
// of another size raises the same error as blendPixels does for such a pair.
Image sharpenedNegativePixels(const Image& negative, const Image& sharpened, double amount, DenoisePass::BlendMode mode,
                              const NegativeAutoAnalysis& analysis, FilmType filmType,
                              const CancellationToken& cancellation)
{
    stopIfCancelled(cancellation);
    if (negative.isNull())
        throw SharpenDomain::DomainError();
    if (!sameSize(negative, sharpened))
        throw DenoisePass::PassError::contextCreationFailed();
    const ColorSpace space = rgbDrawingSpace(negative);
    MappedBitmaps negatives = mappedBitmaps(negative, space);
    stopIfCancelled(cancellation);
    const cv::Mat processed = readOnlyWorkingBitmap(sharpened, space);  // fails as the blend does
    stopIfCancelled(cancellation);

    // These two handles stay in scope until the loop ends because `row` holds plain pointers into
    // their tables.
    const SharedChannelTables forwardTables = domainTables(SharpenDomainTableKind::linearForward, analysis, filmType);
    const SharedChannelTables inverseTables = domainTables(SharpenDomainTableKind::linearInverse, analysis, filmType);
    const SharpenDomain::ChannelTables& forward = *forwardTables;
    const SharpenDomain::ChannelTables& inverse = *inverseTables;
    cv::Mat& result = negatives.result;
    const int width = result.cols, height = result.rows;
    const SharpenedRow row{{forward[0].data(), forward[1].data(), forward[2].data()},
                           {inverse[0].data(), inverse[1].data(), inverse[2].data()},
                           blendRows::rowAmount(amount),
                           width};
    // An image wider than a chunk would divide to 0 rows, and the loop would then never advance;
    // the minimum of 1 prevents that.
    const int bandRows = std::max(1, SharpenDomain::chunkPixels / width);
    for (int top = 0; top < height; top += bandRows) {
        stopIfCancelled(cancellation);
        const int bottom = std::min(height, top + bandRows);
        // Rows are looked up one by one through ptr(y), so `processed` may have gaps between its
        // rows, unlike the bitmaps walked by the flat loops elsewhere here.
        tbb::parallel_for(tbb::blocked_range<int>(top, bottom, 8), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y)
                row(mode, negatives.source.ptr<std::uint16_t>(y), processed.ptr<std::uint16_t>(y),
                    result.ptr<std::uint16_t>(y));
        });
    }
    return finished(std::move(result), space, cancellation);
}

}  // namespace

SerialQueue& SharpenDomain::queue()
{
    // Created on first use and shared by the four public operations below. It is a separate queue
    // from DenoisePass::blendQueue; sharpenedNegative blends its pixels itself and does not go
    // through that one.
    static SerialQueue queue(queueLabel);
    return queue;
}

Image SharpenDomain::autoPositive(const Image& negative, const NegativeAutoAnalysis& analysis, FilmType filmType,
                                  const CancellationToken& cancellation)
{
    return queue().sync([&] { return automaticPositive(negative, analysis, filmType, false, cancellation); });
}

Image SharpenDomain::encodedAutoPositive(const Image& negative, const NegativeAutoAnalysis& analysis, FilmType filmType,
                                         const CancellationToken& cancellation)
{
    return queue().sync([&] { return automaticPositive(negative, analysis, filmType, true, cancellation); });
}

// Last step of the stepwise path: adds to `original` the change between the two positives, each
// taken back through the linear inverse tables. It therefore fits positives made by autoPositive,
// which uses the linear forward tables, with the same analysis and film type.
Image SharpenDomain::composited(const Image& original, const Image& blendedPositive, const Image& originalPositive,
                                const NegativeAutoAnalysis& analysis, FilmType filmType,
                                const CancellationToken& cancellation)
{
    return queue().sync([&] {
        stopIfCancelled(cancellation);
        if (!sameSize(original, blendedPositive) || !sameSize(original, originalPositive))
            throw DomainError();
        // All three images are read in the original's space, so that equal positions hold
        // comparable samples and the inverse tables apply to both positives.
        const ColorSpace space = rgbDrawingSpace(original);
        MappedBitmaps negatives = mappedBitmaps(original, space);
        cv::Mat& negative = negatives.result;
        stopIfCancelled(cancellation);
        const cv::Mat blended = readBitmap(blendedPositive, space);
        stopIfCancelled(cancellation);
        const cv::Mat positive = readBitmap(originalPositive, space);
        stopIfCancelled(cancellation);

        const SharedChannelTables inverseTables =
            domainTables(SharpenDomainTableKind::linearInverse, analysis, filmType);
        const ChannelTables& tables = *inverseTables;
        auto* n = negative.ptr<std::uint16_t>();
        const auto* source = negatives.source.ptr<std::uint16_t>();
        const auto* b = blended.ptr<std::uint16_t>();
        const auto* p = positive.ptr<std::uint16_t>();
        // Indices count samples, not pixels: pixel 100 begins at k = 400, with its colours at 400
        // to 402 and its fourth sample at 403.
        forEachChunk(pixelCount(negative), cancellation, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = 4 * first; k != 4 * last; k += 4) {
                for (std::size_t c = 0; c < 3; ++c)
                    n[k + c] = compositedSample(source[k + c], tables[c][b[k + c]], tables[c][p[k + c]]);
                n[k + 3] = source[k + 3];
            }
        });
        return finished(std::move(negative), space, cancellation);
    });
}

// `sharpened` is the processed positive, not a negative: its samples are blended with the positive
// derived from `negative`, and the result is returned as a negative.
Image SharpenDomain::sharpenedNegative(const Image& negative, const Image& sharpened, double amount,
                                      DenoisePass::BlendMode mode, const NegativeAutoAnalysis& analysis,
                                      FilmType filmType, const CancellationToken& cancellation)
{
    return queue().sync(
        [&] { return sharpenedNegativePixels(negative, sharpened, amount, mode, analysis, filmType, cancellation); });
}

}  // namespace brisane
