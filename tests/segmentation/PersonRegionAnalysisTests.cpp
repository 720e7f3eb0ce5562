#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "segmentation/PersonRegionTestSupport.h"
#include "segmentation/SegmentationTestSupport.h"

using brisane::Image;
using brisane::PersonRegion;
using brisane::PersonRegionSegmentationService;
using brisane::Tensor;
using Evidence = PersonRegionSegmentationService::RegionEvidence;
using ErrorCase = PersonRegionSegmentationService::ServiceError::Case;
using quessel::test::backgroundScores;
using quessel::test::bytesOf;
using quessel::test::FakeRegionModel;
using quessel::test::greyMask;
using quessel::test::inputShows;
using quessel::test::packedScores;
using quessel::test::rgbImage;
using quessel::test::win;

namespace {

constexpr std::size_t modelPixels = 256 * 256;

const cv::Vec3b red(200, 20, 20), green(20, 200, 20), blue(20, 20, 200);

// A frame of `background` with the person's pixels (mask 255) painted `personColour`.
struct Frame {
    cv::Mat positive;  // CV_8UC3
    cv::Mat mask;      // CV_8UC1
    Image positiveImage() const { return rgbImage(positive); }
    Image maskImage() const { return greyMask(mask); }
};

Frame frameOf(int width, int height, cv::Vec3b background = green)
{
    return {cv::Mat(height, width, CV_8UC3, cv::Scalar(background[0], background[1], background[2])),
            cv::Mat(height, width, CV_8UC1, cv::Scalar(0))};
}

void paintPerson(Frame& frame, cv::Rect area, cv::Vec3b colour = red)
{
    frame.positive(area).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
    frame.mask(area).setTo(255);
}

// Labels the model pixels that show `colour`: the first `sure` of them (raster order) won by
// `region` alone, the next `tied` tied with class 5 (the region, the lower index, wins with 0.5).
FakeRegionModel::Respond labelling(cv::Vec3b colour, int regionClass, int sure, int tied = 0)
{
    return [=](const std::vector<float>& input) {
        std::vector<float> scores = backgroundScores();
        int labelled = 0;
        for (std::size_t p = 0; p < modelPixels && labelled < sure + tied; ++p) {
            if (!inputShows(input, p, colour[0], colour[1], colour[2]))
                continue;
            win(scores, p, regionClass, labelled >= sure);
            ++labelled;
        }
        return std::optional<Tensor>(packedScores(std::move(scores)));
    };
}

// Every model pixel won by `regionClass`.
FakeRegionModel::Respond everything(int regionClass)
{
    return [=](const std::vector<float>&) {
        std::vector<float> scores = backgroundScores();
        for (std::size_t p = 0; p < modelPixels; ++p)
            win(scores, p, regionClass);
        return std::optional<Tensor>(packedScores(std::move(scores)));
    };
}

PersonRegionSegmentationService serviceOf(std::shared_ptr<FakeRegionModel> model)
{
    return PersonRegionSegmentationService(std::move(model));
}

void expectServiceError(const std::function<void()>& run, ErrorCase expected, const std::string& label)
{
    try {
        run();
        ADD_FAILURE() << label << ": no error";
    } catch (const PersonRegionSegmentationService::ServiceError& error) {
        EXPECT_EQ(error.errorCase(), expected) << label;
    }
}

std::size_t setCount(const Image& mask)
{
    const std::vector<std::uint8_t> bytes = bytesOf(mask);
    return std::size_t(std::count(bytes.begin(), bytes.end(), 255));
}

// Every 255 of the region mask is a person pixel of the mask the analysis was given; the mask
// has the input's size; only 0 and 255 occur.
void expectOnPersonPixels(const Image& region, const cv::Mat& person, const std::string& label)
{
    ASSERT_EQ(region.width(), person.cols) << label;
    ASSERT_EQ(region.height(), person.rows) << label;
    for (int y = 0; y < person.rows; ++y)
        for (int x = 0; x < person.cols; ++x) {
            const std::uint8_t value = region.row(y)[x];
            ASSERT_TRUE(value == 0 || value == 255) << label;
            if (value == 255) {
                ASSERT_GE(person.at<std::uint8_t>(y, x), 128) << label << " at " << x << ", " << y;
            }
        }
}

// 3200 person pixels whose bounding box is 91 × 36: the crop side is ceil(91 × 1.4) = 128, so
// each person pixel is exactly 2 × 2 model pixels and 12800 model pixels are inside the person.
// `extra` adds person pixels on the last row without widening the box.
Frame thresholdFrame(int extra = 0)
{
    Frame frame = frameOf(200, 120);
    paintPerson(frame, {50, 40, 91, 35});
    paintPerson(frame, {50, 75, 15 + extra, 1});
    return frame;
}

}  // namespace

TEST(PersonRegionAnalysis, RulesAcceptAtTheirThresholds)
{
    struct Row {
        const char* label;
        int extra;  // person pixels beyond 3200
        PersonRegion region;
        int classIndex, sure, tied;
        Evidence evidence;
    };
    const Row rows[] = {
        {"hair: 32 pixels, exactly the fraction", 0, PersonRegion::hair, 1, 32, 0, {32, 0.0025, 1.0, true}},
        {"hair: a fraction just under", 1, PersonRegion::hair, 1, 32, 0, {32, 32 / 12804.0, 1.0, false}},
        {"body skin: 31 pixels are too few", 0, PersonRegion::bodySkin, 2, 31, 0, {31, 31 / 12800.0, 1.0, false}},
        {"body skin: 32 pixels", 0, PersonRegion::bodySkin, 2, 32, 0, {32, 0.0025, 1.0, true}},
        {"facial skin: 32 pixels", 0, PersonRegion::facialSkin, 3, 32, 0, {32, 0.0025, 1.0, true}},
        {"hair: a mean of exactly 0.55", 0, PersonRegion::hair, 1, 4, 36, {40, 40 / 12800.0, 0.55, true}},
        {"hair: a mean of 0.5375", 0, PersonRegion::hair, 1, 3, 37, {40, 40 / 12800.0, 0.5375, false}},
        {"clothes: a mean of exactly 0.6", 0, PersonRegion::clothes, 4, 8, 32, {40, 40 / 12800.0, 0.6, true}},
        {"clothes: a mean of 0.5875", 0, PersonRegion::clothes, 4, 7, 33, {40, 40 / 12800.0, 0.5875, false}},
    };
    for (const Row& row : rows) {
        const Frame frame = thresholdFrame(row.extra);
        auto model = std::make_shared<FakeRegionModel>(labelling(red, row.classIndex, row.sure, row.tied));
        const auto analysis = serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
        ASSERT_EQ(analysis.evidence.size(), 4u) << row.label;
        for (const auto& [region, evidence] : analysis.evidence) {
            if (region == row.region)
                EXPECT_EQ(evidence, row.evidence) << row.label;
            else
                EXPECT_EQ(evidence, Evidence({0, 0, 0, false})) << row.label << ": a class that wins nothing";
        }
        EXPECT_EQ(analysis.acceptedRegions().contains(row.region), row.evidence.accepted) << row.label;
        EXPECT_EQ(analysis.masks.size(), row.evidence.accepted ? 1u : 0u) << row.label;
        if (row.evidence.accepted) {
            expectOnPersonPixels(analysis.masks.at(row.region), frame.mask, row.label);
            EXPECT_GT(setCount(analysis.masks.at(row.region)), 0u) << row.label;
        }
    }
}

TEST(PersonRegionAnalysis, TheCropAroundAPersonAtTheFramesEdge)
{
    // A 10 x 40 person against the left edge of a 60 x 60 frame: the crop side is 56, centred on
    // the person, so its left 23 columns lie outside the frame.
    Frame frame = frameOf(60, 60, {255, 0, 51});
    frame.mask(cv::Rect(0, 10, 10, 40)).setTo(255);
    auto model = std::make_shared<FakeRegionModel>(everything(1));
    const auto analysis = serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);

    const std::vector<float>& input = model->lastInput;
    ASSERT_EQ(input.size(), modelPixels * 3);
    const std::size_t leftEdge = 128 * 256 + 0, rightEdge = 128 * 256 + 255;
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(input[leftEdge * 3 + std::size_t(c)], 0.5f / 127.5f) << "outside the frame: grey 128";
    EXPECT_FLOAT_EQ(input[rightEdge * 3 + 0], 1.0f) << "255 gives 1";
    EXPECT_FLOAT_EQ(input[rightEdge * 3 + 1], -1.0f) << "0 gives -1";
    EXPECT_FLOAT_EQ(input[rightEdge * 3 + 2], -0.6f) << "51 gives -0.6";

    // Inside the person: model columns 105…150 (crop columns 23…32) and rows 37…218 (crop rows
    // 8…47), 46 x 182 model pixels; everything else, the outside of the frame included, is not.
    const Evidence& hair = analysis.evidence.at(PersonRegion::hair);
    EXPECT_EQ(hair.modelPixelCount, 46 * 182);
    EXPECT_EQ(hair.fractionOfPerson, 1.0);
    expectOnPersonPixels(analysis.masks.at(PersonRegion::hair), frame.mask, "left edge");
    EXPECT_EQ(setCount(analysis.masks.at(PersonRegion::hair)), 400u) << "every person pixel";
}

TEST(PersonRegionAnalysis, ASinglePixelPersonGetsTheSmallestCrop)
{
    // The crop side is 2 with the person in its second row and column: a quarter of the model grid.
    Frame frame = frameOf(9, 9);
    frame.mask.at<std::uint8_t>(4, 4) = 255;
    auto model = std::make_shared<FakeRegionModel>(everything(4));
    const auto analysis = serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
    EXPECT_EQ(analysis.evidence.at(PersonRegion::clothes).modelPixelCount, 128 * 128);
    const Image& clothes = analysis.masks.at(PersonRegion::clothes);
    EXPECT_EQ(setCount(clothes), 1u);
    EXPECT_EQ(clothes.row(4)[4], 255);
}

// A 9 x 9 frame whose one person pixel (4, 4) gets the crop of side 2 at column and row 3: red is
// 0 in column 3 and 128 in column 4, green 0 in row 3 and 128 in row 4, blue 51 everywhere.
Frame stepFrame()
{
    Frame frame = frameOf(9, 9, {255, 255, 51});
    frame.positive.col(3).forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) { pixel[0] = 0; });
    frame.positive.col(4).forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) { pixel[0] = 128; });
    frame.positive.row(3).forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) { pixel[1] = 0; });
    frame.positive.row(4).forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int*) { pixel[1] = 128; });
    frame.mask.at<std::uint8_t>(4, 4) = 255;
    return frame;
}

TEST(PersonRegionAnalysis, TheModelInputBlendsFourNeighboursAndRoundsHalvesAwayFromZero)
{
    // With a crop side of 2, model column j samples crop column (j + 0.5) / 128 - 0.5 between the
    // crop's two columns: red rises from 0 to 128 over the middle half of the grid, exactly 0.5
    // per model column, so every other column lands on a half. Green does the same down the rows.
    const Frame frame = stepFrame();
    auto model = std::make_shared<FakeRegionModel>(everything(1));
    serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
    const std::vector<float>& input = model->lastInput;
    ASSERT_EQ(input.size(), modelPixels * 3);
    struct Row {
        std::size_t k;  // model column for red, model row for green
        double value;   // before normalisation
    };
    const Row rows[] = {
        {0, 0},     // before the centre of column 0: both neighbours are column 0
        {63, 0},
        {64, 1},    // 0.5
        {65, 2},    // 1.5
        {66, 3},    // 2.5
        {127, 64},  // 63.5
        {128, 65},  // 64.5
        {191, 128}, // 127.5 rounds up to 128
        {192, 128}, // both neighbours are column 1
        {255, 128},
    };
    for (const Row& row : rows) {
        const double expected = (row.value - 127.5) / 127.5;
        EXPECT_NEAR(input[row.k * 3 + 0], expected, 1e-6) << "red at model column " << row.k;
        EXPECT_NEAR(input[(row.k * 256) * 3 + 1], expected, 1e-6) << "green at model row " << row.k;
        EXPECT_NEAR(input[(row.k * 256 + row.k) * 3 + 2], (51 - 127.5) / 127.5, 1e-6) << "blue, one value";
    }
}

TEST(PersonRegionAnalysis, PositivesOfOtherFormsGiveTheModelTheSameColours)
{
    const Frame frame = stepFrame();
    auto inputFor = [&](const Image& positive) {
        auto model = std::make_shared<FakeRegionModel>(everything(1));
        serviceOf(model).analyzeSynchronously(positive, frame.maskImage(), 0);
        return model->lastInput;
    };
    const std::vector<float> reference = inputFor(frame.positiveImage());

    cv::Mat sixteenBit, withAlpha;
    frame.positive.convertTo(sixteenBit, CV_16U, 257.0);
    cv::cvtColor(frame.positive, withAlpha, cv::COLOR_RGB2RGBA);
    struct Row {
        const char* label;
        Image positive;
    };
    const Row rows[] = {
        {"16-bit", brisane::makeImage(sixteenBit, brisane::ColorSpace::sRGB())},
        {"opaque, premultiplied alpha", brisane::makeImage(withAlpha, brisane::ColorSpace::sRGB(), brisane::AlphaMode::premultiplied)},
        {"opaque, straight alpha", brisane::makeImage(withAlpha, brisane::ColorSpace::sRGB(), brisane::AlphaMode::straight)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(inputFor(row.positive), reference) << row.label;
}

TEST(PersonRegionAnalysis, RotationTurnsTheFrameForTheModelAndTheMasksBack)
{
    // A red person with a blue patch on its left. The fake model calls blue pixels in the lower
    // part of its grid hair: after a quarter turn counter-clockwise (90) the left is at the bottom.
    Frame frame = frameOf(120, 80);
    paintPerson(frame, {30, 20, 60, 40});
    frame.positive(cv::Rect(30, 30, 15, 20)).setTo(cv::Scalar(blue[0], blue[1], blue[2]));
    auto lowBlueIsHair = [](const std::vector<float>& input) {
        std::vector<float> scores = backgroundScores();
        for (std::size_t p = 0; p < modelPixels; ++p) {
            if (inputShows(input, p, blue[0], blue[1], blue[2]) && p / 256 >= 160)
                win(scores, p, 1);
            else if (inputShows(input, p, red[0], red[1], red[2]))
                win(scores, p, 4);
        }
        return std::optional<Tensor>(packedScores(std::move(scores)));
    };
    const auto service = serviceOf(std::make_shared<FakeRegionModel>(lowBlueIsHair));

    struct Row {
        std::int64_t rotation;
        bool hair;
    };
    const Row rows[] = {{0, false}, {90, true}, {180, false}, {270, false}, {450, true}, {-270, true}, {-90, false}, {360, false}};
    std::map<std::int64_t, PersonRegionSegmentationService::Analysis> analyses;
    for (const Row& row : rows) {
        const std::string label = "rotation " + std::to_string(row.rotation);
        const auto analysis = service.analyzeSynchronously(frame.positiveImage(), frame.maskImage(), row.rotation);
        EXPECT_EQ(analysis.acceptedRegions().contains(PersonRegion::hair), row.hair) << label;
        ASSERT_TRUE(analysis.acceptedRegions().contains(PersonRegion::clothes)) << label;
        for (const auto& [region, mask] : analysis.masks)
            expectOnPersonPixels(mask, frame.mask, label);
        EXPECT_GT(setCount(analysis.masks.at(PersonRegion::clothes)), 1500u) << label << ": most of the red";
        if (row.hair) {
            // Turned back, the hair lies on the blue patch, not elsewhere.
            const Image& hair = analysis.masks.at(PersonRegion::hair);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x)
                    if (hair.row(y)[x] == 255) {
                        ASSERT_TRUE(x >= 30 && x < 45 && y >= 30 && y < 50) << label << " at " << x << ", " << y;
                    }
            EXPECT_GT(setCount(hair), 180u) << label << ": most of the patch";
        }
        analyses[row.rotation] = analysis;
    }
    // Rotations that are the same turn give the same masks.
    for (auto [rotation, same] : {std::pair{450, 90}, std::pair{-270, 90}, std::pair{-90, 270}, std::pair{360, 0}})
        for (const auto& [region, mask] : analyses[rotation].masks)
            EXPECT_EQ(bytesOf(mask), bytesOf(analyses[same].masks.at(region))) << rotation << " and " << same;
}

TEST(PersonRegionAnalysis, ScoresAreReadInEveryLayoutAndPrecision)
{
    const Frame frame = thresholdFrame();
    const auto scoresFor = [&] {
        // Hair on 40 red pixels (half of them tied), clothes on the next 60.
        std::vector<float> scores;
        auto model = std::make_shared<FakeRegionModel>([&](const std::vector<float>& input) {
            scores = backgroundScores();
            int seen = 0;
            for (std::size_t p = 0; p < modelPixels && seen < 100; ++p)
                if (inputShows(input, p, red[0], red[1], red[2])) {
                    win(scores, p, seen < 40 ? 1 : 4, seen % 2 == 1 && seen < 40);
                    ++seen;
                }
            return std::optional<Tensor>(packedScores(scores));
        });
        serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
        return scores;
    };
    const std::vector<float> scores = scoresFor();
    auto analysed = [&](Tensor output) {
        auto model = std::make_shared<FakeRegionModel>([=](const std::vector<float>&) { return std::optional(output); });
        return serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
    };
    const auto packed = analysed(quessel::test::packedScores(scores));
    const auto padded = analysed(quessel::test::paddedScores(scores));
    const auto half = analysed(quessel::test::planarHalfScores(scores));
    EXPECT_EQ(packed.evidence.at(PersonRegion::hair), Evidence({40, 40 / 12800.0, 0.75, true}));
    EXPECT_EQ(packed.evidence.at(PersonRegion::clothes), Evidence({60, 60 / 12800.0, 1.0, true}));
    for (const auto* other : {&padded, &half}) {
        EXPECT_EQ(other->evidence, packed.evidence);
        ASSERT_EQ(other->acceptedRegions(), packed.acceptedRegions());
        for (const auto& [region, mask] : packed.masks)
            EXPECT_EQ(bytesOf(other->masks.at(region)), bytesOf(mask));
    }
}

TEST(PersonRegionAnalysis, TheWinningProbabilityIsTheSoftmaxOfTheScores)
{
    // Hair scores 2 against five zeros: 1 / (1 + 5 e^-2) on each of its pixels.
    const Frame frame = thresholdFrame();
    auto model = std::make_shared<FakeRegionModel>([](const std::vector<float>&) {
        std::vector<float> scores(modelPixels * 6, 0.0f);
        for (std::size_t p = 0; p < modelPixels; ++p)
            scores[p * 6 + 1] = 2.0f;
        return std::optional<Tensor>(packedScores(std::move(scores)));
    });
    const auto analysis = serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);
    const Evidence& hair = analysis.evidence.at(PersonRegion::hair);
    EXPECT_EQ(hair.modelPixelCount, 12800);
    EXPECT_NEAR(hair.meanWinningProbability, 1 / (1 + 5 * std::exp(-2.0)), 1e-7);
}

TEST(PersonRegionAnalysis, InputsThatDoNotFitAreRefused)
{
    const Frame frame = thresholdFrame();
    auto model = std::make_shared<FakeRegionModel>(everything(1));
    const auto service = serviceOf(model);
    Frame noPerson = frameOf(200, 120);
    noPerson.mask.setTo(127);
    Frame twoFarPixels = frameOf(1000, 1000);  // both fall between the crop's model samples
    twoFarPixels.mask.at<std::uint8_t>(0, 0) = 255;
    twoFarPixels.mask.at<std::uint8_t>(999, 999) = 255;
    struct Row {
        const char* label;
        Image positive, mask;
        std::int64_t rotation;
        int modelCalls;
    };
    const Row rows[] = {
        {"sizes differ", frame.positiveImage(), greyMask(cv::Mat(120, 199, CV_8UC1, cv::Scalar(255))), 0, 0},
        {"a null positive", Image(), frame.maskImage(), 0, 0},
        {"a null mask", frame.positiveImage(), Image(), 0, 0},
        {"rotation 45", frame.positiveImage(), frame.maskImage(), 45, 0},
        {"rotation 100", frame.positiveImage(), frame.maskImage(), 100, 0},
        {"no byte of 128 or more", noPerson.positiveImage(), noPerson.maskImage(), 0, 0},
        {"no model pixel inside the person", twoFarPixels.positiveImage(), twoFarPixels.maskImage(), 0, 1},
    };
    for (const Row& row : rows) {
        model->calls = 0;
        expectServiceError([&] { service.analyzeSynchronously(row.positive, row.mask, row.rotation); },
                           ErrorCase::badInput, row.label);
        EXPECT_EQ(model->calls, row.modelCalls) << row.label;
    }
}

TEST(PersonRegionAnalysis, APersonMaskIsReadAtItsOwnDepth)
{
    // A 16-bit mask read by its first byte would see the low byte: 0x00FF would be a person and
    // 0xFF00 none. Read as grey values, 65535 is the person and 255 (of 65535) is not.
    const Frame frame = thresholdFrame();
    auto model = std::make_shared<FakeRegionModel>(labelling(red, 1, 32));
    const auto service = serviceOf(model);
    const auto eightBit = service.analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0);

    cv::Mat deep;
    frame.mask.convertTo(deep, CV_16U, 257.0);
    const auto sixteenBit = service.analyzeSynchronously(frame.positiveImage(), greyMask(deep), 0);
    EXPECT_EQ(sixteenBit.evidence, eightBit.evidence);
    EXPECT_EQ(bytesOf(sixteenBit.masks.at(PersonRegion::hair)), bytesOf(eightBit.masks.at(PersonRegion::hair)));

    cv::Mat lowByteOnly;
    frame.mask.convertTo(lowByteOnly, CV_16U, 1.0);  // 255 of 65535: almost black
    expectServiceError([&] { service.analyzeSynchronously(frame.positiveImage(), greyMask(lowByteOnly), 0); },
                       ErrorCase::badInput, "a faint 16-bit mask holds no person");

    cv::Mat floats;
    frame.mask.convertTo(floats, CV_32F, 1.0 / 255);
    EXPECT_EQ(service.analyzeSynchronously(frame.positiveImage(), greyMask(floats), 0).evidence, eightBit.evidence);
}

TEST(PersonRegionAnalysis, UnexpectedModelOutputsAreRefused)
{
    const Frame frame = thresholdFrame();
    auto tensorOf = [](brisane::TensorElementType type, std::vector<std::int64_t> shape) {
        std::int64_t count = 1;
        for (std::int64_t d : shape)
            count *= d;
        auto storage = std::make_shared<std::vector<double>>(std::size_t(count), 0.0);
        std::vector<std::int64_t> strides(shape.size(), 1);
        for (std::size_t k = shape.size(); k-- > 1;)
            strides[k - 1] = strides[k] * shape[k];
        const void* data = storage->data();
        return Tensor(type, shape, strides, storage, data, storage->size() * sizeof(double));
    };
    using brisane::TensorElementType;
    struct Row {
        const char* label;
        std::optional<Tensor> output;
    };
    const Row rows[] = {
        {"no output", std::nullopt},
        {"five classes", tensorOf(TensorElementType::float32, {1, 256, 256, 5})},
        {"the right count in another shape", tensorOf(TensorElementType::float32, {256, 256, 6, 1})},
        {"three dimensions", tensorOf(TensorElementType::float32, {256, 256, 6})},
        {"a smaller grid", tensorOf(TensorElementType::float32, {1, 128, 128, 6})},
        {"double precision", tensorOf(TensorElementType::float64, {1, 256, 256, 6})},
        {"integers", tensorOf(TensorElementType::int32, {1, 256, 256, 6})},
    };
    for (const Row& row : rows) {
        auto model = std::make_shared<FakeRegionModel>([&](const std::vector<float>&) { return row.output; });
        expectServiceError([&] { serviceOf(model).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0); },
                           ErrorCase::badOutput, row.label);
    }
    auto failing = std::make_shared<FakeRegionModel>([](const std::vector<float>&) -> std::optional<Tensor> {
        throw std::runtime_error("the model failed");
    });
    EXPECT_THROW(serviceOf(failing).analyzeSynchronously(frame.positiveImage(), frame.maskImage(), 0), std::runtime_error)
        << "the model's own error passes through";
}
