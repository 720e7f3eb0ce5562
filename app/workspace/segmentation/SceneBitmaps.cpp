// The scene keys of a segmentation pass: sky, land, water, vegetation and built environment.
// A bitmap comes from the frame's scene analysis, delineated where the delineation delivers and
// cut from the class grid where it does not; a scene that cannot be read gives an all-zero
// placeholder with an `unavailable` outcome, never a claim that the photograph holds none.

#include <cctype>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "Brisane/model/MaskBitmap.h"
#include "Brisane/model/MaskKind.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/RVSemanticMask.h"
#include "app/scene/SceneProxy.h"
#include "app/scene/SkyMaskImage.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/RotatedGrayMask.h"
#include "app/workspace/segmentation/SceneAnalysisProducer.h"
#include "app/workspace/segmentation/SegmentationPassState.h"
#include "app/workspace/segmentation/SegmentationResult.h"

namespace quessel {

namespace {

using brisane::MaskKind;

constexpr std::string_view noSceneAnalysisReason = "The shared analysis producer returned no result.";
constexpr std::string_view bitmapNotMadeReason = "The mask bitmap could not be created.";
constexpr std::string_view sceneAnalysisCancelledReason = "Scene analysis was cancelled before it completed.";

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Tokens come from the workspace file: they are quoted as they stand and shown as plain text.
std::string unrecognisedSelectorsMessage(MaskKind kind, const std::vector<std::string>& unknown)
{
    std::string message = "This mask uses " + lowerCased(brisane::displayName(kind)) +
                          " selectors this version of Quessel does not recognize: ";
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        if (i > 0)
            message += ", ";
        message += "\u201C" + unknown[i] + "\u201D";
    }
    return message + "." + std::string(inactiveMaskSentence);
}

std::string sceneUnavailableMessage(MaskKind kind, std::string_view reason)
{
    return std::string(brisane::displayName(kind)) +
           " selection is unavailable because scene analysis could not be completed. " + std::string(reason);
}

// All zero at the scene proxy size of the positive; nothing when it cannot be made.
std::optional<brisane::Image> placeholderBitmap(const brisane::Image& positive)
{
    const SceneProxySize size = sceneAnalysisProxySize(positive);
    try {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size.width * size.height), 0);
        return makeGrayMaskImage(zeros, size.width, size.height);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writePlaceholder(SegmentationPassState& pass, const EditorSegmentationKey& key,
                      EditorSegmentationOutcome outcome)
{
    std::optional<brisane::Image> placeholder = placeholderBitmap(pass.inputs.positive);
    if (!placeholder)
        return;
    pass.result.keys[key] = std::move(*placeholder);
    pass.result.outcomes[key] = std::move(outcome);
}

// The analysis the key is cut from: the one at hand, or the producer's, waited for once a pass.
SharedSceneAnalysisResult sceneAnalysisAtHand(SegmentationPassState& pass)
{
    if (!pass.sceneAnalysis && pass.inputs.sceneAnalysisProducer && !pass.producerWaitedFor) {
        pass.producerWaitedFor = true;
        pass.sceneAnalysis = pass.inputs.sceneAnalysisProducer->wait();
    }
    return pass.sceneAnalysis;
}

brisane::Image grayMaskOf(const SceneDelineationPixels& pixels)
{
    return makeGrayMaskImage(pixels.pixels, pixels.width, pixels.height);
}

brisane::Image gridMaskOf(const RVSceneAnalysis::Result& analysis, const std::vector<std::uint8_t>& cells)
{
    return makeGrayMaskImage(cells, analysis.width, analysis.height);
}

std::optional<RVSAMDelineation::Family> groundFamily(MaskKind kind)
{
    switch (kind) {
    case MaskKind::land: return RVSAMDelineation::Family::land;
    case MaskKind::vegetation: return RVSAMDelineation::Family::vegetation;
    case MaskKind::buildings: return RVSAMDelineation::Family::buildings;
    default: return std::nullopt;
    }
}

// The delineated bitmap, else the class grid's. Throws when a bitmap cannot be made.
brisane::Image sceneBitmap(SegmentationPassState& pass, const EditorSegmentationKey& key,
                           const RVSceneAnalysis::Result& analysis, const brisane::Image& proxy)
{
    if (key.kind == MaskKind::sky) {
        if (auto pixels = pass.port.composedSkyPixels(analysis, proxy))
            return grayMaskOf(*pixels);
        return makeSkyMaskImage(analysis, proxy);
    }
    const SceneClassIDSet classIDs = RVSemanticMask::classIDsForTokens(key.tokens, key.kind);
    if (key.kind == MaskKind::water) {
        if (auto pixels = pass.port.composedWaterPixels(analysis, classIDs, proxy))
            return grayMaskOf(*pixels);
        return gridMaskOf(analysis, analysis.waterSubtypeMask(classIDs));
    }
    if (auto pixels = pass.port.composedScenePixels(analysis, *groundFamily(key.kind), classIDs, proxy))
        return grayMaskOf(*pixels);
    return gridMaskOf(analysis, analysis.resolvedClassMask(classIDs));
}

EditorSegmentationOutcome outcomeOf(const RVSceneModelStatus& status, MaskKind kind, const brisane::Image& bitmap)
{
    switch (status.statusCase()) {
    case RVSceneModelStatus::Case::available:
        return brisane::MaskBitmap::isEmpty(bitmap) ? EditorSegmentationOutcome::absent()
                                                     : EditorSegmentationOutcome::present();
    case RVSceneModelStatus::Case::cancelled:
        return EditorSegmentationOutcome::unavailable(sceneUnavailableMessage(kind, sceneAnalysisCancelledReason));
    case RVSceneModelStatus::Case::unavailable:
        // The sky is found by the image alone when the model is missing: a sky it shows is real.
        if (kind == MaskKind::sky && !brisane::MaskBitmap::isEmpty(bitmap))
            return EditorSegmentationOutcome::present();
        return EditorSegmentationOutcome::unavailable(sceneUnavailableMessage(kind, status.message()));
    }
    return EditorSegmentationOutcome::unavailable(sceneUnavailableMessage(kind, status.message()));
}

}  // namespace

void writeSceneKey(SegmentationPassState& pass, const EditorSegmentationKey& key)
{
    const MaskKind kind = key.kind;
    if (brisane::isSceneElement(kind)) {
        if (key.tokens.empty()) {
            writePlaceholder(pass, key, EditorSegmentationOutcome::cleared());
            return;
        }
        const std::vector<std::string> unknown = RVSemanticMask::unknownTokens(key.tokens, kind);
        if (!unknown.empty()) {
            writePlaceholder(pass, key,
                             EditorSegmentationOutcome::unavailable(unrecognisedSelectorsMessage(kind, unknown)));
            return;
        }
    }
    if (!pass.inputs.sceneProxy)
        return;
    const SharedSceneAnalysisResult analysis = sceneAnalysisAtHand(pass);
    if (!analysis) {
        writePlaceholder(pass, key,
                         EditorSegmentationOutcome::unavailable(sceneUnavailableMessage(kind, noSceneAnalysisReason)));
        return;
    }
    pass.result.sceneAnalysis = analysis;
    pass.result.sceneAnalysisKey = pass.inputs.sceneAnalysisKey;

    std::optional<brisane::Image> turned;
    try {
        turned = rotatedGrayMask(sceneBitmap(pass, key, *analysis, *pass.inputs.sceneProxy),
                                 pass.inputs.sceneRotationDegrees);
    } catch (const std::exception&) {
        turned.reset();
    }
    if (!turned) {
        writePlaceholder(pass, key,
                         EditorSegmentationOutcome::unavailable(sceneUnavailableMessage(kind, bitmapNotMadeReason)));
        return;
    }
    pass.result.outcomes[key] = outcomeOf(analysis->modelStatus, kind, *turned);
    pass.result.keys[key] = std::move(*turned);
}

}  // namespace quessel
