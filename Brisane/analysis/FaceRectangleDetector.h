#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

// Finds faces in an image for the colour profile's skin anchor. Rectangles are in the image's
// pixel coordinates, origin top left. Implementations are safe to call from several threads.
class FaceRectangleDetector {
public:
    virtual ~FaceRectangleDetector() = default;
    virtual std::vector<Rect> detectFaceRectangles(const Image& image) const = 0;
    // Gets ready for a search (e.g. reads a model file), so that the work can be done while the
    // image to search is still being made; a search gets ready itself when this was not called.
    virtual void prepare() const {}
};

// OpenCV's cascade face detector, run on the image turned each of the four ways (upright,
// a quarter turn right, upside down, a quarter turn left, the four at once); the faces found,
// taken in that order, are mapped back to the unturned image and a face whose centre lies within
// half the larger width of one already found is dropped. An LBP cascade is searched by
// findLbpWindows (LbpCascade.h), any other by OpenCV's classifier; OpenCV groups the windows into
// faces. Without its cascade file, or without the module holding OpenCV's cascade classifier
// (FaceCascadeModule.h), it finds no faces. The module is loaded and the cascade file read once,
// when the detector is first prepared or used.
class CascadeFaceRectangleDetector final : public FaceRectangleDetector {
public:
    // The frontal-face LBP cascade of OpenCV's data files.
    static std::filesystem::path defaultCascadePath();

    // The running program's face search module.
    static std::filesystem::path defaultModulePath();

    explicit CascadeFaceRectangleDetector(std::filesystem::path cascadePath = defaultCascadePath(),
                                          std::filesystem::path modulePath = defaultModulePath());
    ~CascadeFaceRectangleDetector() override;

    bool isAvailable() const;
    std::vector<Rect> detectFaceRectangles(const Image& image) const override;
    void prepare() const override;

private:
    struct State;
    std::filesystem::path cascadePath_;
    std::filesystem::path modulePath_;
    std::unique_ptr<State> state_;
};

// Adds `face` unless a rectangle in `faces` has its centre closer to the face's centre than
// half the larger of the two widths.
void addDistinctFace(std::vector<Rect>& faces, const Rect& face);

// The detector the analysis uses unless it is given another: one cascade detector per process.
const FaceRectangleDetector& defaultFaceRectangleDetector();

}  // namespace brisane
