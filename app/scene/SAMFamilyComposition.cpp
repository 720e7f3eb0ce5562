/*
 * Composes the proxy-sized mask of one family from a coarse seed grid and SAM's answers.
 * Components of the seed are prompted in parallel against one image embedding, and each decoded
 * mask must pass score, growth and identity tests to join a union. The union then replaces the
 * seed under the accepted components, while the seed stays in place elsewhere. Family-specific
 * finishing follows, and excluded territory is cut out last. Each early exit goes through stopped,
 * which carries the counts gathered so far.
 */
#include "app/scene/SAMFamilyComposition.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/scene/ColorGuidedUpsampling.h"
#include "app/scene/RgbaBytes.h"
#include "app/scene/SAMImageEmbedding.h"
#include "app/scene/SAMMaskDecoding.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMModelSet.h"
#include "app/scene/SAMPrompts.h"
#include "app/scene/SAMSceneReferences.h"
#include "app/scene/SAMSeedComponents.h"
#include "app/scene/SAMSkyReclaim.h"

namespace quessel::RVSAMDelineation {
namespace {

constexpr double componentFloorFraction = 0.005;
constexpr float minimumScore = 0.5f;
// A decoded mask may cover at most this many times its component's share of the frame.
constexpr std::int64_t maximumGrowth = 8;
constexpr std::int64_t skyExtensionRows = 2;
// The two shares work together: a mask over more than 99.5 % of the proxy is refused when the seed
// covered less than 95 % of the grid.
constexpr double fullFrameShare = 0.995;
constexpr double fullSeedShare = 0.95;

using ProxyMask = std::vector<std::uint8_t>;

// What one composition works on: its inputs and the two grids' sizes.
struct Inputs {
    // The spans and references are borrowed from composeFamily's arguments, so an Inputs must not
    // outlive that call.
    Family family;
    std::span<const std::uint8_t> seedGrid;
    const RVSceneAnalysis::Result& result;
    const brisane::Image& proxy;
    std::optional<std::span<const std::uint8_t>> siblingGrid;
    bool arbitrate;
    std::int64_t gridWidth, gridHeight, proxyWidth, proxyHeight;

    std::int64_t cellCount() const { return gridWidth * gridHeight; }
    std::int64_t proxyPixels() const { return proxyWidth * proxyHeight; }
};

std::int64_t setCount(std::span<const std::uint8_t> mask)
{
    return std::int64_t(std::count_if(mask.begin(), mask.end(), [](std::uint8_t value) { return value != 0; }));
}

// Later code indexes the seed by cell and divides by the cell count; this check gives a matching
// seed size and at least 4 cells. The proxy may not be smaller than the grid in either direction,
// so masks are only ever scaled up or kept at their size.
bool geometryInRange(const Inputs& in, std::int64_t seedGridPixels)
{
    return seedGridPixels > 0 && in.gridWidth >= 2 && in.gridHeight >= 2
        && std::int64_t(in.seedGrid.size()) == in.cellCount() && in.proxyWidth >= in.gridWidth
        && in.proxyHeight >= in.gridHeight && in.proxyPixels() <= maximumProxyPixels;
}

// Exits after the prompt loop pass the accepted components too, so the caller still learns what
// SAM had delivered.
ComposedOutcome stopped(std::string_view reason, Diagnostics diagnostics, std::vector<SeedComponent> accepted = {})
{
    diagnostics.reason = std::string(reason);
    diagnostics.deliveredComposed = false;
    return ComposedOutcome{std::nullopt, std::move(diagnostics), std::move(accepted)};
}

// ---- The prompt loop --------------------------------------------------------------------------------

enum class PromptVerdict { silent, rejectedGrowth, rejectedIdentity, accepted };

// Score and verdict are separate: a component decoded with a score that is too low stays silent,
// yet its score is still reported.
struct ComponentPrompt {
    std::optional<float> score;  // present when the decoder answered
    PromptVerdict verdict = PromptVerdict::silent;
};

// One component prompted, decoded and judged; an accepted mask is folded into `unionMask`.
// One thread's working masks: the decoded mask (its pages reused from one component to the next)
// and the union of the masks it accepted.
struct PromptScratch {
    ProxyMask mask;
    ProxyMask unionMask;
};

// The tests run in the order score, empty mask, growth, identity, and the first failure decides
// the verdict. The shared inputs are only read; results go to the return value and the thread's
// scratch.
ComponentPrompt promptComponent(const Inputs& in, const SAMModelSet& models, const Embedding& embedding,
                                const SeedComponent& component, PromptMode mode, PromptScratch& scratch)
{
    ComponentPrompt answer;
    const SAMPrompt prompt = promptFor(component, mode, in.gridWidth, in.gridHeight);
    // Without points and without a box there is nothing to prompt with, so the decoder is not run.
    if (mode == PromptMode::pointsOnly && prompt.points.empty())
        return answer;
    const auto decoded =
        decodeMask(*models.promptEncoder, *models.maskDecoder, embedding, prompt, in.gridWidth, in.gridHeight);
    if (!decoded)
        return answer;
    answer.score = decoded->score;
    // Written as a negated comparison so that a NaN score is refused as well.
    if (!(decoded->score >= minimumScore))
        return answer;
    ProxyMask& mask = scratch.mask;
    const std::int64_t maskPixels = upsampleMaskLogitsInto(decoded->logits, in.proxyWidth, in.proxyHeight, mask);
    if (maskPixels == 0)
        return answer;
    // The component's share of the grid, scaled to proxy pixels. With 100 cells of a 10,000-cell
    // grid and a 1,000,000-pixel proxy, 100 × 1,000,000 / 10,000 gives 10,000 expected pixels. A
    // mask of 80,000 still passes the growth test and one of 80,001 is refused. Multiplying before
    // dividing keeps the integer division from rounding the share down to 0.
    const std::int64_t expected = std::max<std::int64_t>(1, component.pixelCount * in.proxyPixels() / in.cellCount());
    if (maximumGrowth * expected < maskPixels) {
        answer.verdict = PromptVerdict::rejectedGrowth;
        return answer;
    }
    if (failsIdentity(mask, maskPixels, in.family, in.seedGrid, in.result, in.proxyWidth, in.proxyHeight)) {
        answer.verdict = PromptVerdict::rejectedIdentity;
        return answer;
    }
    // Reached only after every test has passed, so a refused mask leaves no pixels in the union.
    // The loop relies on the decoded mask having the proxy's pixel count, the size the union was
    // made with.
    for (std::size_t i = 0; i < mask.size(); ++i)
        scratch.unionMask[i] |= mask[i];
    answer.verdict = PromptVerdict::accepted;
    return answer;
}

struct PromptLoop {
    ProxyMask unionMask;
    std::vector<SeedComponent> accepted;
};

// Every component prompted (in parallel: each needs only the embedding and its own prompt), then
// counted in component order. The union is an OR of the accepted masks, so it does not depend on
// the order either.
PromptLoop runPromptLoop(const Inputs& in, const SAMModelSet& models, const Embedding& embedding,
                         const std::vector<SeedComponent>& components, Diagnostics& diagnostics)
{
    const PromptMode mode = promptMode(in.family);
    const auto pixels = std::size_t(in.proxyPixels());
    // One slot for each component: a worker writes only the slots of its own range, and the
    // counting below can follow component order whatever order the work finished in.
    std::vector<ComponentPrompt> answers(components.size());
    // A thread's scratch is made at its first local() call, with an empty decoded mask and a
    // zeroed union of proxy size.
    tbb::enumerable_thread_specific<PromptScratch> scratches([pixels] { return PromptScratch{{}, ProxyMask(pixels, 0)}; });
    // The grain of 1 lets TBB split the work down to single components.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, components.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          PromptScratch& scratch = scratches.local();
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              answers[i] = promptComponent(in, models, embedding, components[i], mode, scratch);
                      });

    PromptLoop loop{ProxyMask(pixels, 0), {}};
    // The thread unions are read only now, after parallel_for has returned and no worker writes to
    // them.
    for (const PromptScratch& scratch : scratches)
        for (std::size_t i = 0; i < pixels; ++i)
            loop.unionMask[i] |= scratch.unionMask[i];
    // Scores and accepted components are collected here and not in the workers, so their order
    // does not change with thread scheduling.
    for (std::size_t i = 0; i < components.size(); ++i) {
        const ComponentPrompt& answer = answers[i];
        if (answer.score)
            diagnostics.scores.push_back(*answer.score);
        switch (answer.verdict) {
        case PromptVerdict::silent: ++diagnostics.componentsSilent; break;
        case PromptVerdict::rejectedGrowth: ++diagnostics.componentsRejectedGrowth; break;
        case PromptVerdict::rejectedIdentity: ++diagnostics.componentsRejectedIdentity; break;
        case PromptVerdict::accepted: loop.accepted.push_back(components[i]); break;
        }
    }
    return loop;
}

// ---- Seed base and family setup ----------------------------------------------------------------------

ProxyMask nearestSeedBase(const Inputs& in, std::span<const std::uint8_t> grid)
{
    return nearestUpsampledMask(grid, in.gridWidth, in.gridHeight, in.proxyWidth, in.proxyHeight);
}

// The sky's seed upsampled with colour guidance when it answers at proxy size, else nearest.
ProxyMask colorGuidedSeedBase(const Inputs& in, std::span<const std::uint8_t> rgba)
{
    ProxyMask guided =
        upsampleLabelMapColorGuided(in.seedGrid, in.gridWidth, in.gridHeight, rgba, in.proxyWidth, in.proxyHeight);
    // An answer of any other size is treated as a failed upsampling and replaced by the
    // nearest-neighbour seed.
    if (std::int64_t(guided.size()) != in.proxyPixels())
        return nearestSeedBase(in, in.seedGrid);
    // Brings whatever nonzero values came back to 255, the value used for set pixels.
    for (std::uint8_t& pixel : guided)
        pixel = pixel != 0 ? 255 : 0;
    return guided;
}

// The cells a ground family may not claim: water, other families, the arbitration's other winners
// and the sibling classes.
std::vector<std::uint8_t> territoryGrid(const Inputs& in, const std::optional<SceneArbitration>& arbitration)
{
    const std::int64_t cells = in.cellCount();
    std::vector<std::uint8_t> territory(std::size_t(cells), 0);
    const RVSceneAnalysis::Result& result = in.result;
    // The winners are used only if they were made for a grid of the same shape, since they are
    // indexed with this grid's cells below.
    const bool winnersCount = arbitration && arbitration->gridWidth == in.gridWidth
                           && arbitration->gridHeight == in.gridHeight
                           && std::int64_t(arbitration->winners.size()) == cells;
    // Both maps must cover the grid before they are indexed; if either does not, only the sibling
    // cells are marked.
    if (std::int64_t(result.families.size()) == cells && std::int64_t(result.waterSurfaceSubtypes.size()) == cells) {
        const RVSceneFamily own = sceneFamily(in.family);
        for (std::size_t i = 0; i < territory.size(); ++i) {
            const RVSceneFamily cellFamily = result.families[i];
            const bool otherFamily = cellFamily != RVSceneFamily::other && cellFamily != own;
            // Arbitration matters only for cells without a family of their own. When composing
            // land, a vegetation cell is closed directly, and an unassigned cell is closed if
            // buildings won it. An unassigned cell won by land, or by nobody, stays open.
            const bool lostArbitration = cellFamily == RVSceneFamily::other && winnersCount
                                      && arbitration->winners[i] && *arbitration->winners[i] != in.family;
            if (result.waterSurfaceSubtypes[i] != -1 || otherFamily || lostArbitration)
                territory[i] = 255;
        }
    }
    // Separate from the block above, so the sibling classes are kept out even when the family maps
    // do not fit the grid. They share the family being composed, so the family test would let them
    // through.
    if (in.siblingGrid && std::int64_t(in.siblingGrid->size()) == cells)
        for (std::size_t i = 0; i < territory.size(); ++i)
            if ((*in.siblingGrid)[i] != 0)
                territory[i] = 255;
    return territory;
}

// Gathers what a ground family must leave alone: first the territory known by grid cell, then the
// finer water and sky reference pixels at proxy size. With an empty territory the exclusion starts
// out absent instead of as a mask of zeros.
OptionalProxyMask groundExclusion(DelineationContext& context, const Inputs& in)
{
    std::optional<SceneArbitration> arbitration;
    if (in.arbitrate)
        arbitration = arbitrateSceneFamilies(context, in.result, in.proxy);
    const std::vector<std::uint8_t> territory = territoryGrid(in, arbitration);
    OptionalProxyMask exclusion;
    if (setCount(territory) > 0)
        exclusion = nearestSeedBase(in, territory);
    formMaskUnion(waterReferencePixels(context, in.result, in.proxy), in.proxyWidth, in.proxyHeight, exclusion);
    formMaskUnion(skyReferencePixels(context, in.result, in.proxy), in.proxyWidth, in.proxyHeight, exclusion);
    return exclusion;
}

// ---- Assembly ----------------------------------------------------------------------------------------

// Carries the mask out to the frame edge across a thin band where SAM stopped short of it, but only
// where the seed already claimed the edge.
void fillBorderBand(ProxyMask& composed, const ProxyMask& seedBase, std::int64_t width, std::int64_t height)
{
    // The band is 1/256 of the side, rounded up and capped at half the side. A width of 1024 gives
    // 1279 / 256 = 4 pixels, and 1025 gives 1280 / 256 = 5.
    const std::int64_t bandX = std::min(width / 2, (width + 255) / 256);
    const std::int64_t bandY = std::min(height / 2, (height + 255) / 256);
    if (bandX <= 0 && bandY <= 0)
        return;
    for (std::int64_t y = 0; y < height; ++y) {
        const bool bandRow = y < bandY || y >= height - bandY;
        for (std::int64_t x = 0; x < width; ++x) {
            // Pixels outside the band are left as they are; the left and right bands apply in
            // every row.
            if (!bandRow && x >= bandX && x < width - bandX)
                continue;
            const auto index = std::size_t(y * width + x);
            if (composed[index] != 0 || seedBase[index] == 0)
                continue;
            // Clamps the position to the nearest pixel inside the band. With a width of 1024 and a
            // band of 4, x = 1 looks at 4 and x = 1023 looks at 1019. In a frame of at least 3 × 3
            // pixels that pixel lies outside the band, so a pixel filled here never causes another
            // to be filled.
            const std::int64_t innerX = std::min(width - 1 - bandX, std::max(bandX, x));
            const std::int64_t innerY = std::min(height - 1 - bandY, std::max(bandY, y));
            if (composed[std::size_t(innerY * width + innerX)] != 0)
                composed[index] = 255;
        }
    }
}

}  // namespace

// Runs from cheap to costly: geometry and seed components are checked before the models are loaded
// and the image encoded. A run that cannot succeed therefore stops with its reason before that
// work.
ComposedOutcome composeFamily(DelineationContext& context, Family family, std::span<const std::uint8_t> seedGrid,
                              const RVSceneAnalysis::Result& result, const brisane::Image& proxy,
                              std::optional<std::span<const std::uint8_t>> siblingGrid, bool arbitrate)
{
    const Inputs in{family,       seedGrid,      result,        proxy,         siblingGrid,
                    arbitrate,    result.width,  result.height, proxy.width(), proxy.height()};
    Diagnostics diagnostics;

    // Guards
    diagnostics.seedGridPixels = setCount(seedGrid);
    if (!geometryInRange(in, diagnostics.seedGridPixels))
        return stopped(seedOutOfRangeReason, std::move(diagnostics));
    const std::vector<SeedComponent> components =
        seedComponents(seedGrid, in.gridWidth, in.gridHeight, componentFloorFraction);
    diagnostics.componentsFloored = std::int64_t(components.size());
    if (components.empty())
        return stopped(noComponentReason, std::move(diagnostics));
    const ModelLoadState& state = context.loadedModelSet();
    // The load state's own message becomes the reason, so a caller sees why the models are not
    // there.
    if (state.stateCase != ModelLoadState::Case::loaded)
        return stopped(state.message, std::move(diagnostics));
    const SAMModelSet models = state.models;  // the state may turn failed while encoding
    const std::optional<Embedding> embedding = encodeImage(context, *models.imageEncoder, result, proxy);
    if (!embedding)
        return stopped(encodeFailedReason, std::move(diagnostics));
    diagnostics.encoderSeconds = embedding->encoderSeconds;

    // Prompt loop
    const auto promptStart = std::chrono::steady_clock::now();
    PromptLoop loop = runPromptLoop(in, models, *embedding, components, diagnostics);
    diagnostics.promptSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - promptStart).count();
    diagnostics.componentsAccepted = std::int64_t(loop.accepted.size());
    if (loop.accepted.empty())
        return stopped(noComponentAcceptedReason, std::move(diagnostics));

    // Seed base and family setup
    ProxyMask seedBase;
    std::optional<std::vector<std::uint8_t>> reclaimRGBA;
    OptionalProxyMask exclusion;
    if (family == Family::sky) {
        auto rgba = rgbaBytes(proxy);
        // A failed read is tried once more, but a second success serves only the colour-guided
        // upsampling. The reclaim runs only when the first read succeeded.
        const bool firstAttemptRead = rgba.has_value();
        if (!rgba)
            rgba = rgbaBytes(proxy);
        seedBase = rgba ? colorGuidedSeedBase(in, *rgba) : nearestSeedBase(in, seedGrid);
        // The sky yields to the water reference; it gets neither the arbitration nor the territory
        // grid of the ground families.
        exclusion = waterReferencePixels(context, result, proxy);
        if (firstAttemptRead)
            reclaimRGBA = std::move(rgba);
    } else {
        seedBase = nearestSeedBase(in, seedGrid);
        if (family == Family::water) {
            // Water is kept off its own sibling classes only, and an empty sibling grid leaves the
            // exclusion absent.
            if (siblingGrid && setCount(*siblingGrid) > 0)
                exclusion = nearestSeedBase(in, *siblingGrid);
        } else {
            exclusion = groundExclusion(context, in);
        }
    }

    // Assembly
    const auto pixels = std::size_t(in.proxyPixels());
    if (seedBase.size() != pixels || loop.unionMask.size() != pixels || loop.accepted.empty())
        return stopped(assemblyOutOfShapeReason, std::move(diagnostics), std::move(loop.accepted));
    // A copy, because fillBorderBand below still needs the untouched seed.
    ProxyMask composed = seedBase;
    const ProxyMask footprint =
        dilatedSeedFootprint(loop.accepted, in.gridWidth, in.gridHeight, in.proxyWidth, in.proxyHeight);
    // Clears the seed under and around the accepted components so that SAM's outline replaces the
    // blocky one. Seed outside this footprint stays, including that of components SAM gave no
    // usable mask for. The union must be painted after this step, or the clearing would erase it.
    for (std::size_t i = 0; i < std::min(footprint.size(), pixels); ++i)
        if (footprint[i] != 0)
            composed[i] = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        if (loop.unionMask[i] != 0)
            composed[i] = 255;
    diagnostics.samUnionPixels = setCount(loop.unionMask);
    fillBorderBand(composed, seedBase, in.proxyWidth, in.proxyHeight);

    // Family finishing
    if (family == Family::water)
        diagnostics.absorbedPixels = absorbEnclosedHoles(composed, in.proxyWidth, in.proxyHeight);
    if (family == Family::sky && reclaimRGBA) {
        // The reclaim compares against the plain nearest seed, not the colour-guided one the mask
        // started from.
        const ProxyMask reclaimSeed = nearestSeedBase(in, seedGrid);
        const std::span<const std::uint8_t> reclaimExclusion =
            exclusion ? std::span<const std::uint8_t>(*exclusion) : std::span<const std::uint8_t>();
        SkyReclaimResult reclaimed = reclaimSeedComponents(composed, reclaimSeed, *reclaimRGBA, reclaimExclusion,
                                                           in.proxyWidth, in.proxyHeight);
        composed = std::move(reclaimed.composedMask);
        diagnostics.reclaimedPixels = reclaimed.reclaimedPixels;
        diagnostics.reclaimedComponents = reclaimed.reclaimedComponents;
    }
    // The downward extension comes after the reclaim, so reclaimed sky is extended too, and before
    // the exclusion, which cuts off rows that reach into water.
    if (family == Family::sky)
        composed = extendDownward(composed, skyExtensionRows, in.proxyWidth, in.proxyHeight);
    // Applied after all steps that add pixels, since border fill, hole filling, reclaim and
    // extension could each set pixels in excluded territory.
    if (exclusion && exclusion->size() == pixels)
        for (std::size_t i = 0; i < pixels; ++i)
            if ((*exclusion)[i] != 0)
                composed[i] = 0;

    // Final checks
    diagnostics.composedPixels = setCount(composed);
    // The exclusion can remove everything that was composed; an empty mask is reported as a
    // failure, not delivered.
    if (diagnostics.composedPixels == 0)
        return stopped(emptiedReason, std::move(diagnostics), std::move(loop.accepted));
    // Catches a mask that flooded the frame. With 1,000,000 pixels, 996,000 set ones give 0.996
    // and exceed the limit; a seed covering 40 % of the grid then stops the run, while one
    // covering 96 % lets the mask through.
    if (double(diagnostics.composedPixels) / double(pixels) > fullFrameShare
        && double(diagnostics.seedGridPixels) / double(in.cellCount()) < fullSeedShare)
        return stopped(fullFrameReason, std::move(diagnostics), std::move(loop.accepted));
    diagnostics.deliveredComposed = true;
    return ComposedOutcome{std::move(composed), std::move(diagnostics), std::move(loop.accepted)};
}

}  // namespace quessel::RVSAMDelineation
