#pragma once

#include <cstddef>
#include <cstdint>

namespace brisane {

// Float memory of the engine's pixel buffers and grey planes, owned by one object and handed
// back when it goes.
//
// Freshly mapped memory costs a page fault per 4 KB on its first touch, and a render of a frame
// asks for the same sizes as the render before it. So blocks below 64 MB go back to a
// process-wide pool when freed (at most 512 MB of them, the least recently freed given back to
// the system first) and serve the next request they fit (at most half as large again as
// asked). On the shared 8-core build machine a 4 KB fault took tens of microseconds: the
// 2-megapixel preview with texture and clarity faulted 22 000 times per render, and most of
// its time went there. Blocks of 64 MB and more (4 megapixels of float RGBA) are aligned to
// 2 MB, asked to be backed by huge pages and given back to the system when freed (a 24-megapixel
// float buffer is otherwise 98 000 faults; bench/EnginePipelineBench TenPointStagesOnly: 2.0 s of
// system time and 835 ms per iteration with small pages, 0.9 s and 700 ms with huge ones).
// Smaller buffers lose with huge pages (previewStages/oneThread/3: 13 → 20 ms), hence the
// threshold; it lies above the preview's proxies (2048 pixels long) and below an export's
// output at a 3000-pixel long edge (92 MB), which would otherwise stay pooled between the frames
// of a batch, once per frame. The pixels never depend on where their memory came from.
class PixelMemory {
public:
    PixelMemory() = default;
    // `floats` values, zeroed when asked, otherwise as they come. Throws std::bad_alloc.
    PixelMemory(std::size_t floats, bool zeroed);
    ~PixelMemory();
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    float* get() const { return data_; }

    // Bytes of freed blocks the pool holds now.
    static std::int64_t pooledBytes();

private:
    void release() noexcept;
    float* data_ = nullptr;
    std::size_t bytes_ = 0;  // of the block, which may be larger than asked for
};

}  // namespace brisane
