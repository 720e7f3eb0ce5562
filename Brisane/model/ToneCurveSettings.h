#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "Brisane/model/ToneCurveChannel.h"
#include "Brisane/model/ToneCurveParametricModel.h"
#include "Brisane/model/ToneCurvePoint.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The tone curve of a frame or of a local adjustment: a parametric curve of region amounts
// with movable region boundaries, and free point curves for master, red, green, blue and
// luminance.
//
// An empty point list leaves its channel untouched (the identity); read through `points` or
// `materializedPoints` it shows as (0, 0), (1, 1). A non-empty list is used in its canonical
// form: sorted by x, no two points closer than 1/1023 in x, first point at x = 0, last at
// x = 1, at most 16 points, every coordinate in 0…1.
//
// Evaluation, look-up tables and the four- to five-region upgrade use ToneCurveEvaluator.
struct ToneCurveSettings {
    static constexpr int maximumPointCount = 16;
    static constexpr double minimumPointSeparation = 1.0 / 1023.0;
    static constexpr double minimumBoundarySeparation = 0.05;

    ToneCurveParametricModel parametricModel = ToneCurveParametricModel::fiveRegion;
    double parametricShadows = 0.0;
    double parametricDarks = 0.0;
    double parametricMidtones = 0.0;
    double parametricLights = 0.0;
    double parametricHighlights = 0.0;
    double shadowBoundary = 0.2;
    double midpointBoundary = 0.4;
    double lightBoundary = 0.6;
    double highlightBoundary = 0.8;
    std::vector<ToneCurvePoint> masterPoints;
    std::vector<ToneCurvePoint> redPoints;
    std::vector<ToneCurvePoint> greenPoints;
    std::vector<ToneCurvePoint> bluePoints;
    std::vector<ToneCurvePoint> luminancePoints;

    // The identity curve (the defaults above).
    ToneCurveSettings() = default;

    // Every field given; the result is brought into canonical form as `canonicalize` does.
    ToneCurveSettings(double parametricShadows, double parametricDarks, double parametricMidtones,
                      double parametricLights, double parametricHighlights, double shadowBoundary,
                      double midpointBoundary, double lightBoundary, double highlightBoundary,
                      std::vector<ToneCurvePoint> masterPoints, std::vector<ToneCurvePoint> redPoints,
                      std::vector<ToneCurvePoint> greenPoints, std::vector<ToneCurvePoint> bluePoints,
                      std::vector<ToneCurvePoint> luminancePoints,
                      ToneCurveParametricModel parametricModel = ToneCurveParametricModel::fiveRegion);

    // Canonical form: the boundaries canonicalised and every list sanitised. Amounts and the
    // model are left as they are.
    void canonicalize();
    ToneCurveSettings canonicalized() const;

    // The canonical form of one list; an empty list stays empty.
    static std::vector<ToneCurvePoint> canonicalPoints(const std::vector<ToneCurvePoint>& points);
    // As `canonicalPoints`, but an empty list gives (0, 0), (1, 1).
    static std::vector<ToneCurvePoint> materializedPoints(const std::vector<ToneCurvePoint>& points);

    // The channel's list as `materializedPoints` gives it.
    std::vector<ToneCurvePoint> points(ToneCurveChannel channel) const;
    // Stores the canonical form of `points` in the channel.
    void setPoints(const std::vector<ToneCurvePoint>& points, ToneCurveChannel channel);
    // The list as stored, unsanitised.
    const std::vector<ToneCurvePoint>& storedPoints(ToneCurveChannel channel) const;

    // All five amounts exactly 0 and the master, red, green and blue lists on the diagonal
    // (|x − y| < 1e-12); boundaries and model are not looked at.
    bool rgbCurveIsIdentity() const;
    // The luminance list on the diagonal.
    bool luminanceCurveIsIdentity() const;
    bool isIdentity() const { return rgbCurveIsIdentity() && luminanceCurveIsIdentity(); }

    // Adds an inner point; returns the index of the new point, or nothing when refused (a
    // non-finite coordinate, a full list, x within 1/1023 of an end or of an existing point).
    std::optional<int> addPoint(double x, double y, ToneCurveChannel channel);
    // Moves a point; the end points keep their x. False when refused.
    bool movePoint(int index, double x, double y, ToneCurveChannel channel);
    // Removes an inner point; the end points can never be removed. False when refused.
    bool removePoint(int index, ToneCurveChannel channel);
    // Empties one channel's list.
    void reset(ToneCurveChannel channel);
    // Every field back to its default, the model included.
    void resetAll();
    // Moves region boundary `index` (0…3 in the five-region model, 0…2 in the four-region
    // one, where 2 is the highlight boundary), keeping 0.05 from its neighbours. A non-finite
    // value changes nothing; otherwise the boundaries are canonicalised first.
    void setBoundary(int index, double value);
    // Turns a four-region curve into the closest five-region curve (ToneCurveEvaluator.cpp).
    void upgradeToFiveRegion();

    // Reads a stored curve. Every key is optional and null counts as absent: a missing
    // "parametricModel" is the four-region model of curves stored before the five-region one
    // existed, missing boundaries take that model's defaults (0.25, 0.5, 0.6, 0.75 for four
    // regions), missing amounts 0 and missing lists empty; then the curve is canonicalised.
    // A value of the wrong kind, a point without "x" or "y", or a model other than 1 or 2
    // fails with JsonError. So {} reads as a four-region curve.
    static ToneCurveSettings fromJson(const JsonReader& reader);
    // For a record holding a curve under a key: when the key is missing or null (nothing
    // stored) the curve is the five-region default `ToneCurveSettings()`, otherwise
    // `fromJson` of the member:
    //     toneCurve = ToneCurveSettings::fromOptionalJson(object.optionalMember("toneCurve"));
    static ToneCurveSettings fromOptionalJson(const std::optional<JsonReader>& member);
    // Writes the canonical form with every key present (an untouched channel as []).
    // JsonError from the writer when an amount is not finite.
    JsonValue toJson() const;

    friend bool operator==(const ToneCurveSettings&, const ToneCurveSettings&) = default;

private:
    std::vector<ToneCurvePoint>& mutablePoints(ToneCurveChannel channel);
    void canonicalizeBoundaries();
};

}  // namespace brisane

template <>
struct std::hash<brisane::ToneCurveSettings> {
    std::size_t operator()(const brisane::ToneCurveSettings& settings) const noexcept;
};
