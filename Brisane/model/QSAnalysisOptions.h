#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/QSConversionProfile.h"
#include "Brisane/model/QSInputSource.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The inputs of one automatic analysis of a negative besides the image. Two analyses of the
// same image under equal options are interchangeable, so the options are also a cache key:
// equality and hashing use the numbers as stored, and clamping happens only when they are
// read through the clamped values (edge exclusions of 0.3 and 0.4 are different keys although
// both clamp to 0.25).
struct QSAnalysisOptions {
    QSInputSource inputSource = QSInputSource::automatic;
    FilmType filmType = FilmType::automatic;  // automatic lets the detector decide
    QSConversionProfile profile = QSConversionProfile::neutral;
    double preSaturation = 1.0;
    // Fraction of the width and of the height left out at each edge when the density endpoints
    // are measured (the density endpoint inset).
    double edgeExclusion = 0.1;
    std::optional<FilmBaseSample> filmBaseSample;  // the manual film-base sample, if any

    // Automatic input source and film type, neutral profile, 1.0, 0.1, no sample: the options
    // of an analysis made without any (built once).
    static const QSAnalysisOptions& compatibilityDefault();

    // 0.1 when not finite, else `edgeExclusion` kept within 0…0.25.
    double clampedEdgeExclusion() const;
    // 1.0 when not finite, else `preSaturation` kept within 0.6…1.4.
    double clampedPreSaturation() const;

    // Reading requires the first five keys (missing, null, another kind or an unknown raw
    // value fails with JsonError); filmBaseSample may be missing or null. Other keys are
    // ignored. filmBaseSample is left out on writing when absent.
    static QSAnalysisOptions fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const QSAnalysisOptions&, const QSAnalysisOptions&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::QSAnalysisOptions> {
    std::size_t operator()(const brisane::QSAnalysisOptions& o) const noexcept
    {
        return brisane::hashValues(o.inputSource, o.filmType, o.profile, o.preSaturation, o.edgeExclusion,
                                   o.filmBaseSample);
    }
};
