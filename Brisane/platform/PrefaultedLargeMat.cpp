#include "Brisane/platform/PrefaultedLargeMat.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Brisane/platform/LargeMat.h"

namespace brisane {

struct PrefaultedLargeMat::Faulting {
    tbb::task_group group;
};

PrefaultedLargeMat::PrefaultedLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom)
    : mat_(allocateLargeMatToOverwrite(rows, cols, type, hugePagesFrom)), faulting_(std::make_unique<Faulting>())
{
    CV_Assert(mat_.isContinuous());
    uchar* const data = mat_.data;
    const std::size_t bytes = mat_.total() * mat_.elemSize();
    // A write to each small page, a huge page's worth to a task: where the block is on huge pages
    // the first write faults in the whole huge page and the others find it there.
    constexpr std::size_t page = 4096;
    faulting_->group.run([data, bytes] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (bytes + page - 1) / page, hugePageSize / page),
                          [data](const tbb::blocked_range<std::size_t>& pages) {
                              for (std::size_t index = pages.begin(); index != pages.end(); ++index)
                                  data[index * page] = 0;
                          });
    });
}

PrefaultedLargeMat::~PrefaultedLargeMat()
{
    waitForFaulting();
}

void PrefaultedLargeMat::waitForFaulting()
{
    if (faulting_) {
        faulting_->group.wait();
        faulting_.reset();
    }
}

cv::Mat PrefaultedLargeMat::take()
{
    waitForFaulting();
    return std::move(mat_);
}

}  // namespace brisane
