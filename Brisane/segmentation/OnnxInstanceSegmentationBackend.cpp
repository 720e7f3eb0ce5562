/*
 * Runs an ONNX segmenter on an image and hands back an observation that can build a soft mask for
 * any subset of the instances found. segmentInstances gets the kind's model from model(), which
 * loads it at most once, stretches the image to the model's fixed input size, predicts, and checks
 * the output's shape before using it. The two kinds part there: person channels are kept as they
 * are, while foreground channels are merged into one mask and split into regions. Both
 * observations own their data and remember the image's size, so masks can be made long after the
 * prediction's outputs are gone.
 */
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/Logging.h"
#include "Brisane/segmentation/SalientRegions.h"

namespace brisane::SegmentationService {

namespace {

constexpr const char* inputName = "image";
constexpr const char* outputName = "masks";

// The pointer returned points into `infos`, so it is good only while that vector lives; null means
// no tensor has that name.
const TensorInfo* findTensor(const std::vector<TensorInfo>& infos, std::string_view name)
{
    for (const TensorInfo& info : infos)
        if (info.name == name)
            return &info;
    return nullptr;
}

// Refuses a model that does not declare the input and output above.
void checkSignature(const TensorModel& model)
{
    const TensorInfo* image = findTensor(model.inputs(), inputName);
    const TensorInfo* masks = findTensor(model.outputs(), outputName);
    // A negative batch size is a dimension the file leaves open and is accepted, but H and W must
    // be positive because segmentInstances sizes the input from them. Of the output only the rank
    // is checked here; its real dimensions are checked after each prediction.
    const bool fits = model.inputs().size() == 1 && image && image->shape.size() == 4
                      && (image->shape[0] == 1 || image->shape[0] < 0) && image->shape[1] == 3 && image->shape[2] > 0
                      && image->shape[3] > 0 && masks && masks->shape.size() == 4;
    if (!fits)
        throw OnnxModelError("The model's inputs and outputs are not an instance segmenter's: it needs the input "
                             "\"image\" of shape [1, 3, H, W] with H and W fixed and the output \"masks\" of shape "
                             "[1, N, h, w]");
}

// The image stretched to the model's input as planar RGB floats, 0…1.
std::vector<float> modelInput(const Image& image, int width, int height)
{
    const cv::Mat rgba = drawImagePixels(image, {width, height, PixelDepth::uint8, ColorSpace::sRGB()},
                                         DrawingInterpolation::medium);
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t plane = std::size_t(width) * std::size_t(height);
    std::vector<float> input(3 * plane);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = rgba.ptr<std::uint8_t>(y);
        // The drawn pixels are four bytes wide with alpha last, so the pointer steps by 4 while
        // only three channels are copied. At 4 × 2 a plane holds 8 values, and the green of x = 1,
        // y = 1 lands at 1 · 8 + 1 · 4 + 1 = 13.
        for (int x = 0; x < width; ++x, pixel += 4)
            for (int c = 0; c < 3; ++c)
                input[std::size_t(c) * plane + std::size_t(y) * std::size_t(width) + std::size_t(x)] = pixel[c] / 255.0f;
    }
    return input;
}

// A mask at the model's size stretched bilinearly to the image's size.
FloatMaskBuffer scaledToImage(const cv::Mat& mask, int imageWidth, int imageHeight)
{
    FloatMaskBuffer buffer(imageWidth, imageHeight);
    // A header over the buffer's own rows, with its stride. Size and type already match what
    // cv::resize produces, so it writes in place; with a mismatch it would allocate other memory
    // and leave the buffer unfilled.
    cv::Mat scaled(imageHeight, imageWidth, CV_32F, buffer.mutableRow(0), buffer.bytesPerRow());
    cv::resize(mask, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    return buffer;
}

// The instance numbers 0 … count − 1.
std::set<std::int64_t> instancesBelow(int count)
{
    std::set<std::int64_t> indices;
    // Numbers arrive in ascending order, so the end is the right hint for every insertion.
    for (int k = 0; k < count; ++k)
        indices.insert(indices.end(), k);
    return indices;
}

// A person model's instance masks of one image: one channel each.
class OnnxInstanceObservation final : public InstanceMaskObservation {
public:
    OnnxInstanceObservation(std::vector<float> masks, int count, int maskWidth, int maskHeight, int imageWidth,
                            int imageHeight)
        : masks_(std::move(masks)), count_(count), maskWidth_(maskWidth), maskHeight_(maskHeight),
          imageWidth_(imageWidth), imageHeight_(imageHeight)
    {
    }

    std::set<std::int64_t> allInstances() const override { return instancesBelow(count_); }

    FloatMaskBuffer scaledMask(std::span<const std::int64_t> instances) const override
    {
        // Starting from zero makes an empty selection an all-zero mask and, through the maximum
        // below, lifts negative model values to 0.
        cv::Mat combined(maskHeight_, maskWidth_, CV_32F, cv::Scalar(0));
        const std::size_t plane = std::size_t(maskWidth_) * std::size_t(maskHeight_);
        for (std::int64_t index : instances) {
            if (index < 0 || index >= count_)
                continue;  // no such instance: it adds nothing
            // A view of one channel inside masks_, without a copy. cv::Mat takes only a non-const
            // pointer, hence the cast; the channel is only read.
            const cv::Mat channel(maskHeight_, maskWidth_, CV_32F,
                                  const_cast<float*>(masks_.data() + std::size_t(index) * plane));
            cv::max(combined, channel, combined);
        }
        // The upper limit is applied after the channels are joined and before scaling, so the
        // bilinear stretch starts from values in 0…1.
        cv::min(combined, 1.0, combined);
        return scaledToImage(combined, imageWidth_, imageHeight_);
    }

private:
    std::vector<float> masks_;  // count × maskHeight × maskWidth, channel after channel
    int count_;
    int maskWidth_, maskHeight_;
    int imageWidth_, imageHeight_;
};

// A foreground model's salient mask of one image, its regions the instances.
class SalientRegionObservation final : public InstanceMaskObservation {
public:
    SalientRegionObservation(SalientRegions regions, int imageWidth, int imageHeight)
        : regions_(std::move(regions)), imageWidth_(imageWidth), imageHeight_(imageHeight)
    {
    }

    std::set<std::int64_t> allInstances() const override { return instancesBelow(regions_.count); }

    FloatMaskBuffer scaledMask(std::span<const std::int64_t> instances) const override
    {
        // Kept in a local because the cv::Mat below only points at it; it has to live until the
        // scaling is done.
        std::vector<float> combined = regions_.combined(instances);
        return scaledToImage(cv::Mat(regions_.height, regions_.width, CV_32F, combined.data()), imageWidth_,
                             imageHeight_);
    }

private:
    SalientRegions regions_;
    int imageWidth_, imageHeight_;
};

// The channels' largest value at each pixel: a foreground model's one salient mask.
std::vector<float> salientMask(const std::vector<float>& channels, int count, std::size_t plane)
{
    // Starts from a copy of channel 0, so count must be at least 1; segmentInstances returns
    // before this for fewer. Channel values 0.2 and 0.7 at a pixel give 0.7.
    std::vector<float> mask(channels.begin(), channels.begin() + std::ptrdiff_t(plane));
    for (int k = 1; k < count; ++k)
        for (std::size_t i = 0; i < plane; ++i)
            mask[i] = std::max(mask[i], channels[std::size_t(k) * plane + i]);
    return mask;
}

}  // namespace

// One kind's load state. It is written only inside the call_once on `loaded`, so `model` and
// `installed` may be read only after model() has returned for that kind.
struct OnnxInstanceSegmentationBackend::LoadedModel {
    std::once_flag loaded;
    std::shared_ptr<const TensorModel> model;  // null when missing or not loadable
    bool installed = false;                    // its file was found
};

std::string OnnxInstanceSegmentationBackend::unavailableMessage(InstanceSegmentationKind kind, bool installed)
{
    const std::string model = kind == InstanceSegmentationKind::person ? "The People model" : "The Subject and Object model";
    if (installed)
        return model + " did not load. Quit and reopen Quessel to try again.";
    return model + " is not installed in this copy of Quessel.";
}

OnnxInstanceSegmentationBackend::OnnxInstanceSegmentationBackend(ModelFolders folders)
    : folders_(std::move(folders)), person_(std::make_unique<LoadedModel>()),
      foreground_(std::make_unique<LoadedModel>())
{
}

// Defined here because LoadedModel is incomplete in the header, and unique_ptr needs the complete
// type to delete it.
OnnxInstanceSegmentationBackend::~OnnxInstanceSegmentationBackend() = default;

const char* OnnxInstanceSegmentationBackend::resourceName(InstanceSegmentationKind kind)
{
    return kind == InstanceSegmentationKind::person ? personResourceName : foregroundResourceName;
}

bool OnnxInstanceSegmentationBackend::isAvailable(InstanceSegmentationKind kind) const
{
    // Searches the folders on each call and leaves the load state alone, so true does not promise
    // that the model will load.
    return findModelFile(folders_, resourceName(kind)).has_value();
}

std::shared_ptr<const TensorModel> OnnxInstanceSegmentationBackend::model(InstanceSegmentationKind kind) const
{
    LoadedModel& slot = kind == InstanceSegmentationKind::person ? *person_ : *foreground_;
    // Concurrent first callers of a kind wait here for the one load, while the other kind has its
    // own flag. The catch below keeps a load failure from leaving the lambda; if it escaped, the
    // flag would stay unset and the next call would load again.
    std::call_once(slot.loaded, [&] {
        auto log = libraryLogger(logCategory);
        const char* name = resourceName(kind);
        std::optional<std::filesystem::path> file = findModelFile(folders_, name);
        if (!file) {
            log->info("{}.onnx is not installed", name);  // optional: the feature says it is unavailable
            return;
        }
        // Set before the attempt to read, so a failed load is reported as "did not load" and not
        // as missing.
        slot.installed = true;
        try {
            std::shared_ptr<OnnxModel> loaded = OnnxModel::read(*file);
            checkSignature(*loaded);
            // Stored only after the signature check, so a refused model leaves the slot null like
            // an unreadable one.
            slot.model = std::move(loaded);
        } catch (const std::exception& error) {
            log->error("{} failed to load: {}", name, error.what());
        }
    });
    return slot.model;
}

std::optional<InstanceSegmentationBackend::Observations>
OnnxInstanceSegmentationBackend::segmentInstances(const Image& image, InstanceSegmentationKind kind) const
{
    // Comes before model(), so a null image neither triggers a load nor throws for a missing
    // model.
    if (image.isNull())
        return std::nullopt;
    std::shared_ptr<const TensorModel> loaded = model(kind);
    if (!loaded) {
        // `installed` is settled by now, because model() has already gone through the slot's
        // call_once.
        const LoadedModel& slot = kind == InstanceSegmentationKind::person ? *person_ : *foreground_;
        throw OnnxModelError(unavailableMessage(kind, slot.installed));
    }
    // Needs no null check: checkSignature let the model through only with this input, four
    // dimensions and a positive H and W.
    const TensorInfo& declared = *findTensor(loaded->inputs(), inputName);
    const int inputHeight = int(declared.shape[2]);
    const int inputWidth = int(declared.shape[3]);
    const std::vector<float> input = modelInput(image, inputWidth, inputHeight);
    TensorMap inputs;
    inputs.emplace(inputName, Tensor::viewOfFloats({1, 3, inputHeight, inputWidth}, input));
    const TensorMap outputs = loaded->predict(inputs);

    auto masks = outputs.find(outputName);
    // A missing output becomes an empty shape, which the rank test below rejects together with
    // wrong shapes.
    const std::vector<std::int64_t> shape = masks == outputs.end() ? std::vector<std::int64_t>() : masks->second.shape();
    auto fitsAnInt = [](std::int64_t dimension) { return dimension <= std::numeric_limits<int>::max(); };
    // The upper limit makes the int conversions below exact. N = 0 passes: a person model then
    // gives an observation without instances, a foreground model an empty list.
    if (shape.size() != 4 || shape[0] != 1 || shape[2] < 1 || shape[3] < 1
        || !std::all_of(shape.begin(), shape.end(), fitsAnInt))
        throw OnnxModelError("The instance segmentation model did not return masks of shape [1, N, h, w]");
    const int count = int(shape[1]);
    const int maskWidth = int(shape[3]);
    const int maskHeight = int(shape[2]);
    if (kind == InstanceSegmentationKind::foreground) {
        if (count < 1)
            return Observations{};  // no mask: nothing stands out
        const std::vector<float> mask =
            salientMask(masks->second.floats(), count, std::size_t(maskWidth) * std::size_t(maskHeight));
        return Observations{std::make_shared<SalientRegionObservation>(
            SalientRegions::split(mask, maskWidth, maskHeight), image.width(), image.height())};
    }
    return Observations{std::make_shared<OnnxInstanceObservation>(masks->second.floats(), count, maskWidth,
                                                                  maskHeight, image.width(), image.height())};
}

}  // namespace brisane::SegmentationService
