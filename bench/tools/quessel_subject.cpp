// Writes the subject mask the engine uses for an image: the foreground model's salient regions
// together, as an 8-bit grey PNG of the image's size (255 inside, 0 outside, soft edges between).
// Says how long decoding, loading the model with the first mask, and a second mask took.
//
// Usage: quessel_subject INPUT MASK.png
//   build/bench/quessel_subject ../shared/testdata/negatives/bw/strwdr_bw_person_positive_reference.jpg /tmp/subject.png
// The model is looked for where the program looks for it (models/ beside this tool, then
// ../share/quessel/models), then beside the built program (build/app/shell/models), where
// scripts/models installs it by default.
// A measuring tool, not a feature of the application.
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/segmentation/GrayMaskPixels.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "bench/tools/TimedStep.h"

namespace fs = std::filesystem;
using namespace brisane;

namespace {

ModelFolders modelFolders()
{
    ModelFolders folders;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(executable.parent_path() / "models");
        folders.push_back((executable.parent_path() / ".." / "share" / "quessel" / "models").lexically_normal());
    }
    folders.push_back(QUESSEL_BUILT_PROGRAM_MODELS);
    return folders;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quessel_subject INPUT MASK.png\n");
        return 2;
    }
    const ModelFolders folders = modelFolders();
    auto backend = std::make_shared<SegmentationService::OnnxInstanceSegmentationBackend>(folders);
    if (!backend->isAvailable(SegmentationService::InstanceSegmentationKind::foreground)) {
        std::fprintf(stderr, "%s.onnx is not installed; scripts/models installs it.\n",
                     SegmentationService::OnnxInstanceSegmentationBackend::foregroundResourceName);
        return 1;
    }
    try {
        const Image image = timedStep("decode", 28, [&] { return loadFullResolution(argv[1], DecodePriority::fullResolution); });
        const SegmentationService::Segmenters segmenters{backend, nullptr};
        timedStep("model load and first mask", 28, [&] { return SegmentationService::subjectMask(image, segmenters); });
        const Image mask = timedStep("subject mask", 28, [&] { return SegmentationService::subjectMask(image, segmenters); });
        if (!cv::imwrite(argv[2], SegmentationService::maskPixels(mask))) {
            std::fprintf(stderr, "%s could not be written\n", argv[2]);
            return 1;
        }
        std::fprintf(stderr, "%d x %d mask written to %s\n", mask.width(), mask.height(), argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
