#pragma once

#include <array>
#include <string_view>

namespace brisane {

// The steps of one frame's export, in the order they run.
enum class ExportStage {
    reading,
    healing,
    denoising,
    sharpening,
    rendering,
    writing,
};

inline constexpr std::array allExportStages{ExportStage::reading,    ExportStage::healing,
                                            ExportStage::denoising,  ExportStage::sharpening,
                                            ExportStage::rendering,  ExportStage::writing};

// The name shown while the step runs.
constexpr std::string_view displayName(ExportStage stage)
{
    switch (stage) {
    case ExportStage::reading: return "Reading original";
    case ExportStage::healing: return "Healing";
    case ExportStage::denoising: return "Denoising";
    case ExportStage::sharpening: return "Sharpening";
    case ExportStage::rendering: return "Rendering";
    case ExportStage::writing: return "Writing file";
    }
    return {};
}

}  // namespace brisane
