#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Brisane/analysis/FaceCascadeModule.h"
#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/LbpCascade.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "support/TestPaths.h"

using namespace brisane;

namespace {

cv::Mat equalisedGrey(const cv::Mat& pixels)
{
    cv::Mat grey = pixels;
    if (pixels.channels() == 3)
        cv::cvtColor(pixels, grey, cv::COLOR_RGB2GRAY);
    else if (pixels.channels() == 4)
        cv::cvtColor(pixels, grey, cv::COLOR_RGBA2GRAY);
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    return equalised;
}

cv::Mat fixtureGrey(const char* name)
{
    return equalisedGrey(imagePixels(decodeFullResolution(quessel::test::fixturePath(name))));
}

cv::Mat blurredNoise(cv::Size size, unsigned seed)
{
    cv::Mat pixels(size, CV_8UC1);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            pixels.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(random() & 0xff);
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), 1.5);
    return pixels;
}

// The window sizes of the search's scale steps that fit in `image`, and one between two steps
// (which OpenCV searches at the nearest step).
std::vector<cv::Size> windowSizes(cv::Size window, cv::Size image)
{
    std::vector<cv::Size> sizes;
    for (double factor = 1;; factor *= faceSearchScaleFactor) {
        const cv::Size size(cvRound(window.width * factor), cvRound(window.height * factor));
        if (size.width > image.width || size.height > image.height)
            break;
        sizes.push_back(size);
    }
    if (sizes.size() > 1)
        sizes.push_back(cv::Size(sizes[0].width + 3, sizes[0].height + 3));
    return sizes;
}

void sortByRowThenColumn(std::vector<cv::Rect>& windows)
{
    std::sort(windows.begin(), windows.end(), [](const cv::Rect& a, const cv::Rect& b) {
        return std::tie(a.y, a.x, a.width, a.height) < std::tie(b.y, b.x, b.width, b.height);
    });
}

// The face search's cascade with every stage's threshold lowered by `by`: it accepts many
// windows, many of them only just, where the real one accepts a few photographs' faces.
std::string loosenedCascade(double by)
{
    std::ifstream file(CascadeFaceRectangleDetector::defaultCascadePath());
    std::stringstream text;
    text << file.rdbuf();
    const std::string cascade = text.str();
    const std::regex threshold("<stageThreshold>([^<]+)</stageThreshold>");
    std::string loosened;
    auto from = cascade.cbegin();
    for (std::sregex_iterator match(cascade.begin(), cascade.end(), threshold), end; match != end; ++match) {
        loosened.append(from, (*match)[0].first);
        loosened += "<stageThreshold>" + std::to_string(std::stod((*match)[1].str()) - by) + "</stageThreshold>";
        from = (*match)[0].second;
    }
    loosened.append(from, cascade.cend());
    return loosened;
}

}  // namespace

// The face search's own reading of an LBP cascade accepts exactly the windows OpenCV's cascade
// classifier accepts, with either instruction set (on a processor without AVX2 both are the
// portable one): at every window size, on photographs turned each of the four ways (the search's
// work), and on noise of odd sizes, whose last rows OpenCV's stripes of rows may leave unsearched.
TEST(LbpCascade, AcceptsTheWindowsOpenCVsClassifierAccepts)
{
    const FaceCascadeFunctions* module = loadFaceCascadeModule(faceCascadeModuleFile());
    ASSERT_NE(module, nullptr);

    const cv::Mat person = fixtureGrey("segmentation/bw_person_positive_710.jpg");
    struct Case {
        std::string name;
        cv::Mat grey;
    };
    std::vector<Case> cases;
    const int turns[] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    for (const int turn : turns) {
        cv::Mat turned = person;
        if (turn >= 0)
            cv::rotate(person, turned, turn);
        cases.push_back({"person, turn " + std::to_string(turn), turned});
    }
    cv::Mat small;
    cv::resize(person, small, cv::Size(301, 227), 0, 0, cv::INTER_AREA);
    cases.push_back({"person at 301 x 227", small});
    cases.push_back({"landscape", fixtureGrey("segmentation/landscape_eos30d_768.jpg")});
    cases.push_back({"noise 173 x 131", blurredNoise(cv::Size(173, 131), 1)});
    cases.push_back({"noise 47 x 260", blurredNoise(cv::Size(47, 260), 2)});
    cases.push_back({"noise the window's size", blurredNoise(cv::Size(45, 45), 3)});

    const std::vector<std::pair<std::string, cv::FileStorage>> cascades = {
        {"the face search's cascade",
         cv::FileStorage(CascadeFaceRectangleDetector::defaultCascadePath().string(), cv::FileStorage::READ)},
        {"the loosened cascade", cv::FileStorage(loosenedCascade(1.5), cv::FileStorage::READ | cv::FileStorage::MEMORY)},
    };
    for (const auto& [cascadeName, storage] : cascades) {
        ASSERT_TRUE(storage.isOpened()) << cascadeName;
        const std::optional<LbpCascade> cascade = readLbpCascade(storage.getFirstTopLevelNode());
        ASSERT_TRUE(cascade) << cascadeName;
        const std::unique_ptr<FaceCascadeClassifier> classifier = module->readClassifier(storage.getFirstTopLevelNode());
        ASSERT_NE(classifier, nullptr) << cascadeName;
        ASSERT_EQ(classifier->windowSize(), cascade->window) << cascadeName;
        std::size_t accepted = 0;
        for (const Case& c : cases)
            for (const cv::Size size : windowSizes(cascade->window, c.grey.size())) {
                std::vector<cv::Rect> expected;
                ASSERT_TRUE(classifier->findWindows(c.grey, size, expected));
                sortByRowThenColumn(expected);
                accepted += expected.size();
                for (const LbpInstructions instructions : {LbpInstructions::best, LbpInstructions::portable}) {
                    std::vector<cv::Rect> found = findLbpWindows(*cascade, c.grey, size, faceSearchScaleFactor, instructions);
                    sortByRowThenColumn(found);
                    EXPECT_EQ(found, expected)
                        << cascadeName << ", " << c.name << ", windows of " << size.width << " x " << size.height
                        << (instructions == LbpInstructions::best ? ", best" : ", portable");
                }
            }
        EXPECT_GT(accepted, 0u) << cascadeName;
    }
}

// Cascades this search does not read are left to OpenCV's classifier: another feature type, and
// LBP cascades with a feature's blocks not inside the window (reaching past it, starting at its
// edge, or so wide that three of them overflow an int), which OpenCV either refuses or reads past.
TEST(LbpCascade, ReadsOnlyLbpCascadesOfStumpsInsideTheWindow)
{
    cv::FileStorage haar("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml", cv::FileStorage::READ);
    ASSERT_TRUE(haar.isOpened());
    EXPECT_FALSE(readLbpCascade(haar.getFirstTopLevelNode()));

    auto cascadeWithFeature = [](const std::string& rect) {
        return R"(<?xml version="1.0"?>
<opencv_storage>
<cascade>
  <stageType>BOOST</stageType>
  <featureType>LBP</featureType>
  <height>24</height>
  <width>24</width>
  <featureParams><maxCatCount>256</maxCatCount></featureParams>
  <stages>
    <_>
      <stageThreshold>-1.0</stageThreshold>
      <weakClassifiers>
        <_>
          <internalNodes>0 -1 0 -1 -1 -1 -1 -1 -1 -1 -1</internalNodes>
          <leafValues>-1.0 1.0</leafValues></_></weakClassifiers></_></stages>
  <features>
    <_><rect>)" + rect + R"(</rect></_></features></cascade>
</opencv_storage>
)";
    };
    struct Row {
        const char* rect;
        bool read;
    };
    const Row rows[] = {
        {"0 0 8 8", true},
        {"10 0 5 5", false},
        {"24 0 0 1", false},
        {"0 24 1 0", false},
        {"0 0 800000000 1", false},
    };
    for (const Row& row : rows) {
        cv::FileStorage storage(cascadeWithFeature(row.rect), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        ASSERT_TRUE(storage.isOpened()) << row.rect;
        EXPECT_EQ(readLbpCascade(storage.getFirstTopLevelNode()).has_value(), row.read) << row.rect;
    }
}
