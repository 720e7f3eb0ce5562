/*
 * Runs the instance and face segmenters on an image and builds one mask of all instances plus, on
 * request, a sorted list of single instances with their anchors. The public analyses put
 * instanceAnalysis on the serial queue and wait for it; it runs the requests, separates failure
 * from an empty result, and leaves the per-instance work to individualInstances. Afterwards
 * isSetUnder and instance look up a point in the finished masks without running a segmenter or
 * using the queue.
 */
#include "Brisane/segmentation/InstanceAnalysis.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/FaceRectangleRequest.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/GrayMaskPixels.h"
#include "Brisane/segmentation/InstanceSegmentationBackend.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "Brisane/segmentation/SegmentationService.h"
#include "Brisane/segmentation/SetPixelExtent.h"

namespace brisane::SegmentationService {

namespace {

[[noreturn]] void fail(SegmentationError::Case errorCase)
{
    throw SegmentationError(errorCase);
}

// Any kind without a segmentation gives nothing here, which instanceAnalysis turns into
// requestFailed before a segmenter runs.
std::optional<InstanceSegmentationKind> segmentationKindOf(MaskKind kind)
{
    switch (kind) {
    case MaskKind::person: return InstanceSegmentationKind::person;
    case MaskKind::object: return InstanceSegmentationKind::foreground;
    default: return std::nullopt;
    }
}

// An instance with the pixel position of its bounds, for the instance order.
struct OrderedInstance {
    SemanticMaskInstance instance;
    int minX = 0;
    int minY = 0;
};

// Leftmost first, then topmost, then the lower index. Every mask of an analysis has the
// image's size, so comparing the normalised edges with a tolerance of 1e-6 is comparing their
// whole-pixel columns and rows, which is a strict order std::sort can use.
bool precedes(const OrderedInstance& a, const OrderedInstance& b)
{
    return std::tie(a.minX, a.minY, a.instance.index) < std::tie(b.minX, b.minY, b.instance.index);
}

// The face boxes that belong to an instance: they intersect its bounds, or their centre lies
// inside them. Face-list order is kept.
std::vector<CGRectCodable> facesOf(const CGRectCodable& bounds, const std::vector<Rect>& faces)
{
    // Each instance is tested on its own, so a face box lying across the bounds of two people is
    // listed under both, and the face lists of all instances may add up to more than the face
    // count.
    std::vector<CGRectCodable> belonging;
    const Rect box = bounds.rect();
    for (const Rect& face : faces)
        if (face.intersects(box) || box.contains(Point{face.midX(), face.midY()}))
            belonging.emplace_back(face);
    return belonging;
}

Image blankMaskOfSize(const Image& image)
{
    std::optional<Image> blank = emptyMask(image.width(), image.height());
    if (!blank)
        fail(SegmentationError::Case::bufferConversionFailed);
    return *blank;
}

// An image without instances is a valid result: no list entries, and a zero mask of the image's
// size, so callers can use the mask without a special case.
SemanticInstanceAnalysis emptyAnalysis(const Image& image, std::optional<std::int64_t> faceCount)
{
    return {{}, blankMaskOfSize(image), faceCount};
}

std::vector<SemanticMaskInstance> individualInstances(const InstanceMaskObservation& observation,
                                                      const std::set<std::int64_t>& indices, MaskKind kind,
                                                      const std::vector<Rect>& faces)
{
    // Converts one mask per index and measures it in the same pass, then sorts by the measured
    // pixel edges. The pixel positions travel beside each instance only for the sort and are
    // dropped when the instances are moved out.
    std::vector<OrderedInstance> found;
    for (std::int64_t index : indices) {
        // scaledMask takes a list of indices; a list of one gives the mask of that instance alone.
        const std::int64_t only[] = {index};
        ExtentOfMask converted = grayMaskImageWithExtent(observation.scaledMask(only));
        if (!converted.extent)
            continue;  // no set pixel: no anchor, so no instance (its pixels stay in the union)
        // The anchor reads the mask's size, so it has to be made before the mask is moved away
        // below.
        SemanticInstanceAnchor anchor =
            anchorOfExtent(*converted.extent, converted.mask.width(), converted.mask.height());
        if (kind == MaskKind::person)
            anchor.faceBounds = facesOf(anchor.bounds, faces);
        // Only the mask is moved out of `converted`; its extent is untouched and can still be read
        // here.
        found.push_back({{index, std::move(converted.mask), std::move(anchor)}, converted.extent->minX,
                         converted.extent->minY});
    }
    std::sort(found.begin(), found.end(), precedes);
    std::vector<SemanticMaskInstance> instances;
    instances.reserve(found.size());
    for (OrderedInstance& ordered : found)
        instances.push_back(std::move(ordered.instance));
    return instances;
}

}  // namespace

Rect topLeftFaceBox(const Rect& bottomLeftBox)
{
    // The top edge is the box's max y measured from the bottom: y 0.6 with height 0.3 ends at 0.9,
    // so the turned box starts at 1 − 0.9 = 0.1.
    return {bottomLeftBox.minX(), 1 - bottomLeftBox.maxY(), bottomLeftBox.width, bottomLeftBox.height};
}

SemanticInstanceAnalysis instanceAnalysis(const Image& image, MaskKind kind, bool includeIndividualInstances,
                                          const Segmenters& segmenters)
{
    const std::optional<InstanceSegmentationKind> segmentation = segmentationKindOf(kind);
    if (!segmentation || image.isNull())
        fail(SegmentationError::Case::requestFailed);

    // The requests run together, the instance request first; a failure of either fails the analysis.
    std::optional<InstanceSegmentationBackend::Observations> observations;
    // Without an instance segmenter `observations` stays unset and fails below, after the face
    // request has had its turn.
    if (segmenters.instances)
        observations = segmenters.instances->segmentInstances(image, *segmentation);
    std::vector<Rect> faces;
    // Boxes are turned to the top-left origin at once, because facesOf compares them with mask
    // bounds that count rows from the top.
    if (kind == MaskKind::person && segmenters.faces)
        for (const Rect& box : segmenters.faces->faceBoundingBoxes(image))
            faces.push_back(topLeftFaceBox(box));
    // A people analysis without faces reports 0; an object analysis reports no count, meaning
    // faces were not looked for.
    const std::optional<std::int64_t> faceCount =
        kind == MaskKind::person ? std::optional(std::int64_t(faces.size())) : std::nullopt;

    if (!observations)
        fail(SegmentationError::Case::requestFailed);  // no result list at all
    // A result list that is empty, or whose first entry is absent, means nothing was found and is
    // not an error, unlike the missing list above. Only the first observation is used.
    if (observations->empty() || !observations->front())
        return emptyAnalysis(image, faceCount);
    const InstanceMaskObservation& observation = *observations->front();
    const std::set<std::int64_t> indices = observation.allInstances();
    if (indices.empty())
        return emptyAnalysis(image, faceCount);

    const std::vector<std::int64_t> all(indices.begin(), indices.end());
    SemanticInstanceAnalysis analysis;
    // The union comes from the segmenter with all indices at once rather than from the single
    // masks, so it is the same whether or not individual instances are asked for.
    analysis.allInstancesMask = grayMaskImage(observation.scaledMask(all));
    if (includeIndividualInstances)
        analysis.instances = individualInstances(observation, indices, kind, faces);
    analysis.detectedFaceCount = faceCount;
    return analysis;
}

SemanticInstanceAnalysis personInstanceAnalysis(const Image& image, const Segmenters& segmenters)
{
    // sync returns only when the work is done, so the lambda can hold the caller's arguments by
    // reference.
    return queue().sync([&] { return instanceAnalysis(image, MaskKind::person, true, segmenters); });
}

SemanticInstanceAnalysis foregroundInstanceAnalysis(const Image& image, bool includeIndividualInstances,
                                                    const Segmenters& segmenters)
{
    return queue().sync(
        [&] { return instanceAnalysis(image, MaskKind::object, includeIndividualInstances, segmenters); });
}

Image subjectMask(const Image& image, const Segmenters& segmenters)
{
    return foregroundInstanceAnalysis(image, false, segmenters).allInstancesMask;
}

std::optional<bool> isSetUnder(Point point, const Image& mask)
{
    if (!isReadableMask(mask))
        return std::nullopt;
    // With size 100, 0.4 gives pixel 40, and 1.0 gives 100, which is limited to 99. NaN is
    // replaced first because clamp would let it through and converting it to int is undefined; the
    // limits also take in infinities before the cast.
    auto pixelIndex = [](double coordinate, int size) {
        double position = coordinate * size;
        if (std::isnan(position))
            position = 0;
        return int(std::clamp(position, 0.0, double(size - 1)));
    };
    const int column = pixelIndex(point.x, mask.width());
    const int row = pixelIndex(point.y, mask.height());
    return maskPixels(mask).ptr<std::uint8_t>(row)[column] >= maskSetThreshold;
}

std::optional<SemanticMaskInstance> instance(Point at, const SemanticInstanceAnalysis& in)
{
    // Where masks overlap, the sorted order decides, so the leftmost instance wins.
    for (const SemanticMaskInstance& candidate : in.instances)
        if (isSetUnder(at, candidate.mask).value_or(false))
            return candidate;
    return std::nullopt;
}

}  // namespace brisane::SegmentationService
