/*
 * Works out the texts, editor forms and number conversions of the range editors from arguments
 * alone, keeping no state between calls. Version identifiers select an editor form, and an unknown
 * one gets a form of its own. The conversions take the display made by luminanceRangeDisplay(),
 * which ties the shown scale to the stored one. Positions count from zero and are shown from one.
 */
#include "app/masking/RangeEditorRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/platform/NumberFormat.h"

namespace quessel {

namespace {

// printf's "%+.Nf": the sign always shown (a negative rounding to zero keeps its "-").
std::string signedFixed(double value, int decimals)
{
    std::string text = brisane::formatFixed(value, decimals);
    return text.starts_with('-') ? text : "+" + text;
}

std::string lowerCased(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in UTF-8 text.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isVersion(const std::optional<std::string>& version, std::string_view identifier)
{
    // A missing version matches nothing, so callers test for that case themselves.
    return version && *version == identifier;
}

constexpr const char* enDash = "\u2013";

}  // namespace

std::string rangeContributionTitle(const std::optional<brisane::MaskRangeSourceGeometry>& source, std::size_t position)
{
    if (!source)
        return "Previous Range";
    const std::string number = std::to_string(position + 1);
    return std::holds_alternative<brisane::MaskRangeSourcePoint>(*source) ? "Point " + number : "Rectangle " + number;
}

std::string luminanceContributionDetail(double baseLower, double baseUpper, bool lightness)
{
    // The bounds may come in either order: 0.7 and 0.25 read "L 25–70" as lightness and
    // "0.25–0.70" otherwise.
    const double lo = std::min(baseLower, baseUpper);
    const double hi = std::max(baseLower, baseUpper);
    if (lightness)
        return "L " + brisane::formatFixed(lo * 100, 0) + enDash + brisane::formatFixed(hi * 100, 0);
    return brisane::formatFixed(lo, 2) + enDash + brisane::formatFixed(hi, 2);
}

std::string colorContributionDetail(std::size_t representatives, double baseRadius)
{
    // For example, 3 representatives and a radius of 12.4 give "3 colors · base ΔE 12".
    const std::string colours = representatives == 1 ? "1 color" : std::to_string(representatives) + " colors";
    return colours + " \u00b7 base \u0394E " + brisane::formatFixed(baseRadius, 0);
}

std::string removeContributionLabel(const std::string& title, bool luminance)
{
    // "Point 2" with luminance becomes "Remove point 2 luminance contribution".
    return "Remove " + lowerCased(title) + (luminance ? " luminance" : " color") + " contribution";
}

std::string legacyColorSampleText(std::size_t position, const brisane::MaskColorSample& sample)
{
    return std::to_string(position + 1) + "  L " + brisane::formatFixed(sample.lightness, 1) + "  a "
         + signedFixed(sample.a, 1) + "  b " + signedFixed(sample.b, 1);
}

std::string removeColorSampleLabel(std::size_t position)
{
    return "Remove color sample " + std::to_string(position + 1);
}

std::string sampleCountText(std::size_t count)
{
    return count == 1 ? "1 sample" : std::to_string(count) + " samples";
}

std::string sampleCountAccessibleText(std::size_t count)
{
    return sampleCountText(count) + " taken";
}

LuminanceEditorForm luminanceEditorForm(const std::optional<std::string>& version)
{
    // A component without a version counts as legacy, while an unrecognised identifier falls
    // through to newerVersion.
    if (!version || isVersion(version, brisane::MaskRangeSemantics::version))
        return LuminanceEditorForm::legacy;
    if (isVersion(version, brisane::MaskRangeSemanticsV2::version))
        return LuminanceEditorForm::normalised;
    if (isVersion(version, brisane::MaskRangeSemanticsV3::version))
        return LuminanceEditorForm::lightness;
    return LuminanceEditorForm::newerVersion;
}

ColorEditorForm colorEditorForm(brisane::FilmType filmType, const std::optional<std::string>& version)
{
    // The film type is decided first, so the version matters only for colour negatives.
    if (filmType == brisane::FilmType::blackAndWhite)
        return ColorEditorForm::blackAndWhiteSentence;
    if (filmType != brisane::FilmType::colorNegative)
        return ColorEditorForm::undeterminedSentence;
    if (!version || isVersion(version, brisane::MaskRangeSemantics::version))
        return ColorEditorForm::legacy;
    // The V3 identifier is not tested here as it is for luminance, so it leads to newerVersion.
    if (isVersion(version, brisane::MaskRangeSemanticsV2::version))
        return ColorEditorForm::contributions;
    return ColorEditorForm::newerVersion;
}

bool rangeComponentIsPicking(const std::optional<brisane::Uuid>& sessionLayer,
                             const std::optional<brisane::Uuid>& sessionComponent, const brisane::Uuid& layer,
                             const brisane::Uuid& component)
{
    // An empty optional never equals an id, so without a session the answer is false. Both ids
    // have to match.
    return sessionLayer == layer && sessionComponent == component;
}

RangePickButtonLook luminancePickButton(bool picking, bool contributions)
{
    return {picking ? "Picking Luminance\u2026" : "Pick Luminance", "eyedropper.halffull", picking,
            contributions ? "Click a tone, or drag a rectangle over the tones you want. Every sample adds to this range."
                          : "Click a tone, or drag a rectangle over the tones you want. Each sample adds to the range "
                            "this component already holds."};
}

RangePickButtonLook colorPickButton(bool picking, bool contributions)
{
    return {picking ? "Adding Color Samples\u2026" : "Add Color Samples", "eyedropper", picking,
            contributions
                ? "Click a color, or drag a rectangle over the colors you want. Every sample adds to this range."
                : "Click a color, or drag a rectangle over the colors you want. Each sample adds to the colors this "
                  "component already holds."};
}

LuminanceRangeDisplay luminanceRangeDisplay(bool lightness)
{
    // Both dead zones equal 0.005 in stored units: 0.5 of 100 here, 0.005 of 1 below.
    if (lightness)
        return {100, 0.5, "%+.0f", "%.0f"};
    return {1, 0.005, "%+.2f", "%.2f"};
}

double storedLuminanceExtension(double shown, const LuminanceRangeDisplay& display)
{
    // The result lies between -1 and 1. On the lightness scale 25 is stored as 0.25, 140 is held
    // at 100 and stored as 1, and 0.4 falls in the dead zone and becomes 0.
    const double held = std::clamp(shown, -display.scale, display.scale);
    return std::abs(held) < display.extendDeadZone ? 0 : held / display.scale;
}

double heldLuminanceFade(double shown, const LuminanceRangeDisplay& display)
{
    // Stays in shown units, unlike the extension above, which is divided by the scale.
    return std::clamp(shown, 0.0, display.scale);
}

double storedColorRangeExpansion(double shown)
{
    // Here 450 is held at 300 and 0.4 snaps to 0, while exactly 0.5 is kept because the comparison
    // is strict.
    const double held = std::clamp(shown, -300.0, 300.0);
    return std::abs(held) < 0.5 ? 0 : held;
}

}  // namespace quessel
