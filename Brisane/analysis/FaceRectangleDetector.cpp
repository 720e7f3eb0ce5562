#include "Brisane/analysis/FaceRectangleDetector.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/analysis/FaceCascadeModule.h"
#include "Brisane/analysis/LbpCascade.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Logging.h"
#include "Brisane/platform/OnceIsolated.h"

namespace brisane {

namespace {

// Upright, a quarter turn clockwise, upside down, a quarter turn counter-clockwise.
constexpr int turnCount = 4;
constexpr int turns[turnCount] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};

}  // namespace

struct CascadeFaceRectangleDetector::State {
    // The searches of one image run at once, a search for each way the image is turned and each
    // scale of the cascade's window. An LBP cascade of stumps is searched by findLbpWindows;
    // any other by OpenCV's cascade classifier, which is not safe for concurrent use: each
    // search takes one of its own from the idle ones, built from the parsed cascade as needed.
    std::once_flag loadOnce;
    bool loaded = false;
    const FaceCascadeFunctions* module = nullptr;  // once loaded
    cv::Size window;                               // the cascade's own window, once loaded
    std::optional<LbpCascade> lbp;                 // once loaded, when the cascade is one
    cv::FileStorage storage;  // the parsed cascade, unless it is an LBP one
    std::mutex idleMutex;
    std::vector<std::unique_ptr<FaceCascadeClassifier>> idle;

    // A classifier of the cascade, or nothing when it cannot be built.
    std::unique_ptr<FaceCascadeClassifier> take()
    {
        std::lock_guard lock(idleMutex);
        if (!idle.empty()) {
            std::unique_ptr<FaceCascadeClassifier> classifier = std::move(idle.back());
            idle.pop_back();
            return classifier;
        }
        return module->readClassifier(storage.getFirstTopLevelNode());
    }

    void giveBack(std::unique_ptr<FaceCascadeClassifier> classifier)
    {
        std::lock_guard lock(idleMutex);
        idle.push_back(std::move(classifier));
    }
};

namespace {

// The window sizes the cascade searches an image of `size` at (OpenCV's scale steps of 1.15 from
// the cascade's own window, from `minimum` up to the image's size), smallest first.
std::vector<cv::Size> windowSizes(cv::Size window, cv::Size size, cv::Size minimum)
{
    std::vector<cv::Size> sizes;
    for (double factor = 1;; factor *= faceSearchScaleFactor) {
        const cv::Size scaled(cvRound(window.width * factor), cvRound(window.height * factor));
        if (scaled.width > size.width || scaled.height > size.height)
            break;
        if (scaled.width >= minimum.width && scaled.height >= minimum.height)
            sizes.push_back(scaled);
    }
    return sizes;
}

// One search: a turn of the image at one window size, and how many windows it weighs.
struct Search {
    int turn;
    std::size_t size;
    double windows;
};

// About how many windows the cascade weighs when it searches an image of `image` pixels at
// `size`: it shrinks the image by the window's scale and steps over it by two pixels, by one
// pixel where the scale is above 2.
double windowCount(cv::Size window, cv::Size size, cv::Size image)
{
    const double scale = static_cast<double>(size.width) / window.width;
    const double step = scale > 2.0 ? 1.0 : 2.0;
    const double columns = std::max(image.width / scale - window.width + 1.0, 0.0);
    const double rows = std::max(image.height / scale - window.height + 1.0, 0.0);
    return columns * rows / (step * step);
}

}  // namespace

std::filesystem::path CascadeFaceRectangleDetector::defaultCascadePath()
{
    // The LBP cascade rather than the Haar one: on the sample negatives' positives it searches
    // in a quarter to a third of the processor time, and the Haar cascade's only finds there were
    // false ones (a colour checker's edge, a kitchen cupboard, a cat), each pulling the skin anchor.
    return "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";
}

std::filesystem::path CascadeFaceRectangleDetector::defaultModulePath()
{
    return faceCascadeModuleFile();
}

CascadeFaceRectangleDetector::CascadeFaceRectangleDetector(std::filesystem::path cascadePath,
                                                           std::filesystem::path modulePath)
    : cascadePath_(std::move(cascadePath)), modulePath_(std::move(modulePath)), state_(std::make_unique<State>())
{
}

CascadeFaceRectangleDetector::~CascadeFaceRectangleDetector() = default;

void CascadeFaceRectangleDetector::prepare() const
{
    onceIsolated(state_->loadOnce, [this] {
        std::error_code error;
        if (!std::filesystem::is_regular_file(cascadePath_, error)) {
            libraryLogger("Analysis")->info("Face detection unavailable: no cascade at {}", cascadePath_.string());
            return;
        }
        // Without the module there is no search, as without a cascade (it logs why).
        state_->module = loadFaceCascadeModule(modulePath_);
        if (!state_->module)
            return;
        try {
            // The file is parsed once. An LBP cascade is read into tables the searches share;
            // for any other, the searches' classifiers are built from the parsed cascade, as
            // many as can search at once built here.
            state_->storage.open(cascadePath_.string(), cv::FileStorage::READ);
            state_->loaded = state_->storage.isOpened();
            if (state_->loaded)
                state_->lbp = readLbpCascade(state_->storage.getFirstTopLevelNode());
            if (state_->lbp) {
                state_->window = state_->lbp->window;
                state_->storage.release();  // only classifiers are built from the parsed file
            }
            const int searchers = state_->lbp ? 0 : tbb::this_task_arena::max_concurrency();
            for (int i = 0; i < searchers && state_->loaded; ++i) {
                std::unique_ptr<FaceCascadeClassifier> classifier = state_->take();
                state_->loaded = classifier != nullptr;
                if (classifier) {
                    state_->window = classifier->windowSize();
                    state_->giveBack(std::move(classifier));
                }
            }
        } catch (const cv::Exception&) {
            state_->loaded = false;
        }
        if (!state_->loaded)
            libraryLogger("Analysis")->info("Face detection unavailable: no usable cascade at {}", cascadePath_.string());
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
    cv::Mat channel;
    switch (pixels.channels()) {
    case 1: channel = pixels; break;
    case 2: cv::extractChannel(pixels, channel, 0); break;
    case 3: cv::cvtColor(pixels, channel, cv::COLOR_RGB2GRAY); break;
    default: cv::cvtColor(pixels, channel, cv::COLOR_RGBA2GRAY); break;
    }
    if (channel.depth() != CV_8U)
        channel.convertTo(channel, CV_8U, channel.depth() == CV_16U ? 1.0 / 257.0 : 255.0);
    // Equalised into pixels of its own: an 8-bit grey image's channel is the image itself.
    cv::Mat gray;
    cv::equalizeHist(channel, gray);

    const int W = gray.cols;
    const int H = gray.rows;
    // Faces smaller than a twentieth of the shorter side carry too few pixels for the skin anchor.
    const int smallest = std::max(20, std::min(W, H) / 20);
    const cv::Size minimumFace(smallest, smallest);
    // The four ways, each at every window size, searched at once (OpenCV searches the sizes of
    // one request one after another, and runs only one request's loop on the processors at a
    // time). The windows each size accepts are then grouped into faces for each way as one
    // request for all sizes would group them: in the order of size, row and column, so the
    // faces do not depend on which search ends first.
    std::array<cv::Mat, turnCount> turned;
    for (int index = 0; index < turnCount; ++index) {
        if (turns[index] < 0)
            turned[static_cast<std::size_t>(index)] = gray;
        else
            cv::rotate(gray, turned[static_cast<std::size_t>(index)], turns[index]);
    }
    const cv::Size window = state_->window;
    std::array<std::vector<cv::Size>, turnCount> sizes;
    std::vector<Search> searches;
    for (int index = 0; index < turnCount; ++index) {
        const auto turn = static_cast<std::size_t>(index);
        sizes[turn] = windowSizes(window, turned[turn].size(), minimumFace);
        for (std::size_t k = 0; k < sizes[turn].size(); ++k)
            searches.push_back({index, k, windowCount(window, sizes[turn][k], turned[turn].size())});
    }
    // The searches cost from a twentieth of a millisecond to some milliseconds each: the most
    // costly are started first, each search taken from one list by whichever processor is free,
    // so that no costly one is left to run alone at the end.
    std::stable_sort(searches.begin(), searches.end(),
                     [](const Search& a, const Search& b) { return a.windows > b.windows; });
    std::array<std::vector<std::vector<cv::Rect>>, turnCount> windows;
    std::array<std::atomic<bool>, turnCount> failed{};
    for (int index = 0; index < turnCount; ++index)
        windows[static_cast<std::size_t>(index)].resize(sizes[static_cast<std::size_t>(index)].size());
    std::atomic<std::size_t> next{0};
    auto search = [&](std::size_t i) {
        const auto index = static_cast<std::size_t>(searches[i].turn);
        const std::size_t k = searches[i].size;
        if (state_->lbp) {
            // Isolated as a classifier's search is: OpenCV's scaling may run parallel loops.
            tbb::this_task_arena::isolate([&] {
                try {
                    windows[index][k] = findLbpWindows(*state_->lbp, turned[index], sizes[index][k], faceSearchScaleFactor);
                } catch (const std::exception&) {
                    failed[index] = true;  // OpenCV's scaling failed, or memory ran out
                }
            });
            return;
        }
        std::unique_ptr<FaceCascadeClassifier> classifier = state_->take();
        if (!classifier) {
            failed[index] = true;
            return;
        }
        // The search may run parallel loops of its own while it holds the classifier: isolated,
        // so the waiting thread never starts another search meanwhile. A failed request
        // contributes nothing.
        tbb::this_task_arena::isolate([&] {
            if (!classifier->findWindows(turned[index], sizes[index][k], windows[index][k]))
                failed[index] = true;
        });
        state_->giveBack(std::move(classifier));
    };
    const int takers = std::min(tbb::this_task_arena::max_concurrency(), static_cast<int>(searches.size()));
    tbb::parallel_for(
        0, takers,
        [&](int) {
            for (std::size_t i = next++; i < searches.size(); i = next++)
                search(i);
        },
        tbb::simple_partitioner());
    std::array<std::vector<cv::Rect>, turnCount> found;
    for (std::size_t index = 0; index < turnCount; ++index) {
        if (failed[index])
            continue;
        std::vector<cv::Rect>& faces = found[index];
        for (std::vector<cv::Rect>& accepted : windows[index]) {
            std::sort(accepted.begin(), accepted.end(), [](const cv::Rect& a, const cv::Rect& b) {
                return std::pair(a.y, a.x) < std::pair(b.y, b.x);
            });
            faces.insert(faces.end(), accepted.begin(), accepted.end());
        }
        // Grouped as OpenCV's request groups them: at least four neighbours, 20 % apart.
        state_->module->groupRectangles(faces, 4, 0.2);
    }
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
