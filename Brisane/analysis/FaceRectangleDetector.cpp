#include "Brisane/analysis/FaceRectangleDetector.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

struct CascadeFaceRectangleDetector::State {
    mutable std::mutex mutex;  // a cascade classifier is not safe for concurrent use
    mutable cv::CascadeClassifier classifier;
    bool loaded = false;
};

std::filesystem::path CascadeFaceRectangleDetector::defaultCascadePath()
{
    return "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
}

CascadeFaceRectangleDetector::CascadeFaceRectangleDetector(std::filesystem::path cascadePath)
    : state_(std::make_unique<State>())
{
    std::error_code error;
    if (std::filesystem::is_regular_file(cascadePath, error)) {
        try {
            state_->loaded = state_->classifier.load(cascadePath.string());
        } catch (const cv::Exception&) {
            state_->loaded = false;
        }
    }
    if (!state_->loaded)
        libraryLogger("Analysis")->info("Face detection unavailable: no cascade at {}", cascadePath.string());
}

CascadeFaceRectangleDetector::~CascadeFaceRectangleDetector() = default;

bool CascadeFaceRectangleDetector::isAvailable() const
{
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
    // Upright, a quarter turn clockwise, upside down, a quarter turn counter-clockwise; each
    // rectangle found in the turned image maps back to the unturned one.
    const int turns[4] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    // Faces smaller than a twentieth of the shorter side carry too few pixels for the skin anchor.
    const int smallest = std::max(20, std::min(W, H) / 20);
    const cv::Size minimumFace(smallest, smallest);
    std::lock_guard lock(state_->mutex);
    for (int turn : turns) {
        cv::Mat turned;
        if (turn < 0)
            turned = gray;
        else
            cv::rotate(gray, turned, turn);
        std::vector<cv::Rect> found;
        try {
            state_->classifier.detectMultiScale(turned, found, 1.15, 4, 0, minimumFace);
        } catch (const cv::Exception&) {
            continue;  // a failed request contributes nothing
        }
        for (const cv::Rect& f : found) {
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
