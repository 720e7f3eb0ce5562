#include "Brisane/io/CameraColourEncoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

namespace {

// The code of `step`: lround(srgbEncode(step / steps) × 65535).
int exactCode(int step)
{
    return static_cast<int>(std::lround(colorspace::srgbEncode(double(step) / SrgbEncodingTable::steps) * 65535.0));
}

// The first step whose code is at least `code` (1…65535): the curve's inverse at the code's lower
// rounding edge gives the step to within one or two, and the exact codes around it settle it.
int firstStepOf(int code)
{
    const double edge = colorspace::srgbDecode((code - 0.5) / 65535.0) * SrgbEncodingTable::steps;
    int step = std::clamp(static_cast<int>(std::ceil(edge)), 0, SrgbEncodingTable::steps);
    while (step > 0 && exactCode(step - 1) >= code)
        --step;
    while (step < SrgbEncodingTable::steps && exactCode(step) < code)
        ++step;
    return step;
}

}  // namespace

SrgbEncodingTable::SrgbEncodingTable()
    : firstCodes_(std::size_t(steps / 64 + 1)), rises_(std::size_t(steps / 64 + 1))
{
    // Where each code is first reached, from the curve's inverse: about three evaluations of the
    // curve per code instead of one per step (a million powers, which the first RAW
    // development of a process waited for). Worked out in parallel, isolated so that this
    // thread, while it waits, takes up no other task that could ask for the table it is still
    // making.
    std::vector<int> firstSteps(65536, 0);
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<int>(1, 65536), [&](const tbb::blocked_range<int>& codes) {
            for (int code = codes.begin(); code != codes.end(); ++code)
                firstSteps[std::size_t(code)] = firstStepOf(code);
        });
    });
    if (exactCode(0) != 0 || exactCode(steps) != 65535)
        throw std::logic_error("the sRGB curve does not run from code 0 to 65535");
    for (int code = 1; code < 65536; ++code) {
        const int step = firstSteps[std::size_t(code)];
        if (step <= firstSteps[std::size_t(code - 1)] && code > 1)
            throw std::logic_error("the sRGB curve rises by more than one code between two steps");
        if (step % 64 != 0)
            rises_[std::size_t(step / 64)] |= std::uint64_t(1) << (step % 64);
    }
    // Each run's first code: the codes first reached at or before its first step.
    int code = 0;
    for (std::size_t run = 0; run < firstCodes_.size(); ++run) {
        const int first = int(run) * 64;
        while (code < 65535 && firstSteps[std::size_t(code + 1)] <= first)
            ++code;
        firstCodes_[run] = static_cast<std::uint16_t>(code);
    }
}

namespace {

const SrgbEncodingTable& encodingTable()
{
    static const SrgbEncodingTable table;
    return table;
}

}  // namespace

void prepareSrgbEncodingTable()
{
    encodingTable();
}

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

template <int Channels, bool CountingInstruction>
inline __attribute__((always_inline)) void encodePixels(const CameraColourEncoding& encoding,
                                                        const std::uint16_t* camera, std::uint16_t* rgba, int count)
{
    const Float4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}, half = {0.5f, 0.5f, 0.5f, 0.5f};
    const float steps = float(SrgbEncodingTable::steps);
    const Float4 scale = {steps, steps, steps, steps};
    const SrgbEncodingTable& table = *encoding.table;
    int pixel = 0;
    // Four pixels at a time, a channel of them to a vector: the same products summed in the same
    // order, lane by lane.
    for (; pixel + 4 <= count; pixel += 4, camera += 16, rgba += 16) {
        Int4 firstTwo, lastTwo;
        std::memcpy(&firstTwo, camera, sizeof firstTwo);
        std::memcpy(&lastTwo, camera + 8, sizeof lastTwo);
        // Each lane two channels of a pixel, the first of them in the low half where the
        // processor is little-endian.
        constexpr int firstShift = std::endian::native == std::endian::little ? 0 : 16, secondShift = 16 - firstShift;
        const Int4 low = __builtin_shufflevector(firstTwo, lastTwo, 0, 2, 4, 6);
        const Int4 high = __builtin_shufflevector(firstTwo, lastTwo, 1, 3, 5, 7);
        const Float4 channels[4] = {__builtin_convertvector((low >> firstShift) & 0xffff, Float4),
                                    __builtin_convertvector((low >> secondShift) & 0xffff, Float4),
                                    __builtin_convertvector((high >> firstShift) & 0xffff, Float4),
                                    __builtin_convertvector((high >> secondShift) & 0xffff, Float4)};
        for (std::size_t c = 0; c < 3; ++c) {
            const auto& weights = encoding.matrix[c];
            Float4 linear = zero + channels[0] * weights[0];
            if constexpr (Channels > 1)
                linear += channels[1] * weights[1];
            if constexpr (Channels > 2)
                linear += channels[2] * weights[2];
            if constexpr (Channels > 3)
                linear += channels[3] * weights[3];
            linear = linear > zero ? linear : zero;
            linear = linear < one ? linear : one;
            const Int4 step = __builtin_convertvector(linear * scale + half, Int4);
            for (std::size_t k = 0; k < 4; ++k)
                rgba[4 * k + c] = table.code<CountingInstruction>(static_cast<std::uint32_t>(step[k]));
        }
        rgba[3] = rgba[7] = rgba[11] = rgba[15] = 65535;
    }
    for (; pixel < count; ++pixel, camera += 4, rgba += 4)
        encoding.encode<Channels>(camera, rgba);
}

template <bool CountingInstruction>
inline __attribute__((always_inline)) void encodeRowOf(const CameraColourEncoding& encoding,
                                                       const std::uint16_t* camera, std::uint16_t* rgba, int count)
{
    switch (encoding.colours) {
    case 1: encodePixels<1, CountingInstruction>(encoding, camera, rgba, count); break;
    case 2: encodePixels<2, CountingInstruction>(encoding, camera, rgba, count); break;
    case 3: encodePixels<3, CountingInstruction>(encoding, camera, rgba, count); break;
    default: encodePixels<4, CountingInstruction>(encoding, camera, rgba, count); break;
    }
}

void encodeRowCountingInSoftware(const CameraColourEncoding& encoding, const std::uint16_t* camera,
                                 std::uint16_t* rgba, int count)
{
    encodeRowOf<false>(encoding, camera, rgba, count);
}

#if defined(__x86_64__) || defined(__i386__)
// Counting the table's bits is a third of the encoding's work in software; most processors of
// this family count in one instruction, which a build for all of them may not assume.
__attribute__((target("popcnt"))) void encodeRowCountingInHardware(const CameraColourEncoding& encoding,
                                                                    const std::uint16_t* camera, std::uint16_t* rgba,
                                                                    int count)
{
    encodeRowOf<true>(encoding, camera, rgba, count);
}

bool hasCountingInstruction()
{
    static const bool has = __builtin_cpu_supports("popcnt");
    return has;
}
#endif

}  // namespace

void CameraColourEncoding::encodeRow(const std::uint16_t* camera, std::uint16_t* rgba, int count) const
{
#if defined(__x86_64__) || defined(__i386__)
    if (hasCountingInstruction()) {
        encodeRowCountingInHardware(*this, camera, rgba, count);
        return;
    }
#endif
    encodeRowCountingInSoftware(*this, camera, rgba, count);
}

CameraColourEncoding cameraColourEncoding(const float (&rgbCam)[3][4], int colours)
{
    Matrix3 toP3 = colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3);
    CameraColourEncoding encoding;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += toP3(row, k) * rgbCam[k][column];
            encoding.matrix[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                static_cast<float>(sum / 65535.0);
        }
    encoding.colours = std::clamp(colours, 1, 4);
    encoding.table = &encodingTable();
    return encoding;
}

}  // namespace brisane
