#pragma once

// A large matrix whose memory the library's worker threads fault in while the thread that made it
// goes on with serial work (a RAW file's photosites decoded one after another, say). The system
// clears fresh memory page by page on its first touch: on the machines measured 0.4 to 3 ms of
// processor time per megabyte (the most on huge pages), some 200 ms for a 66 MB frame, work that
// otherwise falls on whoever writes the matrix first. Include only from .cpp files: it brings in
// OpenCV.

#include <cstddef>
#include <memory>

#include <opencv2/core.hpp>

namespace brisane {

class PrefaultedLargeMat {
public:
    // An uninitialised matrix as allocateLargeMatToOverwrite(rows, cols, type, hugePagesFrom)
    // gives it (a freed block of its size may be taken again, its pages already in), its pages
    // being faulted in from now on.
    PrefaultedLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom);
    ~PrefaultedLargeMat();
    PrefaultedLargeMat(const PrefaultedLargeMat&) = delete;
    PrefaultedLargeMat& operator=(const PrefaultedLargeMat&) = delete;

    // The matrix once every page is in (its values unspecified); empty once taken.
    cv::Mat take();

private:
    struct Faulting;
    void waitForFaulting();

    cv::Mat mat_;
    std::unique_ptr<Faulting> faulting_;
};

}  // namespace brisane
