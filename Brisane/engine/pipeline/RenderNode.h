#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// How a render runs its work: kernels never create threads; they hand row bands of a region
// to `forEachBand`, which runs them in parallel (oneTBB) in the render's arena. A band's result
// must depend only on its own pixels, so results never depend on the band size or the number
// of threads.
class ExecutionContext {
public:
    virtual ~ExecutionContext() = default;
    // Calls `work` for consecutive row bands covering `region` (bands of `bandRows()` rows),
    // possibly at the same time on several threads. Throws CancellationError (io/CancellationError.h)
    // when the render was cancelled.
    virtual void forEachBand(const PixelRect& region, const std::function<void(const PixelRect&)>& work) const = 0;
    // The same with bands of at least `minimumRows` rows (kernels that recompute a halo per band).
    virtual void forEachBand(const PixelRect& region, int minimumRows,
                             const std::function<void(const PixelRect&)>& work) const = 0;
    virtual int bandRows(int width) const = 0;
    // For a stage that streams an input (AreaNode::streamsInput) and was handed no pixels of
    // it: computes `into.region` of input `index` into `into`, on the calling thread (call it
    // from the stage's own bands). Other contexts have no inputs to compute and throw.
    virtual void computeInput(std::size_t index, const Band& into) const;
};

// One stage of an image recipe. Immutable once built; shared by the images made from it.
// The pipeline core knows stages only through these two kinds and never by name.
class RenderNode {
public:
    enum class Kind {
        point,  // each output pixel depends on the same pixel of each input (fused into one pass)
        area,   // needs a neighbourhood or a remapping of its inputs: they are materialised first
    };

    RenderNode(Kind kind, std::vector<RenderImage> inputs, const PixelRect& extent);
    virtual ~RenderNode();
    RenderNode(const RenderNode&) = delete;
    RenderNode& operator=(const RenderNode&) = delete;

    Kind kind() const { return kind_; }
    const std::vector<RenderImage>& inputs() const { return inputs_; }
    const PixelRect& extent() const { return extent_; }

private:
    Kind kind_;
    std::vector<RenderImage> inputs_;
    PixelRect extent_;
};

// A stage whose output pixel depends only on the input pixels at the same place (and on the
// position itself, for generators and sources). `run` computes one band from the same band of
// every input; it may write over its first input (the inputs are read pixel by pixel before the
// pixel is written). The evaluator clears what lies outside the extent afterwards.
class PointNode : public RenderNode {
public:
    PointNode(std::vector<RenderImage> inputs, const PixelRect& extent);
    virtual void run(std::span<const ConstBand> inputs, const Band& out) const = 0;

    // An input the stage reads only at some pixels of a band, decided by its other inputs (a
    // blend through a mask reads the image it blends in only where the mask is above 0). The
    // evaluator computes the other inputs first, asks `sparseInputRegion` which part of the band
    // the stage reads of this one, and computes it over that part alone: a local adjustment
    // costs nothing outside its mask. `run` then gets the sparse input's view over that part
    // only (an empty view when nothing is read) and must not read it elsewhere.
    virtual std::optional<std::size_t> sparseInput() const { return std::nullopt; }
    // Whether the stage reads something it holds by the pixel's place (planes, boxes) besides
    // its inputs' pixels there: its result is then no function of each pixel's colour alone.
    virtual bool readsByPlace() const { return false; }
    // The part of `band` at which the sparse input is read, from the views of the other inputs
    // over `band` (the sparse input's own view is empty here).
    virtual PixelRect sparseInputRegion(std::span<const ConstBand> /*inputs*/, const PixelRect& band) const { return band; }
    // The pixels of `region` (inside the extent) when they already lie in memory (a buffer
    // source): the evaluator then reads them where they are instead of computing a copy.
    virtual std::optional<ConstBand> storedPixels(const PixelRect& /*region*/) const { return std::nullopt; }
};

// A run of an area stage's output computed a band of rows at a time, upwards, each band reusing
// what the band before it left (a resampling's window of input rows): see AreaNode::rowRuns.
class RowRun {
public:
    virtual ~RowRun() = default;
    // Computes `out`: rows above those of the band before (the first band may start anywhere),
    // over the columns the runs were prepared for. Runs on the calling thread: it hands no bands
    // to the execution context.
    virtual void next(const Band& out) = 0;
};

// An area stage's output over one region, prepared once (weights, tables) and computed in runs
// of row bands, several runs at once on different threads.
class RowRuns {
public:
    virtual ~RowRuns() = default;
    virtual std::unique_ptr<RowRun> start() const = 0;
};

// A stage that reads a neighbourhood or remaps coordinates: blurs, morphology, resampling,
// orientation. It states which part of each input it needs for a region of output (its halo
// and its edge policy live in its own file) and computes the whole requested region from its
// materialised inputs, splitting the work into bands through the execution context.
class AreaNode : public RenderNode {
public:
    AreaNode(std::vector<RenderImage> inputs, const PixelRect& extent);
    // The part of input `index` needed to compute `region` of this stage's output.
    virtual PixelRect inputRegion(std::size_t index, const PixelRect& region) const = 0;
    // Computes `out` (its region is the requested one) from the inputs, each covering at least
    // `inputRegion(i, out.region)`. Pixels of the inputs outside their extents are zero.
    virtual void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const = 0;
    // Whether input `index` reappears unchanged at the same place in the output (an edge
    // policy that only adds pixels around its input). When the input is a run of point stages
    // and the part of it needed lies inside the output, the evaluator computes it straight into
    // that part of the output buffer, and the view `render` gets of it is that same memory.
    virtual bool passesInputThrough(std::size_t /*index*/) const { return false; }
    // Whether the stage can read input `index` a few rows at a time through
    // `ExecutionContext::computeInput` instead of a view of all of it. When the input is a run
    // of point stages the evaluator then computes none of it in advance: `render` gets a view
    // with the region it asked for and no pixels (data null), and asks for the rows it needs.
    // A stage that shrinks a large image thus never holds a full-size copy of its input.
    virtual bool streamsInput(std::size_t /*index*/) const { return false; }

    // Rows a run of `rowRuns` should span at least, for a stage that can compute its output in
    // runs of row bands (what one band leaves to the next is computed again at the start of each
    // run, so short runs cost); 0, the default, for a stage that computes its output only whole.
    // When no other area stage reads such a stage, the evaluator never materialises it: the
    // final pass computes it a band at a time just before the point stages over that band, in
    // runs of at least this many rows (a downscaled export holds its scaled image only a band
    // at a time, not at its whole size).
    virtual int rowRunRows() const { return 0; }
    // For a stage with `rowRunRows()`: prepares the computation of `region` (inside the extent)
    // from its inputs, handed over as to `render` (the views outlive the runs; streamed inputs
    // are computed through `context` on the thread running the band). Any runs over any bands
    // give the pixels `render` gives.
    virtual std::unique_ptr<RowRuns> rowRuns(std::span<const ConstBand> inputs, const PixelRect& region,
                                             const ExecutionContext& context) const;

protected:
    // `render` for a stage with `rowRuns`: one run per band of at least `rowRunRows()` rows, in
    // parallel.
    void renderInRuns(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const;
};

}  // namespace brisane
