// The subject mask of a 24-megapixel frame with the foreground model scripts/models installs
// (skipped without it): the photograph of the man in the kitchen stretched to 6000 × 4000 8-bit
// sRGB, drawn to the model's 1024 × 1024 input, the model's pass, its salient mask split into
// regions, and the combined mask scaled to the frame and turned into a grey mask.
//   subjectMask/24MP             the whole subject mask (the model loaded beforehand)
//   objectInstances/24MP         the foreground analysis with each object's own mask and anchor
//   modelPass/1024               the model's pass alone, on a grey input: what the masks cost
//                                beyond it is the drawing, the regions and the scaling
// "processorSeconds" is the processor time of all the process's threads per mask: on a shared,
// loaded machine it says what the wall time would be on idle cores (divided by their number,
// at best).
//   build/bench/SubjectMaskBench
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/OnnxModel.h"
#include "Brisane/platform/Tensor.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;
using namespace brisane::SegmentationService;

struct Fixture {
    Image frame;
    Segmenters segmenters;
    bool available = false;
};

const Fixture& fixture()
{
    static const Fixture made = [] {
        Fixture fixture;
        auto backend =
            std::make_shared<OnnxInstanceSegmentationBackend>(ModelFolders{QUESSEL_BUILT_PROGRAM_MODELS});
        fixture.available = backend->isAvailable(InstanceSegmentationKind::foreground);
        fixture.segmenters = {backend, nullptr};
        const Image photo = decodeFullResolution(QUESSEL_TEST_FIXTURES "/segmentation/bw_person_positive_710.jpg");
        cv::Mat large;
        cv::resize(imagePixels(photo), large, cv::Size(6000, 4000), 0, 0, cv::INTER_LINEAR);
        fixture.frame = makeImage(large, photo.colorSpace());
        if (fixture.available)
            subjectMask(fixture.frame, fixture.segmenters);  // loads the model
        return fixture;
    }();
    return made;
}

// Times `work` on the fixture's frame, reporting its processor seconds per iteration; skipped
// without the model.
template <class Work>
void onTheFixture(benchmark::State& state, Work work)
{
    const Fixture& made = fixture();
    if (!made.available) {
        state.SkipWithError("ForegroundInstanceSegmentation.onnx is not installed (scripts/models installs it)");
        return;
    }
    const double start = processorSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(work(made));
    state.counters["processorSeconds"] = (processorSeconds() - start) / double(state.iterations());
}

void subjectMaskBench(benchmark::State& state)
{
    onTheFixture(state, [](const Fixture& made) { return subjectMask(made.frame, made.segmenters); });
}
BENCHMARK(subjectMaskBench)->Name("subjectMask/24MP")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void objectInstancesBench(benchmark::State& state)
{
    onTheFixture(state,
                 [](const Fixture& made) { return foregroundInstanceAnalysis(made.frame, true, made.segmenters); });
}
BENCHMARK(objectInstancesBench)->Name("objectInstances/24MP")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void modelPassBench(benchmark::State& state)
{
    const std::optional<std::filesystem::path> file =
        findModelFile({QUESSEL_BUILT_PROGRAM_MODELS}, OnnxInstanceSegmentationBackend::foregroundResourceName);
    if (!file) {
        state.SkipWithError("ForegroundInstanceSegmentation.onnx is not installed (scripts/models installs it)");
        return;
    }
    const std::shared_ptr<OnnxModel> model = OnnxModel::read(*file);
    const std::vector<float> grey(3 * 1024 * 1024, 0.5f);
    TensorMap inputs;
    inputs.emplace("image", Tensor::viewOfFloats({1, 3, 1024, 1024}, grey));
    model->predict(inputs);
    const double start = processorSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(model->predict(inputs));
    state.counters["processorSeconds"] = (processorSeconds() - start) / double(state.iterations());
}
BENCHMARK(modelPassBench)->Name("modelPass/1024")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
