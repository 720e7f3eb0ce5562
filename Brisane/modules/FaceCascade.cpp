// The face search's module: OpenCV's cascade classifier behind the table of
// Brisane/analysis/FaceCascadeModule.h. Only the table's entry is exported.
#include <opencv2/objdetect.hpp>

#include "Brisane/analysis/FaceCascadeModule.h"

namespace brisane {

namespace {

class OpenCVFaceCascadeClassifier final : public FaceCascadeClassifier {
public:
    cv::Size windowSize() const override { return classifier_.getOriginalWindowSize(); }

    bool findWindows(const cv::Mat& gray, cv::Size size, std::vector<cv::Rect>& windows) override
    {
        // The face search's scale steps from `size` up to `size`: that one window size.
        try {
            classifier_.detectMultiScale(gray, windows, faceSearchScaleFactor, 0, 0, size, size);
            return true;
        } catch (const cv::Exception&) {
            return false;
        }
    }

    bool read(const cv::FileNode& node)
    {
        try {
            return classifier_.read(node);
        } catch (const cv::Exception&) {
            return false;
        }
    }

private:
    cv::CascadeClassifier classifier_;
};

std::unique_ptr<FaceCascadeClassifier> readClassifier(const cv::FileNode& node)
{
    auto classifier = std::make_unique<OpenCVFaceCascadeClassifier>();
    if (!classifier->read(node))
        return nullptr;
    return classifier;
}

void groupRectangles(std::vector<cv::Rect>& rectangles, int groupThreshold, double eps)
{
    cv::groupRectangles(rectangles, groupThreshold, eps);
}

const FaceCascadeFunctions functions{faceCascadeInterfaceVersion, readClassifier, groupRectangles};

}  // namespace

}  // namespace brisane

extern "C" __attribute__((visibility("default"))) const brisane::FaceCascadeFunctions* brisaneFaceCascadeFunctions()
{
    return &brisane::functions;
}
