#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/model/FilmType.h"
#include "Brisane/model/QSFilmTypeClassification.h"
#include "Brisane/model/QSFilmTypeEvidence.h"
#include "Brisane/model/QSFilmTypeReason.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The film-type detector's verdict on one negative with the evidence numbers it measured.
// P75 and P90 are percentiles of a chroma measure; "central" numbers come from the central
// analysis area, "full-frame" ones from the whole frame; "adjusted" numbers are taken after
// removal of the measured decoder bias, "global" ones from the detector's global variant. An
// optional number is absent when the detector did not measure it.
struct QSFilmTypeDetection {
    std::string detectorVersion;
    QSFilmTypeClassification classification = QSFilmTypeClassification::uncertain;
    double confidence = 0.0;  // distance from the decision boundaries, not a probability
    QSFilmTypeEvidence evidence = QSFilmTypeEvidence::imageArea;
    QSFilmTypeReason reason = QSFilmTypeReason::insufficientEvidence;
    std::optional<double> imageChromaDispersion;            // central adjusted chroma, P75
    std::optional<double> imageChromaHighDispersion;        // central adjusted chroma, P90
    std::optional<double> imageGlobalChromaDispersion;      // central global chroma, P75
    std::optional<double> imageGlobalChromaHighDispersion;  // central global chroma, P90
    std::optional<double> imageCoherentChromaFraction;
    std::optional<double> imageCoherentChromaStrength;
    std::optional<double> imageGlobalCoherentChromaFraction;
    std::optional<double> imageGlobalCoherentChromaStrength;
    std::optional<double> imageAsymmetricClippingFraction;
    std::optional<double> imageValidPixelFraction;
    std::optional<double> imageFullFrameChromaDispersion;
    std::optional<double> imageFullFrameChromaHighDispersion;
    std::optional<double> imageFullFrameCoherentChromaFraction;
    std::optional<double> imageFullFrameCoherentChromaStrength;
    std::optional<double> imageFullFrameGlobalCoherentChromaFraction;
    std::optional<double> imageFullFrameGlobalCoherentChromaStrength;
    std::optional<double> imageFullFrameAsymmetricClippingFraction;
    std::optional<double> imageFullFrameValidPixelFraction;
    std::optional<double> clearEndChannelRatio;   // at the clear (least dense) end of the image
    std::optional<double> clearEndRedGreenRatio;
    std::optional<double> clearEndGreenBlueRatio;
    std::optional<double> filmBaseChannelRatio;   // manual sample or candidate border
    std::optional<double> filmBaseRedGreenRatio;
    std::optional<double> filmBaseGreenBlueRatio;
    std::int64_t filmBorderTileCount = 0;
    std::int64_t filmBorderSideCount = 0;
    std::optional<double> filmBorderMinimumInsideContrast;

    // The classification's film type; nothing when uncertain.
    std::optional<FilmType> resolvedFilmType() const { return brisane::resolvedFilmType(classification); }
    // The film type the frame is converted as: an uncertain negative converts as black-and-white.
    FilmType conversionFilmType() const
    {
        return classification == QSFilmTypeClassification::colorNegative ? FilmType::colorNegative
                                                                          : FilmType::blackAndWhite;
    }
    // The film type the verdict names for display and for the frame's film-type choice: an
    // uncertain verdict stays automatic. Unlike `conversionFilmType`, which converts an
    // uncertain negative as black-and-white.
    FilmType detectedFilmType() const { return resolvedFilmType().value_or(FilmType::automatic); }
    // True when the black-and-white conversion is a guess.
    bool isBlackAndWhiteGuess() const { return classification == QSFilmTypeClassification::uncertain; }
    // The plain-language explanation of the verdict shown to the user.
    std::string diagnosticReason() const;

    // Reading requires detectorVersion, classification, confidence, evidence, reason,
    // filmBorderTileCount and filmBorderSideCount; the optional numbers may be missing or null.
    // Absent numbers are left out on writing. Throws JsonError.
    static QSFilmTypeDetection fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const QSFilmTypeDetection&, const QSFilmTypeDetection&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::QSFilmTypeDetection> {
    std::size_t operator()(const brisane::QSFilmTypeDetection& detection) const noexcept;
};
