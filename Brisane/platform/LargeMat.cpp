#include "Brisane/platform/LargeMat.h"

#include <tbb/parallel_for.h>

#include <sys/mman.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace brisane {

namespace {

// OpenCV's standard allocation, except that large blocks come 2 MB aligned with huge-page advice.
class LargeMatAllocator final : public cv::MatAllocator {
public:
    explicit LargeMatAllocator(std::size_t hugePagesFrom) : hugePagesFrom_(hugePagesFrom) {}

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= std::size_t(sizes[i]);
        }
        auto* data = static_cast<uchar*>(data0);
        if (!data) {
            if (total >= hugePagesFrom_) {
                const std::size_t rounded = (total + hugePageSize - 1) / hugePageSize * hugePageSize;
                data = static_cast<uchar*>(std::aligned_alloc(hugePageSize, rounded));
                if (data)
                    ::madvise(data, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
            } else {
                data = static_cast<uchar*>(std::malloc(total));
            }
            if (!data)
                throw std::bad_alloc();
        }
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            std::free(u->origdata);
        delete u;
    }

private:
    std::size_t hugePagesFrom_;
};

// One allocator per threshold asked for (a handful); they outlive every matrix: never destroyed.
cv::MatAllocator* largeMatAllocator(std::size_t hugePagesFrom)
{
    static std::mutex mutex;
    static std::map<std::size_t, cv::MatAllocator*> allocators;
    std::lock_guard lock(mutex);
    cv::MatAllocator*& allocator = allocators[std::max(hugePagesFrom, hugePageSize)];
    if (!allocator)
        allocator = new LargeMatAllocator(std::max(hugePagesFrom, hugePageSize));
    return allocator;
}

}  // namespace

cv::Mat allocateLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom)
{
    cv::Mat mat;
    mat.allocator = largeMatAllocator(hugePagesFrom);
    mat.create(rows, cols, type);
    return mat;
}

cv::Mat copyOfLargeMat(const cv::Mat& source)
{
    cv::Mat copy = allocateLargeMat(source.rows, source.cols, source.type());
    const std::size_t rowBytes = std::size_t(source.cols) * source.elemSize();
    tbb::parallel_for(tbb::blocked_range<int>(0, source.rows, 32), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::memcpy(copy.ptr(y), source.ptr(y), rowBytes);
    });
    return copy;
}

}  // namespace brisane
