// The face cascades compared on what the analysis searches: each file given is analysed once to
// catch the positive its profile balance hands the face detector, then each cascade searches it
// five times (best wall and processor time) and the faces it found are listed. With
// FACE_SEARCH_DIRECT=1 the files are searched as they are (positives), without the analysis.
//   build/bench/face_search_choice ../shared/testdata/negatives/bw/*.jpg
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/NegativeAnalysis.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/model/QSAnalysisOptions.h"

using namespace brisane;

namespace {

// Keeps the image the analysis searches and finds nothing in it.
class CapturingDetector final : public FaceRectangleDetector {
public:
    std::vector<Rect> detectFaceRectangles(const Image& image) const override
    {
        searched = image;
        return {};
    }
    mutable Image searched;
};

const char* const cascades[] = {"/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                                "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml",
                                "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml"};

void compareCascades(const Image& image)
{
    for (const char* cascade : cascades) {
        const CascadeFaceRectangleDetector detector(cascade);
        std::vector<Rect> faces;
        double wall = 1e9, processor = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t startClock = std::clock();
            faces = detector.detectFaceRectangles(image);
            wall = std::min(wall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            processor = std::min(processor, 1000.0 * double(std::clock() - startClock) / CLOCKS_PER_SEC);
        }
        std::printf("  %-70s %7.1f ms wall %7.1f ms processor, %zu faces:", cascade, wall, processor, faces.size());
        for (const Rect& face : faces)
            std::printf(" [%.0f, %.0f, %.0f × %.0f]", face.x, face.y, face.width, face.height);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool direct = std::getenv("FACE_SEARCH_DIRECT") != nullptr;
    for (int index = 1; index < argc; ++index) {
        const Image source = loadFullResolution(argv[index], DecodePriority::fullResolution);
        CapturingDetector capture;
        if (direct)
            capture.searched = source;
        else
            performNegativeAnalysis(source, QSAnalysisOptions::compatibilityDefault(), capture);
        if (capture.searched.isNull()) {
            std::printf("%s: the analysis searched for no faces\n", argv[index]);
            continue;
        }
        std::printf("%s (%d × %d searched)\n", argv[index], capture.searched.width(), capture.searched.height());
        compareCascades(capture.searched);
    }
}
