#pragma once

// The value types of preview rendering: the keys of the preview, retouching and loupe caches,
// and the records of the render loop, the caches and their tasks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// The geometry a display thumbnail or display source preview was made with.
struct WorkspaceModel::DisplayTransform {
    int degrees = 0;
    bool mirrored = false;
    double straighten = 0;
    std::optional<brisane::CGRectCodable> crop;
    friend bool operator==(const DisplayTransform&, const DisplayTransform&) = default;
};

// The frame and heal spots of a failed local denoise.
struct WorkspaceModel::DenoiseLocalFailureKey {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    friend bool operator==(const DenoiseLocalFailureKey&, const DenoiseLocalFailureKey&) = default;
};

// The input a sharpen result was made from.
struct WorkspaceModel::SharpenInputKey {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    double denoiseAmount = 0;
    bool denoiseChromaOnly = false;
    brisane::FilmType filmType = brisane::FilmType::automatic;
    friend bool operator==(const SharpenInputKey&, const SharpenInputKey&) = default;
};

// A denoised loupe tile.
struct WorkspaceModel::LoupeTileKey {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    brisane::CGRectCodable rect;
    friend bool operator==(const LoupeTileKey&, const LoupeTileKey&) = default;
};

// A sharpened loupe tile.
struct WorkspaceModel::LoupeSharpenKey {
    LoupeTileKey tile;
    double denoiseAmount = 0;
    bool denoiseChromaOnly = false;
    brisane::FilmType filmType = brisane::FilmType::automatic;
    friend bool operator==(const LoupeSharpenKey&, const LoupeSharpenKey&) = default;
};

// The frame's denoise settings and state when a loupe session began.
struct WorkspaceModel::LoupeSessionBaseline {
    brisane::Uuid jobID;
    double amount = 0;
    bool chromaOnly = false;
    std::optional<std::string> modelVersion;
    brisane::ConversionPreviewState previewState;
    brisane::NegativeConversionRecipe recipe;
};

// The records of the render loop.
struct WorkspaceModel::RenderMeter {
    Date startedAt;
    double window = 0;  // seconds
};
struct WorkspaceModel::RenderPassMeterCandidate {
    brisane::Uuid passID;
    Date startedAt;
};
struct WorkspaceModel::ConversionProgress {
    brisane::Uuid jobID;
    double fraction = 0;
};
struct WorkspaceModel::PendingRenderRequest {
    brisane::Uuid jobID;
    bool debounce = false;
};
struct WorkspaceModel::PublishedRender {
    brisane::Uuid jobID;
    brisane::NegativeConversionRecipe recipe;
};

// The retouched sources, each with the frame and heal spots it was made from.
struct WorkspaceModel::SpotsImageCache {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    brisane::Image image;
};
struct WorkspaceModel::BlendedDenoiseCache {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    double amount = 0;
    bool chromaOnly = false;
    brisane::Image image;
};
struct WorkspaceModel::DenoiseTaskRecord {
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    brisane::Uuid token;
    Task<void> task;
};
struct WorkspaceModel::SharpenedImageCache {
    SharpenInputKey key;
    brisane::Image image;
};
struct WorkspaceModel::SharpenBlendedCache {
    SharpenInputKey key;
    double amount = 0;
    bool lumaOnly = false;
    brisane::Image image;
};
struct WorkspaceModel::SharpenTaskRecord {
    SharpenInputKey key;
    Task<void> task;
};
struct WorkspaceModel::LoupeDenoisedTile {
    LoupeTileKey key;
    brisane::Image image;
};
struct WorkspaceModel::LoupeSharpenedTile {
    LoupeSharpenKey key;
    brisane::Image image;
};

// What a local denoise update starts from: the cached denoised image of that size and the
// rectangles (source pixels) the changed spots can touch.
struct WorkspaceModel::DenoiseLocalUpdateCandidate {
    brisane::Image previousDenoised;
    std::vector<brisane::Rect> dirtyRects;
};

// One unit of the idle prewarm of the scene models.
struct WorkspaceModel::PrewarmItem {
    enum class Kind : std::uint8_t { samMaskDecoder, samPromptEncoder, samImageEncoder, detr };
    Kind kind = Kind::samPromptEncoder;
    int promptCount = 0;  // the mask decoder's prompts; 0 for the other kinds
    friend bool operator==(const PrewarmItem&, const PrewarmItem&) = default;
};

}  // namespace quessel

template <>
struct std::hash<quessel::WorkspaceModel::DisplayTransform> {
    std::size_t operator()(const quessel::WorkspaceModel::DisplayTransform& transform) const noexcept
    {
        return brisane::hashValues(transform.degrees, transform.mirrored, transform.straighten, transform.crop);
    }
};
