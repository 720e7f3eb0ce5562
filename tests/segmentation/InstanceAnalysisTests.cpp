/*
 * Runs the instance analysis on fakes in place of a real segmenter and face detector. A
 * FakeInstanceBackend hands out a FakeObservation whose float masks are rectangles, and a
 * FakeFaceRequest supplies face boxes. The analysis turns these into byte masks, anchors, a sorted
 * instance list, a union mask and a face count, and seg::instance then looks up a point in that
 * result. The anchor tests come first and call instanceAnchor directly on byte masks. Throughout,
 * a mask byte of 128 or more counts as set and 127 does not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/InstanceAnchor.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "segmentation/FakeInstanceSegmentation.h"
#include "segmentation/SegmentationTestSupport.h"

using brisane::CGRectCodable;
using brisane::Image;
using brisane::MaskKind;
using brisane::Point;
using brisane::Rect;
using brisane::SemanticInstanceAnchor;
using quessel::test::bytesOf;
using quessel::test::FakeFaceRequest;
using quessel::test::FakeInstanceBackend;
using quessel::test::FakeObservation;
using quessel::test::FakeRequestError;
using quessel::test::floatRectangle;
using quessel::test::maskOf;
using quessel::test::rectangleMask;
namespace seg = brisane::SegmentationService;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A plain single-colour image: the expected masks come from the rectangles given to the
// observation, so in these tests only the size of the image has to agree with them. cv::Mat takes
// the height first.
Image imageOfSize(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 120, 150)), brisane::ColorSpace::sRGB());
}

// Pairs an instance backend with a face request. Face boxes are normalised with the origin at the
// bottom left, and the analysis reports them from the top left. Without the second argument the
// face request has an empty list to report.
seg::Segmenters segmentersWith(std::shared_ptr<const seg::InstanceSegmentationBackend> instances,
                               std::vector<Rect> bottomLeftFaces = {})
{
    return {std::move(instances), std::make_shared<FakeFaceRequest>(std::move(bottomLeftFaces))};
}

// Keeps the order of the analysis, so comparing the result checks the sorting as well as which
// instances are present.
std::vector<std::int64_t> indicesOf(const seg::SemanticInstanceAnalysis& analysis)
{
    std::vector<std::int64_t> indices;
    for (const seg::SemanticMaskInstance& instance : analysis.instances)
        indices.push_back(instance.index);
    return indices;
}

// An exception of another standard type is caught too and reported with its label, so a loop over
// several cases goes on to the next one.
void expectSegmentationError(const std::function<void()>& run, seg::SegmentationError::Case expected, const char* label)
{
    try {
        run();
        ADD_FAILURE() << label << ": no error";
    } catch (const seg::SegmentationError& error) {
        EXPECT_EQ(error.errorCase(), expected) << label;
    } catch (const std::exception& error) {
        ADD_FAILURE() << label << ": " << error.what();
    }
}

// The tolerance allows for rounding when pixel edges are divided by the grid size or a box is
// flipped, as in 1 - 0.6 - 0.1 for 0.3.
void expectRectNear(const CGRectCodable& actual, const CGRectCodable& expected, const char* label)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-12) << label;
    EXPECT_NEAR(actual.width, expected.width, 1e-12) << label;
    EXPECT_NEAR(actual.height, expected.height, 1e-12) << label;
}

}  // namespace

TEST(InstanceAnchor, BoundsCentroidAndAreaOfTheSetPixels)
{
    struct Row {
        const char* label;
        Image mask;
        CGRectCodable bounds;
        double centroidX, centroidY, areaFraction;
    };
    // A 20 x 10 grid: column c spans [c/20, (c+1)/20), so a pixel's centre is (c + 0.5) / 20.
    std::vector<std::uint8_t> twoBlobs(200, 0);
    // A pixel's index is row * 20 + column, so the second blob is byte 199, the last one. The two
    // values differ, yet the expected centroid is the plain mean of the centres 0.5 / 20 and 19.5
    // / 20, which is 10 / 20: a set pixel counts once, however bright it is.
    twoBlobs[0] = 255;         // column 0, row 0
    twoBlobs[9 * 20 + 19] = 200;  // column 19, row 9
    std::vector<std::uint8_t> threshold(200, 127);
    threshold[5 * 20 + 4] = 128;  // the only set pixel: column 4, row 5
    // Rectangles are given as left, top, right, bottom, with the right and bottom edges excluded.
    // The first one covers columns 3 to 6 and rows 6 to 7: 8 pixels of 200, with the centroid at
    // (3 + 7) / 2 = 5 columns and (6 + 8) / 2 = 7 rows.
    const Row rows[] = {
        {"a 4 x 2 block at column 3, row 6", rectangleMask(20, 10, 3, 6, 7, 8), {3 / 20.0, 6 / 10.0, 4 / 20.0, 2 / 10.0},
         5 / 20.0, 7 / 10.0, 8 / 200.0},
        {"the whole grid", rectangleMask(20, 10, 0, 0, 20, 10), {0, 0, 1, 1}, 0.5, 0.5, 1},
        {"opposite corners", maskOf(twoBlobs, 20, 10), {0, 0, 1, 1}, 10 / 20.0, 5 / 10.0, 2 / 200.0},
        {"128 is set, 127 is not", maskOf(threshold, 20, 10), {4 / 20.0, 5 / 10.0, 1 / 20.0, 1 / 10.0}, 4.5 / 20.0,
         5.5 / 10.0, 1 / 200.0},
    };
    for (const Row& row : rows) {
        const std::optional<SemanticInstanceAnchor> anchor = seg::instanceAnchor(row.mask);
        ASSERT_TRUE(anchor.has_value()) << row.label;
        expectRectNear(anchor->bounds, row.bounds, row.label);
        EXPECT_NEAR(anchor->centroid.x, row.centroidX, 1e-12) << row.label;
        EXPECT_NEAR(anchor->centroid.y, row.centroidY, 1e-12) << row.label;
        EXPECT_NEAR(anchor->areaFraction, row.areaFraction, 1e-15) << row.label;
        // A mask alone says nothing about faces; they are added by the people analysis.
        EXPECT_TRUE(anchor->faceBounds.empty()) << row.label;
    }
}

TEST(InstanceAnchor, NoAnchorWithoutASetPixelOrForAnUnreadableMask)
{
    // A mask full of 127 is one step below the cut, so it has no set pixel although no byte is 0.
    EXPECT_FALSE(seg::instanceAnchor(maskOf(std::vector<std::uint8_t>(12, 127), 4, 3)).has_value());
    // Its pixels are all at the 16-bit maximum, so the missing anchor is due to the format and not
    // to a lack of set pixels.
    const Image deep = brisane::makeImage(cv::Mat(3, 4, CV_16UC1, cv::Scalar(65535)),
                                          brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
    EXPECT_FALSE(seg::instanceAnchor(deep).has_value());
    EXPECT_FALSE(seg::instanceAnchor(Image()).has_value());
}

TEST(InstanceAnalysis, FailuresAndEmptyAnalysesFollowWhatTheRequestGave)
{
    using Case = seg::SegmentationError::Case;
    const Image image = imageOfSize(16, 12);

    // A kind other than people or objects is refused before anything runs.
    for (MaskKind kind : {MaskKind::subject, MaskKind::sky, MaskKind::background, MaskKind::brush, MaskKind::water}) {
        // A fresh backend for each kind, so that a request count of 0 speaks for this kind alone.
        auto backend = std::make_shared<FakeInstanceBackend>();
        expectSegmentationError([&] { seg::instanceAnalysis(image, kind, true, segmentersWith(backend)); },
                                Case::requestFailed, "other kind");
        EXPECT_EQ(backend->requests, 0);
    }

    // A missing result list is a failure, whereas an empty list, tested further down, is a valid
    // result without instances.
    auto noResultList = std::make_shared<FakeInstanceBackend>();
    noResultList->results = std::nullopt;
    expectSegmentationError([&] { seg::personInstanceAnalysis(image, segmentersWith(noResultList)); },
                            Case::requestFailed, "no result list");
    expectSegmentationError([&] { seg::personInstanceAnalysis(image, {nullptr, nullptr}); }, Case::requestFailed,
                            "no instance segmenter");

    // Errors thrown by the segmenter are not wrapped: a caller has to expect them besides
    // SegmentationError.
    auto failing = std::make_shared<FakeInstanceBackend>();
    failing->failRequest = true;
    EXPECT_THROW(seg::foregroundInstanceAnalysis(image, true, segmentersWith(failing)), FakeRequestError)
        << "the segmenter's own error passes through";
    // The backend here finds nobody, and the face error still comes out. The face request is
    // therefore made even when there are no people, which the face count below relies on as well.
    auto faces = std::make_shared<FakeFaceRequest>();
    faces->failRequest = true;
    EXPECT_THROW(seg::personInstanceAnalysis(image, {std::make_shared<FakeInstanceBackend>(), faces}), FakeRequestError)
        << "the face request's own error passes through";

    // An empty result list, and an observation without instances, are the empty analysis.
    auto emptyList = std::make_shared<FakeInstanceBackend>();
    auto noInstances = FakeInstanceBackend::with(std::make_shared<FakeObservation>(16, 12));
    for (const auto& backend : {emptyList, noInstances}) {
        const seg::SemanticInstanceAnalysis people =
            seg::personInstanceAnalysis(image, segmentersWith(backend, {{0.1, 0.1, 0.2, 0.2}, {0.6, 0.5, 0.1, 0.1}}));
        EXPECT_TRUE(people.instances.empty());
        ASSERT_FALSE(people.allInstancesMask.isNull());
        // With the empty result list there is no observation to take a size from, so 16 x 12 has
        // to come from the image. A caller gets a blank mask of the image's size, not a null one.
        EXPECT_EQ(people.allInstancesMask.width(), 16);
        EXPECT_EQ(people.allInstancesMask.height(), 12);
        EXPECT_EQ(bytesOf(people.allInstancesMask), std::vector<std::uint8_t>(16 * 12, 0));
        EXPECT_EQ(people.detectedFaceCount, 2) << "faces without a person found stay counted";
        const seg::SemanticInstanceAnalysis objects = seg::foregroundInstanceAnalysis(image, true, segmentersWith(backend));
        EXPECT_TRUE(objects.instances.empty());
        // Absent and not 0: for objects faces were not looked for, while 0 would mean a search
        // that found none.
        EXPECT_FALSE(objects.detectedFaceCount.has_value());
    }
}

TEST(InstanceAnalysis, MaskFailuresFailTheWholeAnalysis)
{
    const Image image = imageOfSize(16, 12);
    // failOn and withoutPixelsOn hold the number of a mask request, counted from 0. Request 0 is
    // the combined mask and, with two instances, requests 1 and 2 are their own masks. The labels
    // hold only as long as the analysis asks for the combined mask first.
    struct Row {
        const char* label;
        std::optional<int> failOn, withoutPixelsOn;
        bool segmenterError;
    };
    const Row rows[] = {
        {"the combined mask fails", 0, std::nullopt, true},
        {"an instance's mask fails", 2, std::nullopt, true},
        {"the combined mask cannot be converted", std::nullopt, 0, false},
        {"an instance's mask cannot be converted", std::nullopt, 1, false},
    };
    for (const Row& row : rows) {
        // The observation counts its mask requests, so each row needs a new one to start again at
        // 0.
        auto observation = std::make_shared<FakeObservation>(16, 12);
        observation->add(0, floatRectangle(16, 12, 0, 0, 4, 4)).add(1, floatRectangle(16, 12, 8, 0, 12, 4));
        observation->failOnRequest = row.failOn;
        observation->withoutPixelsOnRequest = row.withoutPixelsOn;
        const seg::Segmenters segmenters = segmentersWith(FakeInstanceBackend::with(observation));
        // An error raised while the mask is generated passes through as the segmenter's own type.
        // A mask that arrives without pixels fails later, in the conversion to bytes, and gives
        // bufferConversionFailed. Either way nothing is returned, not even the instances that
        // worked.
        if (row.segmenterError)
            EXPECT_THROW(seg::personInstanceAnalysis(image, segmenters), FakeRequestError) << row.label;
        else
            expectSegmentationError([&] { seg::personInstanceAnalysis(image, segmenters); },
                                    seg::SegmentationError::Case::bufferConversionFailed, row.label);
    }
}

TEST(InstanceAnalysis, InstancesComeLeftmostThenTopmostThenByIndex)
{
    struct Row {
        const char* label;
        std::vector<std::pair<std::int64_t, std::array<int, 4>>> boxes;  // index, x0 y0 x1 y1
        std::vector<std::int64_t> order;
    };
    // The keys are compared in turn, and a later one matters only when the earlier ones are equal.
    // In the second row each box starts at column 5, so the tops 10, 1 and 12 give the order 1, 0,
    // 2. In the third the boxes are equal and were added as 7, 3, 5, so the result shows that
    // insertion order has no say. In the last, column 3 beats column 4 although the other box
    // starts higher up.
    const Row rows[] = {
        {"side by side", {{0, {20, 2, 30, 20}}, {1, {2, 2, 12, 20}}}, {1, 0}},
        {"same left edge: the upper first", {{0, {5, 10, 9, 20}}, {1, {5, 1, 15, 8}}, {2, {5, 12, 25, 14}}}, {1, 0, 2}},
        {"equal boxes: by index", {{7, {4, 4, 8, 8}}, {3, {4, 4, 8, 8}}, {5, {4, 4, 8, 8}}}, {3, 5, 7}},
        {"one pixel apart", {{0, {4, 0, 8, 4}}, {1, {3, 10, 4, 12}}}, {1, 0}},
    };
    for (const Row& row : rows) {
        auto observation = std::make_shared<FakeObservation>(40, 24);
        for (const auto& [index, box] : row.boxes)
            observation->add(index, floatRectangle(40, 24, box[0], box[1], box[2], box[3]));
        const seg::SemanticInstanceAnalysis analysis =
            seg::personInstanceAnalysis(imageOfSize(40, 24), segmentersWith(FakeInstanceBackend::with(observation)));
        EXPECT_EQ(indicesOf(analysis), row.order) << row.label;
    }
}

TEST(InstanceAnalysis, EachInstanceKeepsItsMaskAndAnchorAndTheUnionKeepsEveryPixel)
{
    auto observation = std::make_shared<FakeObservation>(20, 10);
    observation->add(4, floatRectangle(20, 10, 10, 0, 20, 10, 0.8f))  // 204
        .add(2, floatRectangle(20, 10, 0, 0, 5, 10, 0.5f))             // 127: no set pixel, no instance
        .add(9, floatRectangle(20, 10, 2, 2, 6, 6, 1.0f));
    const seg::SemanticInstanceAnalysis analysis =
        seg::personInstanceAnalysis(imageOfSize(20, 10), segmentersWith(FakeInstanceBackend::with(observation)));

    // Index 9 starts at column 2 and index 4 at column 10, so 9 comes first although it was added
    // last. Index 2 would have been the leftmost, but has no pixel of 128 or more.
    EXPECT_EQ(indicesOf(analysis), (std::vector<std::int64_t>{9, 4}));
    const seg::SemanticMaskInstance& right = analysis.instances[1];
    // The instance's mask keeps its grey value, 0.8 * 255 = 204, and is not turned into plain 0
    // and 255.
    EXPECT_EQ(bytesOf(right.mask)[5 * 20 + 15], 204);
    EXPECT_EQ(bytesOf(right.mask)[5 * 20 + 5], 0);
    expectRectNear(right.anchor.bounds, {0.5, 0, 0.5, 1}, "right half");
    // 100 of the 200 pixels are set. The value 204 does not lower the area: a set pixel counts in
    // full.
    EXPECT_DOUBLE_EQ(right.anchor.areaFraction, 0.5);

    // The faint instance is missing from the list but its pixels count in the union.
    const std::vector<std::uint8_t> all = bytesOf(analysis.allInstancesMask);
    // Column 0 of the last row belongs to the faint instance alone. The 127 here shows that the
    // union is not put together from the listed instances only.
    EXPECT_EQ(all[9 * 20 + 0], 127);
    EXPECT_EQ(all[3 * 20 + 3], 255) << "the maximum of 127 and 255";
    EXPECT_EQ(all[0 * 20 + 19], 204);
    // Column 7 of the top row lies between the faint box, which ends at column 4, and the right
    // half, which starts at column 10, and above the third box.
    EXPECT_EQ(all[0 * 20 + 7], 0);
}

TEST(InstanceAnalysis, FacesBelongToThePeopleTheyTouch)
{
    // Two people side by side with normalised bounds x 0.1…0.4 and 0.5…0.9, y 0.2…0.9 (top left).
    auto observation = std::make_shared<FakeObservation>(100, 100);
    observation->add(0, floatRectangle(100, 100, 10, 20, 40, 90)).add(1, floatRectangle(100, 100, 50, 20, 90, 90));
    // Face boxes with the origin at the bottom left, as the face request reports them.
    const std::vector<Rect> faces = {
        {0.15, 0.6, 0.1, 0.1},    // inside the left person only
        {0.35, 0.65, 0.2, 0.1},   // overlaps both
        {0.0, 0.0, 0.05, 0.05},   // in the bottom-left corner: outside every person
        {0.45, 0.5, 0.05, 0.1},   // between them, touching the right person's left edge only
        {0.7, 0.5, 0.0, 0.0},     // an empty box whose centre lies inside the right person
    };
    const seg::SemanticInstanceAnalysis analysis =
        seg::personInstanceAnalysis(imageOfSize(100, 100), segmentersWith(FakeInstanceBackend::with(observation), faces));
    ASSERT_EQ(analysis.instances.size(), 2u);
    // Faces are counted as they were reported: the one outside everybody is included, and the
    // shared one counts once though it appears with two people.
    EXPECT_EQ(analysis.detectedFaceCount, 5);
    const std::vector<CGRectCodable>& left = analysis.instances[0].anchor.faceBounds;
    const std::vector<CGRectCodable>& right = analysis.instances[1].anchor.faceBounds;
    // The sizes are asserted, not just expected, because the elements are read right after. Two on
    // each side also shows that the fourth face, whose right edge only meets the person's left
    // edge at x = 0.5, belongs to nobody.
    ASSERT_EQ(left.size(), 2u);
    // The flip is y = 1 - y - height: 1 - 0.6 - 0.1 = 0.3 here and 1 - 0.65 - 0.1 = 0.25 for the
    // shared face. The shared face spans x 0.35…0.55 and so reaches into both people.
    expectRectNear(left[0], {0.15, 0.3, 0.1, 0.1}, "first face turned to the top-left origin");
    expectRectNear(left[1], {0.35, 0.25, 0.2, 0.1}, "shared face, in the left person");
    ASSERT_EQ(right.size(), 2u);
    expectRectNear(right[0], {0.35, 0.25, 0.2, 0.1}, "shared face, in the right person");
    // An empty box has no area to overlap with, so its centre decides: (0.7, 0.5) lies within x
    // 0.5…0.9 and y 0.2…0.9.
    expectRectNear(right[1], {0.7, 0.5, 0.0, 0.0}, "the empty box by its centre");
}

TEST(InstanceAnalysis, ForegroundAnalysisWithoutInstancesAndTheSubjectMask)
{
    auto observation = std::make_shared<FakeObservation>(8, 4);
    observation->add(0, floatRectangle(8, 4, 0, 0, 2, 4)).add(1, floatRectangle(8, 4, 6, 0, 8, 4));
    auto backend = FakeInstanceBackend::with(observation);
    // A face is on offer so that the request count of 0 below means the request was not made, not
    // that it found nothing.
    auto faces = std::make_shared<FakeFaceRequest>(std::vector<Rect>{{0.1, 0.1, 0.2, 0.2}});
    const seg::Segmenters segmenters{backend, faces};

    // The false switches off the list of instances. The observation holds two of them, yet no mask
    // of their own is requested.
    const seg::SemanticInstanceAnalysis objects = seg::foregroundInstanceAnalysis(imageOfSize(8, 4), false, segmenters);
    EXPECT_TRUE(objects.instances.empty());
    EXPECT_FALSE(objects.detectedFaceCount.has_value());
    EXPECT_EQ(backend->lastKind, seg::InstanceSegmentationKind::foreground);
    EXPECT_EQ(observation->maskRequests, 1) << "only the combined mask is asked for";
    EXPECT_EQ(faces->requests, 0) << "objects need no faces";
    EXPECT_TRUE(backend->ranOnSegmentationQueue);

    const Image subject = seg::subjectMask(imageOfSize(8, 4), segmenters);
    // The subject mask equals the combined mask: it holds both objects, columns 0 to 1 and 6 to 7,
    // with the gap at column 3 left at 0.
    EXPECT_EQ(bytesOf(subject), bytesOf(objects.allInstancesMask));
    EXPECT_EQ(bytesOf(subject)[0], 255);
    EXPECT_EQ(bytesOf(subject)[3], 0);

    // Run on the same backend, so lastKind has to change from foreground to person.
    seg::personInstanceAnalysis(imageOfSize(8, 4), segmenters);
    EXPECT_EQ(backend->lastKind, seg::InstanceSegmentationKind::person);
}

TEST(InstanceAnalysis, TheInstanceUnderAPoint)
{
    // Instance order: A (left, index 5) before B (index 2); they overlap on columns 4…5.
    auto observation = std::make_shared<FakeObservation>(10, 10);
    observation->add(5, floatRectangle(10, 10, 0, 0, 6, 10)).add(2, floatRectangle(10, 10, 4, 0, 10, 10));
    observation->add(3, floatRectangle(10, 10, 9, 9, 10, 10, 0.499f));  // 127 only: never an instance
    seg::SemanticInstanceAnalysis analysis =
        seg::personInstanceAnalysis(imageOfSize(10, 10), segmentersWith(FakeInstanceBackend::with(observation)));
    ASSERT_EQ(indicesOf(analysis), (std::vector<std::int64_t>{5, 2}));

    struct Row {
        const char* label;
        Point point;
        std::optional<std::int64_t> index;
    };
    // A coordinate picks the pixel floor(x * 10), held to 0…9. So 0.45 gives column 4, in the
    // overlap, where A wins because it comes first in the list. 1.0 would give 10 and is held to
    // 9; (3.0, -2.0) becomes column 9, row 0. 0.5999 stays in column 5, still inside A, whereas
    // column 6 would belong to B. A point outside the image is thus moved to its edge and does not
    // give an absent result.
    const Row rows[] = {
        {"left half", {0.1, 0.5}, 5},
        {"overlap: the first in order", {0.45, 0.5}, 5},
        {"right half", {0.75, 0.5}, 2},
        {"(1, 1) is the bottom-right pixel", {1.0, 1.0}, 2},
        {"beyond the right edge", {3.0, -2.0}, 2},
        {"(-0.5, 0.2) tests column 0", {-0.5, 0.2}, 5},
        {"NaN counts as 0", {notANumber, notANumber}, 5},
        {"just left of column 6", {0.5999, 0.0}, 5},
    };
    for (const Row& row : rows) {
        const std::optional<seg::SemanticMaskInstance> found = seg::instance(row.point, analysis);
        ASSERT_EQ(found.has_value(), row.index.has_value()) << row.label;
        if (found) {
            EXPECT_EQ(found->index, *row.index) << row.label;
        }
    }

    // A mask that cannot be read is skipped; 127 everywhere is no instance.
    analysis.instances[0].mask = brisane::makeImage(cv::Mat(10, 10, CV_16UC1, cv::Scalar(65535)),
                                                    brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
    // Column 4 belonged to A before its mask was replaced. The search does not stop at the
    // unreadable mask but goes on to B, index 2.
    EXPECT_EQ(seg::instance({0.45, 0.5}, analysis)->index, 2);
    // The list is filled by hand because the analysis would have dropped this instance. The lookup
    // therefore applies the cut at 128 itself and does not rely on being in the list.
    analysis.instances = {{1, maskOf(std::vector<std::uint8_t>(100, 127), 10, 10), {}}};
    EXPECT_FALSE(seg::instance({0.5, 0.5}, analysis).has_value());
}
