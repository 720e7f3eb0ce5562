#include "Brisane/engine/filters/ColorTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <xmmintrin.h>

#include <tbb/parallel_for.h>

#include "Brisane/engine/pipeline/Pixel4.h"
#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/engine/pipeline/PointRun.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

// One entry or pixel (red, green, blue, alpha) as one 16-byte vector, and lane masks.
using Vector4 = pixel4::Pixel4;
typedef std::int32_t Lanes4 __attribute__((vector_size(16)));
using pixel4::load;
using pixel4::splat;
using pixel4::store;

// The lattice's coordinate of a value, v = (√(|x| + ε) − √ε) / (√(1 + ε) − √ε) with the sign of
// x, and back. Like the sRGB curve it is a power law with a straight toe: 0 and 1 stay where they
// are, and near black it turns linear instead of having the endless slope of √x, so results
// that cross zero (a contrast that pushes the darkest tones below black) interpolate smoothly.
// With √ε = 0.03 the curve is nearly straight below a linear value of about ε ≈ 0.001, as the
// sRGB curve is below 0.003.
class Shaper {
public:
    float encode(float x) const { return std::copysign((std::sqrt(std::fabs(x) + epsilon) - root) * scale, x); }
    float decode(float v) const
    {
        const float w = std::fabs(v) * span + root;
        return std::copysign(w * w - epsilon, v);
    }
    // encode for the colour channels of a pixel within 0…1 (the fourth lane is not used).
    Vector4 encodeUnit(Vector4 x) const
    {
        const Vector4 shifted = x + splat(epsilon);
        const Vector4 roots{std::sqrt(shifted[0]), std::sqrt(shifted[1]), std::sqrt(shifted[2]), root};
        return (roots - splat(root)) * splat(scale);
    }
    // encode for four values within 0…1 (one channel of four pixels).
    Vector4 encodeUnitLanes(Vector4 x) const
    {
        const Vector4 shifted = x + splat(epsilon);
        const Vector4 roots = _mm_sqrt_ps(shifted);  // correctly rounded, as std::sqrt of each
        return (roots - splat(root)) * splat(scale);
    }
    // decode of four values: the magnitude's square, the value's sign put back by its bit.
    Vector4 decode(Vector4 v) const
    {
        const Lanes4 bits = std::bit_cast<Lanes4>(v);
        const Lanes4 signBits = bits & std::int32_t(0x80000000u);
        const Vector4 w = std::bit_cast<Vector4>(bits & ~signBits) * splat(span) + splat(root);
        return std::bit_cast<Vector4>(std::bit_cast<Lanes4>(w * w - splat(epsilon)) | signBits);
    }

private:
    static constexpr float root = 0.03f;
    static constexpr float epsilon = root * root;
    const float span = std::sqrt(1 + epsilon) - root;
    const float scale = 1 / span;
};

// Opaque with every channel within 0…1. Read as unsigned integers, the bits of the floats from
// +0 to 1 are exactly those up to the bits of 1: negative values (−0 too), values above 1,
// infinities and NaN all have larger ones.
inline bool inDomain(const float* p)
{
    constexpr std::uint32_t oneBits = 0x3f800000u;
    std::uint32_t bits[4];
    std::memcpy(bits, p, sizeof bits);
    return std::max(bits[0], std::max(bits[1], bits[2])) <= oneBits && bits[3] == oneBits;
}

// The colour channels of `v` with alpha 1: the fourth lane's bits replaced by those of 1.
inline Vector4 opaque(Vector4 v)
{
    const Lanes4 colour{-1, -1, -1, 0};
    const Lanes4 one{0, 0, 0, 0x3f800000};
    return std::bit_cast<Vector4>((std::bit_cast<Lanes4>(v) & colour) | one);
}

// Tetrahedral interpolation: the unit cell around the colour splits into six tetrahedra by the
// order of the three fractions; the colour is the weighted sum of the four corners of its
// tetrahedron, walking from the cell's origin along the axis of the largest fraction, then of
// the middle one, to the far corner. Exact for a function linear in the lattice's coordinates.
// The tetrahedron is looked up by the order of the fractions, without branches: neighbouring
// pixels of a textured image land in different ones, and mispredicted jumps would cost more
// than the lookup itself.
class TableLookup {
public:
    explicit TableLookup(const ColorTable& table)
        : entries_(table.entries->get()), last_(float(table.dimension - 1)), lastCell_(table.dimension - 2),
          red_(4), green_(4 * table.dimension), blue_(4 * table.dimension * table.dimension)
    {
        // By the comparisons red ≥ green (bit 0), red ≥ blue (bit 1), green ≥ blue (bit 2): the
        // corner along the largest fraction's axis, and the one along the two largest. Orders 2
        // and 5 cannot occur.
        const std::ptrdiff_t r = red_, g = green_, b = blue_;
        tetrahedra_ = {{{b, b + g}, {b, b + r}, {r, r + g}, {r, r + b}, {g, g + b}, {r, r + g}, {g, g + r}, {r, r + g}}};
    }

    // The table's colour for a pixel inside its domain (alpha 1).
    Vector4 operator()(Vector4 pixel) const
    {
        const Vector4 position = shaper_.encodeUnit(pixel) * splat(last_);
        Lanes4 index = __builtin_convertvector(position, Lanes4);  // position ≥ 0: the whole part
        const Lanes4 lastCell = Lanes4{} + lastCell_;
        index = index > lastCell ? lastCell : index;
        const Vector4 t = position - __builtin_convertvector(index, Vector4);
        const float fr = t[0], fg = t[1], fb = t[2];
        const int order = int(fr >= fg) | int(fr >= fb) << 1 | int(fg >= fb) << 2;
        const std::ptrdiff_t first = tetrahedra_[std::size_t(order)].first;
        const std::ptrdiff_t second = tetrahedra_[std::size_t(order)].second;
        const std::ptrdiff_t far = red_ + green_ + blue_;
        const float x = std::max(fr, std::max(fg, fb));
        const float z = std::min(fr, std::min(fg, fb));
        const float y = std::max(std::min(fr, fg), std::min(std::max(fr, fg), fb));
        const float* e = entries_ + index[0] * red_ + index[1] * green_ + index[2] * blue_;
        Vector4 v = splat(1 - x) * load(e) + splat(x - y) * load(e + first) + splat(y - z) * load(e + second)
            + splat(z) * load(e + far);
        return opaque(shaper_.decode(v));
    }

    // Four pixels one after the other in `in` into `out` when all four lie inside the domain
    // (false, and nothing written, when one does not): the pixels turned into a vector per
    // channel, the domain checked, positions, cells, tetrahedra and weights computed for the
    // four at once (a lane per pixel), the corners then read and summed pixel by pixel.
    bool lookupFour(const float* in, float* out) const
    {
        __m128 channels[4] = {_mm_loadu_ps(in), _mm_loadu_ps(in + 4), _mm_loadu_ps(in + 8), _mm_loadu_ps(in + 12)};
        _MM_TRANSPOSE4_PS(channels[0], channels[1], channels[2], channels[3]);
        // Inside: read as signed integers, the bits of each colour channel lie between those of
        // +0 and 1 (negative values, −0 too, have the sign bit; values above 1, infinities and
        // NaN have larger bits), alpha's are those of 1 (as inDomain).
        const Lanes4 oneBits = Lanes4{} + 0x3f800000;
        Lanes4 inside = std::bit_cast<Lanes4>(channels[3]) == oneBits;
        for (int c = 0; c < 3; ++c) {
            const Lanes4 bits = std::bit_cast<Lanes4>(channels[c]);
            inside &= (bits >= Lanes4{}) & (bits <= oneBits);
        }
        if (_mm_movemask_ps(std::bit_cast<__m128>(inside)) != 0xf)
            return false;
        const Lanes4 lastCell = Lanes4{} + lastCell_;
        Vector4 fraction[3], cell = splat(0);
        for (int c = 0; c < 3; ++c) {
            const Vector4 position = shaper_.encodeUnitLanes(channels[c]) * splat(last_);
            Lanes4 index = __builtin_convertvector(position, Lanes4);
            index = index > lastCell ? lastCell : index;
            const Vector4 whole = __builtin_convertvector(index, Vector4);
            fraction[c] = position - whole;
            cell += whole * splat(steps_[c]);  // exact: below 2^24
        }
        const Vector4 fr = fraction[0], fg = fraction[1], fb = fraction[2];
        const Lanes4 order = ((fr >= fg) & 1) | ((fr >= fb) & 2) | ((fg >= fb) & 4);
        auto larger = [](Vector4 a, Vector4 b) { return a > b ? a : b; };
        auto smaller = [](Vector4 a, Vector4 b) { return a < b ? a : b; };
        const Vector4 x = larger(fr, larger(fg, fb));
        const Vector4 z = smaller(fr, smaller(fg, fb));
        const Vector4 y = larger(smaller(fr, fg), smaller(larger(fr, fg), fb));
        // The weights turned from a vector per weight to a vector per pixel, (w0, w1, w2, z):
        // each weight is spread over a vector by a shuffle, not read back lane by lane.
        __m128 weights[4] = {splat(1) - x, x - y, y - z, z};
        _MM_TRANSPOSE4_PS(weights[0], weights[1], weights[2], weights[3]);
        const Lanes4 offsets = __builtin_convertvector(cell, Lanes4);
        const std::ptrdiff_t far = red_ + green_ + blue_;
        for (int k = 0; k < 4; ++k) {
            const float* e = entries_ + offsets[k];
            const Corners& corners = tetrahedra_[std::size_t(order[k])];
            const __m128 w = weights[k];
            const Vector4 v = Vector4(_mm_shuffle_ps(w, w, 0x00)) * load(e)
                + Vector4(_mm_shuffle_ps(w, w, 0x55)) * load(e + corners.first)
                + Vector4(_mm_shuffle_ps(w, w, 0xaa)) * load(e + corners.second)
                + Vector4(_mm_shuffle_ps(w, w, 0xff)) * load(e + far);
            store(out + 4 * k, opaque(shaper_.decode(v)));
        }
        return true;
    }

private:
    Shaper shaper_;
    const float* entries_;
    float last_;
    int lastCell_;
    std::ptrdiff_t red_, green_, blue_;
    float steps_[3] = {float(red_), float(green_), float(blue_)};  // the strides as floats
    struct Corners {
        std::ptrdiff_t first, second;
    };
    std::array<Corners, 8> tetrahedra_{};
};

// The pixels of a band outside the table's domain, in order, and where each one goes. Adding one
// is kept out of line: the lookup loop around it then keeps the table's fields in registers.
struct OutsidePixels {
    std::vector<float> pixels;
    std::vector<float*> places;

    [[gnu::noinline]] void add(const float* p, float* q)
    {
        pixels.insert(pixels.end(), p, p + 4);
        places.push_back(q);
    }
};

class ColorTableNode final : public PointNode {
public:
    ColorTableNode(const RenderImage& input, const ColorTable& table, const PointRun& exact)
        : PointNode({input}, input.extent()), table_(table), lookup_(table), exact_(exact)
    {
    }

    // Pixels inside the domain are looked up where they are, four at a time where four in a row
    // are; the others are gathered (their input read before anything is written over it, when
    // the band is computed in place), run through the stages as one row, and put back.
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const TableLookup lookup = lookup_;  // a local copy: its fields stay in registers
        OutsidePixels outside;
        auto one = [&outside, lookup](const float* p, float* q) {
            if (inDomain(p))
                store(q, lookup(load(p)));
            else
                outside.add(p, q);
        };
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* in = inputs[0].pixel(out.region.x, y);
            float* o = out.row(y);
            int x = out.region.x;
            for (; x + 4 <= out.region.maxX(); x += 4, in += 16, o += 16) {
                if (!lookup.lookupFour(in, o))
                    for (int k = 0; k < 4; ++k)
                        one(in + 4 * k, o + 4 * k);
            }
            for (; x < out.region.maxX(); ++x, in += 4, o += 4)
                one(in, o);
        }
        if (outside.places.empty())
            return;
        exact_.applyOnThisThread(outside.pixels.data(), outside.places.size());
        for (std::size_t i = 0; i < outside.places.size(); ++i)
            std::memcpy(outside.places[i], outside.pixels.data() + 4 * i, 4 * sizeof(float));
    }

private:
    ColorTable table_;  // holds the entries alive
    TableLookup lookup_;
    PointRun exact_;
};

}  // namespace

// Plane by plane of the blue index, in parallel: the lattice's colours, the run over them, the
// results turned into the lattice's coordinates.
ColorTable ColorTable::ofRun(const PointRun& run, int dimension)
{
    const std::size_t n = std::size_t(dimension);
    auto memory = std::make_shared<PixelMemory>(4 * n * n * n, false);
    const Shaper shaper;
    const float last = float(dimension - 1);
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t b) {
        float* plane = memory->get() + 4 * n * n * b;
        float* e = plane;
        for (std::size_t g = 0; g < n; ++g)
            for (std::size_t r = 0; r < n; ++r, e += 4) {
                e[0] = shaper.decode(float(r) / last);
                e[1] = shaper.decode(float(g) / last);
                e[2] = shaper.decode(float(b) / last);
                e[3] = 1.0f;
            }
        run.apply(plane, n * n);
        for (e = plane; e != plane + 4 * n * n; e += 4)
            for (int c = 0; c < 3; ++c)
                e[c] = shaper.encode(e[c]);
    });
    return ColorTable{dimension, std::move(memory)};
}

RenderImage colorTableLookup(const RenderImage& input, const ColorTable& table, const PointRun& exact)
{
    return RenderImage(std::make_shared<ColorTableNode>(input, table, exact));
}

}  // namespace brisane
