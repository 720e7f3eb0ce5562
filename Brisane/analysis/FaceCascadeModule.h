#pragma once

// The cascade classifier of OpenCV's object detection, in a module of the library
// (Brisane/modules/FaceCascade.cpp, found and loaded as LibraryModule.h says) that the face
// detector loads when it first gets ready. Linking OpenCV's object detection into a program
// starts its network, calibration, feature and protocol-buffer libraries with it, a few
// milliseconds of every start of the program, while only the face search of an analysis uses it.
//
//   if (const FaceCascadeFunctions* module = loadFaceCascadeModule(faceCascadeModuleFile()))
//       auto classifier = module->readClassifier(storage.getFirstTopLevelNode());

#include <filesystem>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace brisane {

// One classifier of a parsed cascade. Not safe for concurrent use: it searches one image at a time.
class FaceCascadeClassifier {
public:
    virtual ~FaceCascadeClassifier() = default;
    // The cascade's own window.
    virtual cv::Size windowSize() const = 0;
    // The windows of exactly `size` the cascade accepts in `gray` (8-bit, one channel), ungrouped,
    // in place of what `windows` held; false when OpenCV fails.
    virtual bool findWindows(const cv::Mat& gray, cv::Size size, std::vector<cv::Rect>& windows) = 0;
};

// What the module gives. A module built against another version of this table is refused.
struct FaceCascadeFunctions {
    int interfaceVersion = 0;
    // A classifier of the parsed cascade `node`; null when the cascade is none OpenCV can use.
    std::unique_ptr<FaceCascadeClassifier> (*readClassifier)(const cv::FileNode& node) = nullptr;
    // OpenCV's grouping of accepted windows into objects: clusters of more than `groupThreshold`
    // windows, `eps` apart at most; smaller clusters are dropped.
    void (*groupRectangles)(std::vector<cv::Rect>& rectangles, int groupThreshold, double eps) = nullptr;

    bool complete() const { return readClassifier && groupRectangles; }
};

// The face search's window grows by this factor from one size to the next.
inline constexpr double faceSearchScaleFactor = 1.15;

inline constexpr int faceCascadeInterfaceVersion = 1;
// The module's file name, and the one symbol it exports: a function returning its table.
inline constexpr const char* faceCascadeModuleName = "libBrisaneFaceCascade.so";
inline constexpr const char* faceCascadeEntryName = "brisaneFaceCascadeFunctions";

// The module of the running program (libraryModuleFile).
std::filesystem::path faceCascadeModuleFile();

// The module at `file`, loaded on the first call for it and kept until the process ends; null
// (and the reason logged) when it cannot be loaded, lacks the entry or has another interface.
const FaceCascadeFunctions* loadFaceCascadeModule(const std::filesystem::path& file);

}  // namespace brisane
