#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Brisane/analysis/FaceCascadeModule.h"
#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "support/TestPaths.h"

using namespace brisane;

namespace {

// The lower part of a photograph with a face the Haar cascade finds.
Image photographWithAFace()
{
    const Image photograph = decodeFullResolution(quessel::test::fixturePath("segmentation/bw_person_positive_710.jpg"));
    const cv::Mat& pixels = imagePixels(photograph);
    return makeImage(pixels.rowRange(pixels.rows - 240, pixels.rows).clone(), photograph.colorSpace());
}

// The file of the OpenCV core library this program runs with: a library, but not the module.
std::filesystem::path openCVCoreLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&cv::getNumberOfCPUs), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

}  // namespace

// The program's module is found beside it in the build tree and searches; a module that is
// missing, or a file that is not this program's module, leaves the detector without faces, as a
// missing cascade file does: it never fails the analysis. A name without a folder is refused
// rather than looked up in the loader's folders.
TEST(CascadeFaceRectangleDetector, FindsNoFacesWithoutItsModule)
{
    const quessel::test::TemporaryDirectory folder;
    const std::filesystem::path notALibrary = folder / faceCascadeModuleName;
    std::ofstream(notALibrary) << "not a library\n";
    const std::filesystem::path core = openCVCoreLibrary();
    ASSERT_NE(core.filename().string().find("opencv_core"), std::string::npos) << core;

    struct Row {
        const char* name;
        std::filesystem::path module;
        bool findsFaces;
    };
    const std::vector<Row> rows = {
        {"the program's own module", CascadeFaceRectangleDetector::defaultModulePath(), true},
        {"no file", folder / "missing" / faceCascadeModuleName, false},
        {"a file that is no library", notALibrary, false},
        {"a library without the module's entry", core, false},
        {"a name without a folder", faceCascadeModuleName, false},
        {"no name", {}, false},
    };
    const Image photograph = photographWithAFace();
    for (const Row& row : rows) {
        const CascadeFaceRectangleDetector detector("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                                                    row.module);
        detector.prepare();
        EXPECT_EQ(detector.isAvailable(), row.findsFaces) << row.name;
        EXPECT_EQ(!detector.detectFaceRectangles(photograph).empty(), row.findsFaces) << row.name;
    }
}
