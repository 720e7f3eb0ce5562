#include "Brisane/analysis/FaceRectangleDetector.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

namespace {

// Upright, a quarter turn clockwise, upside down, a quarter turn counter-clockwise.
constexpr int turnCount = 4;
constexpr int turns[turnCount] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};

}  // namespace

struct CascadeFaceRectangleDetector::State {
    // One classifier for each way the image is turned, so the four searches run at once; a
    // cascade classifier is not safe for concurrent use, so each has its own lock.
    struct Search {
        std::mutex mutex;
        cv::CascadeClassifier classifier;
    };
    std::array<Search, turnCount> searches;
    std::once_flag loadOnce;
    bool loaded = false;
};

std::filesystem::path CascadeFaceRectangleDetector::defaultCascadePath()
{
    // The LBP cascade rather than the Haar one: on the sample negatives' positives it searches
    // in a quarter to a third of the processor time, and the Haar cascade's only finds there were
    // false ones (a colour checker's edge, a kitchen cupboard, a cat), each pulling the skin anchor.
    return "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";
}

CascadeFaceRectangleDetector::CascadeFaceRectangleDetector(std::filesystem::path cascadePath)
    : cascadePath_(std::move(cascadePath)), state_(std::make_unique<State>())
{
}

CascadeFaceRectangleDetector::~CascadeFaceRectangleDetector() = default;

void CascadeFaceRectangleDetector::prepare() const
{
    // Isolated: a thread waiting here for another's reading must not pick up work that waits
    // for this very once.
    std::call_once(state_->loadOnce, [this] {
        tbb::this_task_arena::isolate([this] {
            std::error_code error;
            if (std::filesystem::is_regular_file(cascadePath_, error)) {
                try {
                    // The file is parsed once; each search's classifier is built from the parsed cascade.
                    cv::FileStorage storage(cascadePath_.string(), cv::FileStorage::READ);
                    state_->loaded = storage.isOpened();
                    for (State::Search& search : state_->searches)
                        state_->loaded = state_->loaded && search.classifier.read(storage.getFirstTopLevelNode());
                } catch (const cv::Exception&) {
                    state_->loaded = false;
                }
            }
            if (!state_->loaded)
                libraryLogger("Analysis")->info("Face detection unavailable: no cascade at {}", cascadePath_.string());
        });
    });
}

bool CascadeFaceRectangleDetector::isAvailable() const
{
    prepare();
    return state_->loaded;
}

void addDistinctFace(std::vector<Rect>& faces, const Rect& face)
{
    for (const Rect& other : faces) {
        const double distance = std::hypot(other.midX() - face.midX(), other.midY() - face.midY());
        if (distance < 0.5 * std::max(other.standardized().width, face.standardized().width))
            return;
    }
    faces.push_back(face);
}

std::vector<Rect> CascadeFaceRectangleDetector::detectFaceRectangles(const Image& image) const
{
    std::vector<Rect> faces;
    prepare();
    if (!state_->loaded || image.isNull())
        return faces;
    const cv::Mat& pixels = imagePixels(image);
    cv::Mat gray;
    switch (pixels.channels()) {
    case 1: gray = pixels; break;
    case 2: cv::extractChannel(pixels, gray, 0); break;
    case 3: cv::cvtColor(pixels, gray, cv::COLOR_RGB2GRAY); break;
    default: cv::cvtColor(pixels, gray, cv::COLOR_RGBA2GRAY); break;
    }
    if (gray.depth() != CV_8U)
        gray.convertTo(gray, CV_8U, gray.depth() == CV_16U ? 1.0 / 257.0 : 255.0);
    cv::equalizeHist(gray, gray);

    const int W = gray.cols;
    const int H = gray.rows;
    // Faces smaller than a twentieth of the shorter side carry too few pixels for the skin anchor.
    const int smallest = std::max(20, std::min(W, H) / 20);
    const cv::Size minimumFace(smallest, smallest);
    // The four ways searched at once; their faces are merged in the fixed order of the turns,
    // so the result does not depend on which search ends first.
    std::array<std::vector<cv::Rect>, turnCount> found;
    tbb::parallel_for(0, turnCount, [&](int index) {
        cv::Mat turned;
        if (turns[index] < 0)
            turned = gray;
        else
            cv::rotate(gray, turned, turns[index]);
        State::Search& search = state_->searches[static_cast<std::size_t>(index)];
        std::lock_guard lock(search.mutex);
        try {
            // The search runs parallel loops of its own while the lock is held: isolated, so the
            // waiting thread never picks up another search of the same turn and locks it twice.
            tbb::this_task_arena::isolate([&] {
                search.classifier.detectMultiScale(turned, found[static_cast<std::size_t>(index)], 1.15, 4, 0,
                                                   minimumFace);
            });
        } catch (const cv::Exception&) {
            found[static_cast<std::size_t>(index)].clear();  // a failed request contributes nothing
        }
    });
    for (int index = 0; index < turnCount; ++index) {
        const int turn = turns[index];
        // Each rectangle found in the turned image maps back to the unturned one.
        for (const cv::Rect& f : found[static_cast<std::size_t>(index)]) {
            const double u0 = f.x, u1 = f.x + f.width, v0 = f.y, v1 = f.y + f.height;
            Rect mapped;
            if (turn < 0)
                mapped = {u0, v0, u1 - u0, v1 - v0};
            else if (turn == cv::ROTATE_90_CLOCKWISE)
                mapped = {v0, H - u1, v1 - v0, u1 - u0};
            else if (turn == cv::ROTATE_180)
                mapped = {W - u1, H - v1, u1 - u0, v1 - v0};
            else
                mapped = {W - v1, u0, v1 - v0, u1 - u0};
            addDistinctFace(faces, mapped);
        }
    }
    return faces;
}

const FaceRectangleDetector& defaultFaceRectangleDetector()
{
    static const CascadeFaceRectangleDetector detector;
    return detector;
}

}  // namespace brisane
