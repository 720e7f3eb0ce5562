/*
 * Checks the face request in two stages: the conversion of pixel boxes to normalised ones, and the
 * assignment of those faces to a segmented person. The first test feeds fixed rectangles through
 * the request, so each expected number can be worked out by hand. The second runs a real cascade
 * on a photograph but paints the person's mask itself, so only the detector's result depends on
 * the picture. Its expected boxes come from the same detector object that the request is built on.
 */
#include <gtest/gtest.h>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/FaceRectangleRequest.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "segmentation/FakeInstanceSegmentation.h"
#include "support/TestPaths.h"

using brisane::CGRectCodable;
using brisane::Image;
using brisane::Rect;
using quessel::test::FakeInstanceBackend;
using quessel::test::FakeObservation;
using quessel::test::fixturePath;
using quessel::test::floatRectangle;
namespace seg = brisane::SegmentationService;

namespace {

// Gives back fixed pixel rectangles (origin top left), whatever the image.
class FixedFaceDetector final : public brisane::FaceRectangleDetector {
public:
    explicit FixedFaceDetector(std::vector<Rect> faces) : faces_(std::move(faces)) {}
    std::vector<Rect> detectFaceRectangles(const Image&) const override { return faces_; }

private:
    std::vector<Rect> faces_;
};

// A real cascade detector, run once: later requests get the faces it found the first time. The
// Haar cascade, which finds a face on the photograph below (the default LBP cascade finds none).
class DetectOnce final : public brisane::FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image& image) const override
    {
        // The cache is not keyed by image: a call with another image would still return the first
        // one's faces, so use one detector per photograph. An empty result is cached too, because
        // the optional is then set.
        if (!faces_)
            faces_ = haar_.detectFaceRectangles(image);
        return *faces_;
    }

private:
    const brisane::CascadeFaceRectangleDetector haar_{
        "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"};
    mutable std::optional<std::vector<Rect>> faces_;
};

void expectRectNear(const Rect& actual, const Rect& expected)
{
    // The tolerance only absorbs floating-point rounding from the divisions and the flip; a shift
    // of one pixel would fail.
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.width, expected.width, 1e-12);
    EXPECT_NEAR(actual.height, expected.height, 1e-12);
}

}  // namespace

TEST(CascadeFaceRectangleRequest, ReportsNormalisedBoxesWithTheOriginAtTheBottomLeft)
{
    const Image image = brisane::makeImage(cv::Mat(50, 200, CV_8UC1, cv::Scalar(0)), brisane::ColorSpace());
    const FixedFaceDetector detector({{20, 5, 40, 10}, {150, 40, 50, 10}});
    const std::vector<Rect> boxes = seg::CascadeFaceRectangleRequest(detector).faceBoundingBoxes(image);
    ASSERT_EQ(boxes.size(), 2u);
    expectRectNear(boxes[0], {0.1, 0.7, 0.2, 0.2});  // rows 5…15 of 50 from the top: 0.7…0.9 from the bottom
    // This box touches the right and bottom edges: x is 150/200 = 0.75 and y is 1 - (40 + 10)/50 =
    // 0.
    expectRectNear(boxes[1], {0.75, 0.0, 0.25, 0.2});
    // Flipping back gives y = 1 - 0.7 - 0.2 = 0.1, which is the original row 5 of 50.
    expectRectNear(seg::topLeftFaceBox(boxes[0]), {0.1, 0.1, 0.2, 0.2});
}

TEST(CascadeFaceRectangleRequest, FacesOfARealPositiveLandInThePersonAroundThem)
{
    const Image positive = brisane::decodeFullResolution(fixturePath("segmentation/bw_person_positive_710.jpg"));
    const double W = positive.width(), H = positive.height();
    const DetectOnce detector;
    const std::vector<Rect> found = detector.detectFaceRectangles(positive);
    ASSERT_FALSE(found.empty()) << "the cascade finds faces on this photograph";
    std::vector<CGRectCodable> expected;
    for (const Rect& face : found) {
        // The rows below rely on this: a face reaching into the upper half would make the expected
        // results for the half-frame people wrong.
        ASSERT_GE(face.y, H / 2) << "every face found on this photograph lies in its lower half";
        // Scaled but not flipped: the anchor's face bounds are expected with a top left origin,
        // unlike the request's own boxes.
        expected.emplace_back(Rect{face.x / W, face.y / H, face.width / W, face.height / H});
    }

    struct Row {
        const char* label;
        int y0, y1;  // the fake person's rows
        bool holdsTheFaces;
    };
    const int width = positive.width(), height = positive.height();
    const Row rows[] = {
        {"a person covering the frame", 0, height, true},
        {"a person covering the lower half", height / 2, height, true},
        {"a person covering the upper half", 0, height / 2, false},
    };
    for (const Row& row : rows) {
        auto observation = std::make_shared<FakeObservation>(width, height);
        observation->add(0, floatRectangle(width, height, 0, row.y0, width, row.y1));
        const seg::Segmenters segmenters{FakeInstanceBackend::with(observation),
                                         std::make_shared<seg::CascadeFaceRectangleRequest>(detector)};
        const seg::SemanticInstanceAnalysis people = seg::personInstanceAnalysis(positive, segmenters);
        ASSERT_EQ(people.instances.size(), 1u) << row.label;
        // Faces are counted even when no person holds them, so the upper-half row expects the full
        // count beside empty face bounds.
        EXPECT_EQ(people.detectedFaceCount, std::int64_t(found.size())) << row.label;
        const std::vector<CGRectCodable>& faces = people.instances[0].anchor.faceBounds;
        if (!row.holdsTheFaces) {
            EXPECT_TRUE(faces.empty()) << row.label;
            continue;
        }
        ASSERT_EQ(faces.size(), expected.size()) << row.label;
        for (std::size_t k = 0; k < faces.size(); ++k)
            expectRectNear(faces[k].rect(), expected[k].rect());
    }
}
