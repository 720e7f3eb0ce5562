/*
 * Supplies the default analysis options, the clamped readings of the two numbers, and the JSON
 * form. Reading and writing carry the numbers unclamped, so limits apply just when a clamped
 * accessor is called.
 */
#include "Brisane/model/QSAnalysisOptions.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/QSPreSaturationDetent.h"
#include "Brisane/platform/Json.h"

namespace brisane {

const QSAnalysisOptions& QSAnalysisOptions::compatibilityDefault()
{
    // Values follow the declaration order of the fields. Pre-saturation and edge exclusion are
    // both doubles, so swapping 1.0 and 0.1 would still compile.
    static const QSAnalysisOptions options{QSInputSource::automatic, FilmType::automatic, QSConversionProfile::neutral,
                                           1.0, 0.1, std::nullopt};
    return options;
}

double QSAnalysisOptions::clampedEdgeExclusion() const
{
    // Must come first: NaN fails the comparison below and would come out of std::min unchanged.
    // Infinity also gives 0.1 here, not the upper limit of 0.25.
    if (!std::isfinite(edgeExclusion))
        return 0.1;
    if (edgeExclusion <= 0.0)
        return 0.0;
    return std::min(edgeExclusion, 0.25);
}

double QSAnalysisOptions::clampedPreSaturation() const
{
    return preSaturationDetent::clampedFactor(preSaturation);
}

QSAnalysisOptions QSAnalysisOptions::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    QSAnalysisOptions options;
    options.inputSource = reader.enumeration("inputSource", fromString<QSInputSource>);
    options.filmType = reader.enumeration("filmType", fromString<FilmType>);
    options.profile = reader.enumeration("profile", fromString<QSConversionProfile>);
    options.preSaturation = reader.number("preSaturation");
    options.edgeExclusion = reader.number("edgeExclusion");
    if (auto sample = reader.optionalMember("filmBaseSample"))
        options.filmBaseSample = FilmBaseSample::fromJson(*sample);
    return options;
}

JsonValue QSAnalysisOptions::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("inputSource", toString(inputSource));
    object.set("filmType", toString(filmType));
    object.set("profile", toString(profile));
    object.set("preSaturation", preSaturation);
    object.set("edgeExclusion", edgeExclusion);
    if (filmBaseSample)
        object.set("filmBaseSample", filmBaseSample->toJson());
    return object;
}

}  // namespace brisane
