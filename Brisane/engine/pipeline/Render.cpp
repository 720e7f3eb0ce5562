#include "Brisane/engine/pipeline/Render.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/engine/pipeline/RenderNode.h"
#include "Brisane/io/CancellationError.h"

namespace brisane {

namespace {

// Band size of the fused passes: about 32 Ki pixels (512 KiB of float RGBA) per band keeps a
// band and its in-place successors in the second-level cache while leaving hundreds of bands
// for the scheduler on a 24-megapixel image. bench/EnginePipelineBench compares band heights of
// 2 to 22 rows (12 Ki to 130 Ki pixels at 6000 wide): on the shared 8-core build machine they
// were within its measurement noise (4.3 to 5.0 megapixels per second under a load of 20).
constexpr int targetBandPixels = 32 * 1024;

class Executor final : public ExecutionContext {
public:
    explicit Executor(const RenderSettings& settings) : settings_(settings) {}

    int bandRows(int width) const override
    {
        if (settings_.bandRows > 0)
            return settings_.bandRows;
        return std::max(1, targetBandPixels / std::max(width, 1));
    }

    void checkCancelled() const
    {
        if (settings_.cancelled && settings_.cancelled->load(std::memory_order_relaxed))
            throw CancellationError();
    }

    void forEachBand(const PixelRect& region, const std::function<void(const PixelRect&)>& work) const override
    {
        forEachBand(region, 1, work);
    }

    void forEachBand(const PixelRect& region, int minimumRows,
                     const std::function<void(const PixelRect&)>& work) const override
    {
        if (region.isEmpty())
            return;
        checkCancelled();
        const int rows = std::max(bandRows(region.width), minimumRows);
        const int count = (region.height + rows - 1) / rows;
        std::atomic<bool> stopped{false};
        tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& range) {
            for (int i = range.begin(); i != range.end(); ++i) {
                if (stopped.load(std::memory_order_relaxed))
                    return;
                if (settings_.cancelled && settings_.cancelled->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                int y0 = region.y + i * rows;
                int y1 = std::min(region.maxY(), y0 + rows);
                work(PixelRect{region.x, y0, region.width, y1 - y0});
            }
        }, tbb::simple_partitioner());
        if (stopped)
            throw CancellationError();
    }

private:
    RenderSettings settings_;
};

// The context of one area stage that streams an input: the render's own bands, and the
// stage's streamed inputs computed on request.
class StreamingContext final : public ExecutionContext {
public:
    using Compute = std::function<void(std::size_t, const Band&)>;
    StreamingContext(const ExecutionContext& executor, Compute compute) : executor_(executor), compute_(std::move(compute)) {}

    int bandRows(int width) const override { return executor_.bandRows(width); }
    void forEachBand(const PixelRect& region, const std::function<void(const PixelRect&)>& work) const override
    {
        executor_.forEachBand(region, work);
    }
    void forEachBand(const PixelRect& region, int minimumRows,
                     const std::function<void(const PixelRect&)>& work) const override
    {
        executor_.forEachBand(region, minimumRows, work);
    }
    void computeInput(std::size_t index, const Band& into) const override { compute_(index, into); }

private:
    const ExecutionContext& executor_;
    Compute compute_;
};

// Band-sized scratch memory of one thread, handed out and taken back per band. A band that
// computes a streamed input on its way (AreaNode::streamsInput) takes the input's blocks above
// its own and gives back only those (`mark`, `releaseTo`).
class ScratchPool {
public:
    float* take(std::size_t floats)
    {
        if (used_ == blocks_.size())
            blocks_.push_back({});
        Block& block = blocks_[used_++];
        if (block.size < floats) {
            block.data.reset(new float[floats]);
            block.size = floats;
        }
        return block.data.get();
    }
    void releaseAll() { used_ = 0; }
    std::size_t mark() const { return used_; }
    void releaseTo(std::size_t mark) { used_ = mark; }

    // A row of at least `floats` zeros, kept for the pool's life; never written (views of it
    // are read-only). A longer row is added beside the shorter ones, so earlier views stay valid.
    const float* zeros(std::size_t floats)
    {
        if (zeroRows_.empty() || zeroRows_.back().size < floats) {
            Block row{std::unique_ptr<float[]>(new float[floats]()), floats};
            zeroRows_.push_back(std::move(row));
        }
        return zeroRows_.back().data.get();
    }

private:
    struct Block {
        std::unique_ptr<float[]> data;
        std::size_t size = 0;
    };
    std::vector<Block> blocks_;
    std::size_t used_ = 0;
    std::vector<Block> zeroRows_;
};

class Evaluation {
public:
    Evaluation(const RenderImage& image, const RenderSettings& settings) : executor_(settings)
    {
        order(image.node().get());
    }

    PixelBuffer run(const RenderNode* root, const PixelRect& region)
    {
        materialiseAreas(root, region);
        // An area stage at the root is materialised over the region asked for, outside its
        // extent cleared: its buffer is the result, handed out instead of copied (a kept image
        // or depth maps after an area stage, 32 MB at 2 megapixels, was copied into fresh memory).
        if (root->kind() == RenderNode::Kind::area)
            return std::move(materialised_[index_.at(root)]);
        PixelBuffer out(region, PixelBuffer::Uninitialised{});
        fusedPass(root, out.band());
        return out;
    }

    void run(const RenderNode* root, const PixelRect& region, const BandConsumer& consume)
    {
        materialiseAreas(root, region);
        fusedPass(root, region, consume);
    }

private:
    // Every area stage the final pass reads, directly or through others, computed over what its
    // readers ask of it; buffers no later step reads are released on the way.
    void materialiseAreas(const RenderNode* root, const PixelRect& region)
    {
        roi_.assign(nodes_.size(), PixelRect{});
        roi_[index_.at(root)] = region;
        // Consumers come after their inputs in nodes_: walk backwards so every node has its whole
        // region of interest before it passes requests on.
        for (std::size_t n = nodes_.size(); n-- > 0;) {
            const RenderNode* node = nodes_[n];
            PixelRect inner = roi_[n].intersection(node->extent());
            if (inner.isEmpty())
                continue;
            for (std::size_t i = 0; i < node->inputs().size(); ++i) {
                const RenderNode* input = node->inputs()[i].node().get();
                PixelRect wanted = node->kind() == RenderNode::Kind::point
                    ? inner
                    : static_cast<const AreaNode*>(node)->inputRegion(i, inner);
                std::size_t k = index_.at(input);
                roi_[k] = roi_[k].unionWith(wanted);
            }
        }
        // Which area stages each one reads (through point stages). A stage that can compute its
        // output in runs of row bands and that no other area stage reads is computed by the final
        // pass band by band instead of materialised; every other one is a step, its buffer
        // released as soon as the last step reading it is done.
        std::vector<std::size_t> areas;
        for (std::size_t n = 0; n < nodes_.size(); ++n)
            if (nodes_[n]->kind() == RenderNode::Kind::area && !roi_[n].isEmpty())
                areas.push_back(n);
        streamed_.assign(nodes_.size(), false);
        std::vector<std::vector<std::size_t>> reads(areas.size());
        std::vector<bool> readByAnArea(nodes_.size(), false);
        for (std::size_t s = 0; s < areas.size(); ++s) {
            std::unordered_map<const RenderNode*, bool> seen;
            for (const RenderImage& input : nodes_[areas[s]]->inputs())
                collectAreaReads(input.node().get(), seen, reads[s]);
            for (std::size_t a : reads[s])
                readByAnArea[a] = true;
        }
        for (std::size_t n : areas)
            streamed_[n] = nodes_[n] != root && !readByAnArea[n] && static_cast<const AreaNode*>(nodes_[n])->rowRunRows() > 0;
        std::vector<int> readers(nodes_.size(), 0);
        for (std::size_t s = 0; s < areas.size(); ++s)
            if (!streamed_[areas[s]])
                for (std::size_t a : reads[s])
                    ++readers[a];
        materialised_.resize(nodes_.size());
        for (std::size_t s = 0; s < areas.size(); ++s) {
            if (streamed_[areas[s]])
                continue;
            materialise(areas[s]);
            for (std::size_t a : reads[s])
                if (--readers[a] == 0 && !finalReads(root, a))
                    materialised_[a] = PixelBuffer();
        }
        for (std::size_t n : areas)
            if (streamed_[n])
                prepareStreamed(n);
    }

    void collectAreaReads(const RenderNode* node, std::unordered_map<const RenderNode*, bool>& seen,
                          std::vector<std::size_t>& found)
    {
        if (seen[node])
            return;
        seen[node] = true;
        // A stage the final pass computes band by band reads its inputs during that pass.
        if (node->kind() == RenderNode::Kind::area && !streamed_[index_.at(node)]) {
            found.push_back(index_.at(node));
            return;
        }
        for (const RenderImage& input : node->inputs())
            collectAreaReads(input.node().get(), seen, found);
    }

    // Whether the final pass from `root` reads the materialised stage `area` (directly, through
    // point stages or through a stage it computes band by band).
    bool finalReads(const RenderNode* root, std::size_t area)
    {
        if (!finalReads_) {
            finalReads_.emplace();
            std::unordered_map<const RenderNode*, bool> seen;
            collectAreaReads(root, seen, *finalReads_);
        }
        return std::find(finalReads_->begin(), finalReads_->end(), area) != finalReads_->end();
    }

    void order(const RenderNode* node)
    {
        if (!node || index_.count(node))
            return;
        for (const RenderImage& input : node->inputs())
            order(input.node().get());
        index_[node] = nodes_.size();
        nodes_.push_back(node);
    }

    void materialise(std::size_t n)
    {
        const auto* node = static_cast<const AreaNode*>(nodes_[n]);
        PixelBuffer buffer(roi_[n], PixelBuffer::Uninitialised{});
        PixelRect inner = roi_[n].intersection(node->extent());
        buffer.band().clearOutside(inner);
        if (!inner.isEmpty()) {
            std::vector<PixelBuffer> temporaries;
            const Band place = buffer.band();
            const std::vector<ConstBand> views = inputViews(node, inner, temporaries, &place);
            if (std::any_of(views.begin(), views.end(), isStreamed)) {
                StreamedInputs streamedInputs(*this, node, views);
                node->render(views, buffer.band().subBand(inner), streamedInputs.context);
            } else {
                node->render(views, buffer.band().subBand(inner), executor_);
            }
            executor_.checkCancelled();
        }
        materialised_[n] = std::move(buffer);
    }

    // The views of its inputs `node` reads to compute `inner` (inside its extent); `temporaries`
    // keeps what is computed for them. `place`: the stage's own buffer, where an input it passes
    // through is computed in place (none for a stage the final pass computes band by band).
    std::vector<ConstBand> inputViews(const AreaNode* node, const PixelRect& inner, std::vector<PixelBuffer>& temporaries,
                                      const Band* place)
    {
        std::vector<ConstBand> views;
        temporaries.reserve(node->inputs().size());
        for (std::size_t i = 0; i < node->inputs().size(); ++i) {
            const RenderNode* input = node->inputs()[i].node().get();
            PixelRect wanted = node->inputRegion(i, inner);
            if (wanted.isEmpty()) {
                views.push_back(ConstBand{});
            } else if (place && input->kind() == RenderNode::Kind::point && node->passesInputThrough(i)
                       && inner.contains(wanted)) {
                // Computed in place: no full-size temporary and no copy of it (a clamp to
                // the extent before a blur of a 24-megapixel chain held both, 384 MB each;
                // bench/EnginePipelineBench FeatherBlurRadius150: peak pixel memory 1330 →
                // 1152 MB, 331 → 227 ms per frame on 8 cores at a load of 3).
                const Band part = place->subBand(wanted);
                fusedPass(input, part);
                views.push_back(part);
            } else if (input->kind() == RenderNode::Kind::area) {
                views.push_back(materialised_[index_.at(input)].constBand().subBand(wanted));
            } else if (auto stored = static_cast<const PointNode*>(input)->storedPixels(wanted)) {
                views.push_back(*stored);  // a buffer read where it lies, not copied
            } else if (node->streamsInput(i)) {
                views.push_back(ConstBand{wanted, nullptr, 0});  // computed when the stage asks
            } else {
                temporaries.emplace_back(wanted, PixelBuffer::Uninitialised{});
                fusedPass(input, temporaries.back().band());
                views.push_back(temporaries.back().constBand());
            }
        }
        return views;
    }

    static bool isStreamed(const ConstBand& view) { return !view.data && !view.region.isEmpty(); }

    // The context through which a stage computes its streamed inputs (views without pixels)
    // only where and when it asks for them, a few rows at a time on the asking thread.
    struct StreamedInputs {
        StreamedInputs(Evaluation& evaluation, const AreaNode* node, const std::vector<ConstBand>& views)
            : uses(node->inputs().size()),
              context(evaluation.executor_, [&evaluation, node, &views, this](std::size_t index, const Band& into) {
                  evaluation.computeStreamedInput(node->inputs().at(index).node().get(), views.at(index), uses[index], into);
              })
        {
            for (std::size_t i = 0; i < views.size(); ++i)
                if (isStreamed(views[i]))
                    evaluation.countUses(node->inputs()[i].node().get(), uses[i]);
        }
        StreamedInputs(const StreamedInputs&) = delete;
        StreamedInputs& operator=(const StreamedInputs&) = delete;

        std::vector<std::unordered_map<const RenderNode*, int>> uses;
        StreamingContext context;
    };

    // `into.region` of a streamed input (its view `view`), band by band on the calling thread;
    // the scratch blocks it takes go back before it returns, those of the asking band stay.
    void computeStreamedInput(const RenderNode* input, const ConstBand& view,
                              const std::unordered_map<const RenderNode*, int>& uses, const Band& into)
    {
        if (!isStreamed(view) || !view.region.contains(into.region))
            throw std::logic_error("computeInput: not a streamed input, or outside what the stage asked for");
        const int rows = executor_.bandRows(into.region.width);
        ScratchPool& pool = pools_.local();
        for (int y = into.region.y; y < into.region.maxY(); y += rows) {
            executor_.checkCancelled();
            const PixelRect band{into.region.x, y, into.region.width, std::min(rows, into.region.maxY() - y)};
            const std::size_t mark = pool.mark();
            BandState state{&pool, {}, &uses};
            evaluate(input, band, state, into.subBand(band));
            pool.releaseTo(mark);
        }
    }

    // An area stage the final pass computes band by band (AreaNode::rowRunRows): its inputs as
    // `render` would get them, and its runs prepared over what the pass reads of it.
    struct StreamedStage {
        const AreaNode* node = nullptr;
        PixelRect region;  // the part of each band of the pass computed: what the pass reads of it
        PixelRect inner;   // that part inside its extent
        std::vector<PixelBuffer> temporaries;
        std::vector<ConstBand> views;
        std::unique_ptr<StreamedInputs> inputs;
        std::unique_ptr<RowRuns> runs;
    };

    void prepareStreamed(std::size_t n)
    {
        auto stage = std::make_unique<StreamedStage>();
        stage->node = static_cast<const AreaNode*>(nodes_[n]);
        stage->region = roi_[n];
        stage->inner = roi_[n].intersection(stage->node->extent());
        if (!stage->inner.isEmpty()) {
            stage->views = inputViews(stage->node, stage->inner, stage->temporaries, nullptr);
            stage->inputs = std::make_unique<StreamedInputs>(*this, stage->node, stage->views);
            stage->runs = stage->node->rowRuns(stage->views, stage->inner, stage->inputs->context);
        }
        streamedStages_.push_back(std::move(stage));
    }

    struct Produced {
        const RenderNode* node;
        PixelRect region;
        ConstBand view;
        bool scratch;
        bool overwritten = false;  // a consumer wrote over it in place: never handed out again
    };

    // A run of a stage the final pass computes band by band, on the thread running its bands.
    struct ActiveRun {
        const StreamedStage* stage;
        std::unique_ptr<RowRun> run;
    };

    struct BandState {
        ScratchPool* pool;
        std::vector<Produced> produced;
        const std::unordered_map<const RenderNode*, int>* uses;
        // In a final pass that computes stages band by band: the pass's band and their runs.
        PixelRect passBand = {};
        std::vector<ActiveRun>* runs = nullptr;
    };

    // Evaluates the point stages above `root` (down to sources and materialised area stages)
    // for every band of `out`. The last stage writes its band straight into `out`: a buffer
    // an area stage reads is filled without a scratch band and a copy (callgrind, 600 × 400
    // preview with texture and clarity: 32 instructions per pixel of copying gone).
    void fusedPass(const RenderNode* root, const Band& out)
    {
        if (root->kind() == RenderNode::Kind::area) {
            fusedPass(root, out.region, [&out](const ConstBand& result) {
                for (int y = result.region.y; y < result.region.maxY(); ++y)
                    std::memcpy(out.row(y), result.row(y), sizeof(float) * 4 * std::size_t(result.region.width));
            });
            return;
        }
        forEachPassBand(root, out.region,
                        [&](const PixelRect& band, BandState& state) { evaluate(root, band, state, out.subBand(band)); });
    }

    // The same, handing each band's pixels to `consume` while they are still in the cache.
    void fusedPass(const RenderNode* root, const PixelRect& region, const BandConsumer& consume)
    {
        forEachPassBand(root, region, [&](const PixelRect& band, BandState& state) { consume(evaluate(root, band, state)); });
    }

    // Runs `step` for every band of `region` of the pass from `root`, in parallel, each band with
    // its own state. When the pass reads stages it computes band by band, the bands come in runs
    // of at least their `rowRunRows()` rows, each run's bands upwards one after another on one
    // thread, each stage's run carried from band to band. Those bands are a quarter of the usual
    // height: every thread holds such a stage's band beside its run's own rows (quessel_convert,
    // scan JPEG written at 0.99 of its size: 140 MB resident with whole bands, 137 MB with quarter
    // bands, as much as at full size; no slower).
    void forEachPassBand(const RenderNode* root, const PixelRect& region,
                         const std::function<void(const PixelRect&, BandState&)>& step)
    {
        std::unordered_map<const RenderNode*, int> uses;
        countUses(root, uses);
        std::vector<const StreamedStage*> stages;
        int runRows = 1;
        for (const std::unique_ptr<StreamedStage>& stage : streamedStages_)
            if (uses.count(stage->node)) {
                stages.push_back(stage.get());
                runRows = std::max(runRows, stage->node->rowRunRows());
            }
        if (stages.empty()) {
            executor_.forEachBand(region, [&](const PixelRect& band) {
                BandState state{&pools_.local(), {}, &uses};
                step(band, state);
                state.pool->releaseAll();
            });
            return;
        }
        const int bandRows = std::max(executor_.bandRows(region.width) / 4, 1);
        executor_.forEachBand(region, runRows, [&](const PixelRect& rows) {
            std::vector<ActiveRun> runs;
            for (const StreamedStage* stage : stages)
                runs.push_back({stage, stage->runs ? stage->runs->start() : nullptr});
            for (int y = rows.y; y < rows.maxY(); y += bandRows) {
                executor_.checkCancelled();
                const PixelRect band{rows.x, y, rows.width, std::min(bandRows, rows.maxY() - y)};
                BandState state{&pools_.local(), {}, &uses, band, &runs};
                step(band, state);
                state.pool->releaseAll();
            }
        });
    }

    // The part `band` of a stage the final pass computes band by band, not yet computed: the run
    // of this thread computes the stage's rows of the pass's band (evaluate finds them later).
    ConstBand streamedBand(const RenderNode* node, const PixelRect& band, BandState& state)
    {
        const std::span<ActiveRun> runs = state.runs ? std::span<ActiveRun>(*state.runs) : std::span<ActiveRun>();
        const auto active = std::ranges::find_if(runs, [node](const ActiveRun& r) { return r.stage->node == node; });
        if (active == runs.end())
            throw std::logic_error("render: a stage computed band by band read outside the final pass");
        const StreamedStage& stage = *active->stage;
        const PixelRect rows = PixelRect{stage.region.x, state.passBand.y, stage.region.width, state.passBand.height}
                                   .intersection(stage.region);
        if (!rows.contains(band))
            throw std::logic_error("render: a stage computed band by band read outside the pass's band");
        const Band out = scratchBand(rows, state);
        const PixelRect inner = rows.intersection(stage.inner);
        out.clearOutside(inner);
        if (!inner.isEmpty())
            active->run->next(out.subBand(inner));
        state.produced.push_back({node, rows, out, true});
        return ConstBand(out).subBand(band);
    }

    void countUses(const RenderNode* node, std::unordered_map<const RenderNode*, int>& uses)
    {
        if (uses[node]++ > 0 || node->kind() == RenderNode::Kind::area)
            return;
        for (const RenderImage& input : node->inputs())
            countUses(input.node().get(), uses);
    }

    Band scratchBand(const PixelRect& region, BandState& state)
    {
        float* data = state.pool->take(std::size_t(region.area()) * 4);
        return Band{region, data, std::ptrdiff_t(region.width) * 4};
    }

    // The band of `node`'s output; a point stage given `destination` (a band of the same
    // region) computes into it instead of scratch memory.
    ConstBand evaluate(const RenderNode* node, const PixelRect& band, BandState& state,
                       std::optional<Band> destination = std::nullopt)
    {
        // A part of a band already computed (a sparse input asks for less than its band, a
        // stage computed band by band is read again).
        for (const Produced& p : state.produced)
            if (p.node == node && !p.overwritten && p.region.contains(band))
                return p.region == band ? p.view : p.view.subBand(band);
        if (node->kind() == RenderNode::Kind::area)
            return streamed_[index_.at(node)] ? streamedBand(node, band, state)
                                              : materialised_[index_.at(node)].constBand().subBand(band);

        PixelRect inner = band.intersection(node->extent());
        if (inner.isEmpty() && destination) {
            destination->fill(0);
            return *destination;
        }
        if (inner.isEmpty()) {
            // Nothing of this stage lies in the band: one shared row of zeros stands for every
            // row (stride 0), so a stage confined to a small part of the image (a healed spot, a
            // cropped patch) costs its consumers nothing here. Never written in place.
            ConstBand view{band, state.pool->zeros(std::size_t(band.width) * 4), 0};
            state.produced.push_back({node, band, view, false});
            return view;
        }
        const auto* point = static_cast<const PointNode*>(node);
        if (!destination && inner == band)
            if (auto stored = point->storedPixels(band)) {
                state.produced.push_back({node, band, *stored, false});
                return *stored;
            }
        Band out;
        {
            const std::optional<std::size_t> sparse = point->sparseInput();
            std::vector<ConstBand> views;
            views.reserve(node->inputs().size());
            bool firstIsScratch = false;
            for (std::size_t i = 0; i < node->inputs().size(); ++i) {
                const RenderNode* input = node->inputs()[i].node().get();
                if (sparse == i) {
                    views.push_back(ConstBand{});
                    continue;
                }
                views.push_back(evaluate(input, inner, state));
                if (i == 0)
                    firstIsScratch = !state.produced.empty() && state.produced.back().node == input
                        && state.produced.back().scratch && state.produced.back().region == inner;
            }
            if (sparse) {
                const PixelRect needed = point->sparseInputRegion(views, inner).intersection(inner);
                if (!needed.isEmpty())
                    views[*sparse] = evaluate(node->inputs()[*sparse].node().get(), needed, state);
            }
            // A stage may overwrite its first input's band when nothing else reads it.
            bool inPlace = inner == band && firstIsScratch && state.uses->at(node->inputs()[0].node().get()) == 1;
            if (inPlace)
                for (Produced& p : state.produced)
                    if (p.view.data == views[0].data && p.node == node->inputs()[0].node().get())
                        p.overwritten = true;
            if (destination) {
                out = *destination;
                if (inner != band)
                    out.fill(0);
            } else if (inPlace) {
                out = Band{band, const_cast<float*>(views[0].data), views[0].stride};
            } else {
                out = scratchBand(band, state);
                if (inner != band)
                    out.fill(0);
            }
            point->run(views, out.subBand(inner));
        }
        state.produced.push_back({node, band, out, !destination});
        return out;
    }

    Executor executor_;
    std::vector<const RenderNode*> nodes_;
    std::unordered_map<const RenderNode*, std::size_t> index_;
    std::vector<PixelRect> roi_;
    std::vector<PixelBuffer> materialised_;
    std::vector<bool> streamed_;  // area stages the final pass computes band by band
    std::vector<std::unique_ptr<StreamedStage>> streamedStages_;
    std::optional<std::vector<std::size_t>> finalReads_;
    tbb::enumerable_thread_specific<ScratchPool> pools_;
};

}  // namespace

PixelBuffer render(const RenderImage& image, const PixelRect& region, const RenderSettings& settings)
{
    if (image.isNull() || region.isEmpty())
        return PixelBuffer(region.isEmpty() ? PixelRect{} : region);
    if (region.isInfinite())
        throw std::invalid_argument("render: the region must be finite");
    Evaluation evaluation(image, settings);
    if (settings.threads > 0) {
        tbb::task_arena arena(settings.threads);
        return arena.execute([&] { return evaluation.run(image.node().get(), region); });
    }
    return evaluation.run(image.node().get(), region);
}

void renderBands(const RenderImage& image, const PixelRect& region, const RenderSettings& settings,
                 const BandConsumer& consume)
{
    if (region.isEmpty())
        return;
    if (region.isInfinite())
        throw std::invalid_argument("render: the region must be finite");
    if (image.isNull()) {
        // Transparent black: one row of zeros stands for every row.
        const std::vector<float> zeros(std::size_t(region.width) * 4, 0.0f);
        consume(ConstBand{region, zeros.data(), 0});
        return;
    }
    Evaluation evaluation(image, settings);
    if (settings.threads > 0) {
        tbb::task_arena arena(settings.threads);
        arena.execute([&] { evaluation.run(image.node().get(), region, consume); });
        return;
    }
    evaluation.run(image.node().get(), region, consume);
}

void runInRenderContext(const RenderSettings& settings, const std::function<void(const ExecutionContext&)>& work)
{
    const Executor executor(settings);
    if (settings.threads > 0) {
        tbb::task_arena arena(settings.threads);
        arena.execute([&] { work(executor); });
        return;
    }
    work(executor);
}

}  // namespace brisane
