/*
 * Turns a named tone preset into slider values and a curve, writes them into a recipe, and works
 * out which preset a recipe shows. Applying goes from the preset's value table through the curve
 * builder to the recipe, which also receives the preset's identifier. Reading back relies on that
 * identifier first and looks at the tone values only when there is none. The functions keep no
 * shared state: each works on its arguments and returns a result.
 */
#include "app/workspace/adjustments/ToneStartingPoints.h"

#include <utility>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"

namespace quessel {

namespace {

using brisane::NegativeConversionRecipe;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;

// One preset's values; members left out keep the defaults of the tone block.
struct ToneStartingPointValues {
    // The nine slider defaults here are repeated as literals in toneSlidersAtDefaults; change both
    // together, or a recipe with the standard preset's values would no longer count as being at
    // the defaults.
    double exposure = 0;
    double blackPoint = 0;
    double whitePoint = 1;
    double midpoint = 1;
    double shadows = 0;
    double darks = 0;
    double lights = 0;
    double highlights = 0;
    double contrast = 0;
    double parametricShadows = 0;
    double parametricDarks = 0;
    double parametricHighlights = 0;
    std::vector<ToneCurvePoint> masterPoints;
};

ToneStartingPointValues presetValues(QSToneStartingPoint point)
{
    // Each case writes only what differs from the defaults, so standard needs no assignments and
    // yields a neutral block with no master points.
    ToneStartingPointValues values;
    switch (point) {
    case QSToneStartingPoint::standard:
    case QSToneStartingPoint::custom:
        break;
    case QSToneStartingPoint::linear:
        values.blackPoint = -0.015;
        values.whitePoint = 1.025;
        values.midpoint = 0.88;
        values.contrast = -6;
        values.masterPoints = {{0, 0}, {0.2, 0.1}, {0.4, 0.27}, {0.6, 0.49}, {0.8, 0.74}, {1, 1}};
        break;
    case QSToneStartingPoint::linearPrintGamma:
        values.blackPoint = -0.01;
        values.whitePoint = 1.015;
        values.midpoint = 1.04;
        values.shadows = 8;
        values.highlights = -8;
        values.masterPoints = {{0, 0}, {0.2, 0.16}, {0.4, 0.36}, {0.6, 0.59}, {0.8, 0.81}, {1, 1}};
        break;
    case QSToneStartingPoint::deep:
        values.exposure = -0.1;
        values.blackPoint = 0.018;
        values.whitePoint = 0.99;
        values.midpoint = 0.93;
        values.shadows = -12;
        values.darks = -22;
        values.lights = 8;
        values.highlights = 4;
        values.contrast = 24;
        values.parametricDarks = -10;
        break;
    case QSToneStartingPoint::flat:
        values.exposure = 0.08;
        values.blackPoint = -0.035;
        values.whitePoint = 1.04;
        values.midpoint = 1.08;
        values.shadows = 24;
        values.darks = 14;
        values.lights = -10;
        values.highlights = -20;
        values.contrast = -24;
        values.parametricShadows = 10;
        values.parametricHighlights = -8;
        break;
    case QSToneStartingPoint::highlightSoft:
        values.lights = -8;
        values.highlights = -34;
        values.parametricHighlights = -22;
        // The point at 0.72 stays on the diagonal, which anchors the tones below it, while 0.86 is
        // lowered to 0.80. The hard variant raises the same point to 0.92, an equal step of 0.06
        // the other way.
        values.masterPoints = {{0, 0}, {0.72, 0.72}, {0.86, 0.8}, {1, 1}};
        break;
    case QSToneStartingPoint::highlightHard:
        values.lights = 10;
        values.highlights = 34;
        values.parametricHighlights = 22;
        values.masterPoints = {{0, 0}, {0.72, 0.72}, {0.86, 0.92}, {1, 1}};
        break;
    case QSToneStartingPoint::shadowSoft:
        values.shadows = 34;
        values.darks = 8;
        values.parametricShadows = 22;
        // The soft and hard shadow curves are not exact mirrors: 0.14 moves up by 0.08 here but
        // down by 0.07 in the hard one, while 0.3 moves by 0.04 in both.
        values.masterPoints = {{0, 0}, {0.14, 0.22}, {0.3, 0.34}, {1, 1}};
        break;
    case QSToneStartingPoint::shadowHard:
        values.shadows = -34;
        values.darks = -10;
        values.parametricShadows = -22;
        values.masterPoints = {{0, 0}, {0.14, 0.07}, {0.3, 0.26}, {1, 1}};
        break;
    }
    return values;
}

// A preset's curve is built on the four-region base (boundaries 0.25, 0.5, 0.6, 0.75), not on
// the five-region curve a new recipe starts with.
ToneCurveSettings presetCurve(const ToneStartingPointValues& values)
{
    // The arguments are positional, so their order matters: the two zeros between darks and
    // highlights are amounts that no preset sets, and the four empty lists follow the master
    // points.
    ToneCurveSettings curve(values.parametricShadows, values.parametricDarks, 0, 0, values.parametricHighlights, 0.25,
                            0.5, 0.6, 0.75, values.masterPoints, {}, {}, {}, {},
                            brisane::ToneCurveParametricModel::fourRegion);
    // The recipe stores the canonical form, and that form is what sameToneCurve later compares.
    curve.canonicalize();
    return curve;
}

bool toneSlidersAtDefaults(const NegativeConversionRecipe& recipe)
{
    // The comparison is exact, so even an exposure of 0.001 counts as a change.
    return recipe.exposure == 0 && recipe.blackPoint == 0 && recipe.whitePoint == 1 && recipe.midpoint == 1
           && recipe.shadows == 0 && recipe.darks == 0 && recipe.lights == 0 && recipe.highlights == 0
           && recipe.contrast == 0;
}

}  // namespace

std::string_view title(QSToneStartingPoint point)
{
    switch (point) {
    case QSToneStartingPoint::standard: return "Standard";
    case QSToneStartingPoint::linear: return "Linear";
    case QSToneStartingPoint::linearPrintGamma: return "Linear + Print Gamma";
    case QSToneStartingPoint::deep: return "Deep";
    case QSToneStartingPoint::flat: return "Flat";
    case QSToneStartingPoint::highlightSoft: return "Highlight Soft";
    case QSToneStartingPoint::highlightHard: return "Highlight Hard";
    case QSToneStartingPoint::shadowSoft: return "Shadow Soft";
    case QSToneStartingPoint::shadowHard: return "Shadow Hard";
    case QSToneStartingPoint::custom: return "Custom";
    }
    // Reached only for a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new preset has no title.
    return {};
}

QSToneStartingPoint currentToneStartingPoint(const NegativeConversionRecipe& recipe)
{
    // The identifier wins without a look at the sliders or curve, so code that edits the tone
    // block by hand has to replace the identifier as well.
    if (recipe.qsToneStartingPointID)
        return brisane::fromString<QSToneStartingPoint>(*recipe.qsToneStartingPointID)
            .value_or(QSToneStartingPoint::custom);
    return toneSlidersAtDefaults(recipe) && recipe.toneCurve.isIdentity() ? QSToneStartingPoint::standard
                                                                         : QSToneStartingPoint::custom;
}

NegativeConversionRecipe recipeApplyingToneStartingPoint(NegativeConversionRecipe recipe, QSToneStartingPoint point)
{
    // Custom has no values of its own; without this return, presetValues would supply the defaults
    // and overwrite the user's hand-made settings.
    if (point == QSToneStartingPoint::custom)
        return recipe;
    ToneStartingPointValues values = presetValues(point);
    recipe.exposure = values.exposure;
    recipe.blackPoint = values.blackPoint;
    recipe.whitePoint = values.whitePoint;
    recipe.midpoint = values.midpoint;
    recipe.shadows = values.shadows;
    recipe.darks = values.darks;
    recipe.lights = values.lights;
    recipe.highlights = values.highlights;
    recipe.contrast = values.contrast;
    // This replaces the whole curve, even for standard, so a new recipe's five-region curve
    // becomes a four-region one and sameToneCurve can tell the two apart.
    recipe.toneCurve = presetCurve(values);
    recipe.qsToneStartingPointID = std::string(toString(point));
    recipe.qsToneStartingPointVersion = 1;
    return recipe;
}

bool sameToneCurve(const NegativeConversionRecipe& a, const NegativeConversionRecipe& b)
{
    // Doubles are compared exactly, with no tolerance, and a NaN in a slider makes a recipe differ
    // even from itself.
    return a.exposure == b.exposure && a.blackPoint == b.blackPoint && a.whitePoint == b.whitePoint
           && a.midpoint == b.midpoint && a.shadows == b.shadows && a.darks == b.darks && a.lights == b.lights
           && a.highlights == b.highlights && a.contrast == b.contrast && a.toneCurve == b.toneCurve;
}

}  // namespace quessel
