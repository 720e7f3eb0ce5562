#include "Brisane/engine/ColorRunFolding.h"

#include <cstdint>

#include "Brisane/engine/pipeline/PointRun.h"

namespace brisane {

namespace {

// Lattice points per channel of a folded run's table. Over colours spread through the cube, the
// frame's colour sliders, strong tone curves and a grading (ColorRunFoldingTests) differ from
// their stages by at most 6 8-bit codes with 33 points, 2.7 with 65 (99 % of colours within 0.4),
// the largest differences at saturated colours where a clamp crosses a cell. A table of 65 points
// (4.4 MB) takes 15 ms of processor time to build (bench/RenderChainBench colorTableBuild), once
// per change of the run's values.
constexpr int tableDimension = 65;

// A table pays for itself over images of more pixels than it has points: a smaller render (the
// queue's 256-pixel thumbnails, a measurement on a small picture) runs the stages themselves,
// unless the table is in the memo already.
bool worthATable(const RenderImage& input)
{
    const std::int64_t points = std::int64_t(tableDimension) * tableDimension * tableDimension;
    return input.extent().isInfinite() || input.extent().area() >= points;
}

}  // namespace

ColorTableMemo& colorTableMemo()
{
    static ColorTableMemo memo;
    return memo;
}

RenderImage foldedColorRun(const RenderImage& input, const RenderImage& exact, const ColorTableKey& key,
                           std::size_t minimumStages)
{
    const std::optional<PointRun> run = PointRun::between(input, exact);
    if (!run || run->stageCount() < minimumStages)
        return exact;
    std::optional<ColorTable> table = colorTableMemo().cachedTable(key);
    if (!table) {
        if (!worthATable(input))
            return exact;
        table = ColorTable::ofRun(*run, tableDimension);
        colorTableMemo().storeTable(key, *table);
    }
    return colorTableLookup(input, *table, *run);
}

}  // namespace brisane
