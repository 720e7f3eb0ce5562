#pragma once

// The range editors' rules without Qt: the texts of sampled contributions and legacy colour
// samples (numbers formatted as printf does, whatever the process locale), which form of the
// luminance and the colour editor a component's range version asks for, the picking button's
// look, and the rules that turn a slider's value into what the model stores.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskColorSample.h"
#include "Brisane/model/MaskRangeSourceGeometry.h"
#include "Brisane/platform/Uuid.h"

namespace quessel {

// --- Texts of the sample lists ---

// "Previous Range" for a contribution carried over without a source, else "Point 3" or
// "Rectangle 3" numbered by its position (from 0) in the whole list.
std::string rangeContributionTitle(const std::optional<brisane::MaskRangeSourceGeometry>& source, std::size_t position);
// "0.20–0.60", or in lightness "L 20–60": the bounds ordered for display only.
std::string luminanceContributionDetail(double baseLower, double baseUpper, bool lightness);
// "1 color · base ΔE 12", "3 colors · base ΔE 12" (also "0 colors").
std::string colorContributionDetail(std::size_t representatives, double baseRadius);
// "Remove point 2 luminance contribution".
std::string removeContributionLabel(const std::string& title, bool luminance);
// "2  L 52.0  a +3.1  b -7.4".
std::string legacyColorSampleText(std::size_t position, const brisane::MaskColorSample& sample);
// "Remove color sample 2".
std::string removeColorSampleLabel(std::size_t position);
// "1 sample", "3 samples"; and what assistive tools hear: "1 sample taken", "3 samples taken".
std::string sampleCountText(std::size_t count);
std::string sampleCountAccessibleText(std::size_t count);

inline constexpr const char* newerRangeVersionText =
    "This range needs a newer version of the app. Its mask stays inactive, and its controls are unavailable.";
inline constexpr const char* rangeSamplesCountHelp =
    "Every click and every drawn rectangle is one sample; they combine rather than replace one another";
inline constexpr const char* removeContributionHelp = "Remove this sampled contribution";
inline constexpr const char* removeColorSampleHelp = "Remove this color sample";

// --- Which editor a component gets ---

enum class LuminanceEditorForm : std::uint8_t {
    legacy,        // no version, or the first: Lower, Upper and the two feathers
    normalised,    // the second: contributions in normalised luminance
    lightness,     // the third: contributions in lightness L*
    newerVersion,  // any other: the notice alone
};
LuminanceEditorForm luminanceEditorForm(const std::optional<std::string>& rangeSemanticsVersion);

enum class ColorEditorForm : std::uint8_t {
    blackAndWhiteSentence,  // a B&W conversion: the sentence alone
    undeterminedSentence,   // the film type is not known yet: the sentence alone
    legacy,                 // no version, or the first: the samples, Tolerance and Feather
    contributions,          // the second: contributions, Widen and Feather
    newerVersion,           // any other (the third, a luminance-only format, included): the notice
};
// The film type comes first: a frame that is not a colour negative only gets its sentence.
ColorEditorForm colorEditorForm(brisane::FilmType resolvedFilmType,
                                const std::optional<std::string>& rangeSemanticsVersion);
inline constexpr const char* colorRangeBlackAndWhiteText =
    "Color Range is unavailable for a B&W conversion. Use Luminance Range.";
inline constexpr const char* colorRangeUndeterminedText =
    "Color Range needs a Color Negative conversion. Wait for the film-type analysis, or choose Color Negative.";

// --- The picking button ---

// The open sampling picks for this component: its layer and its component both match (an
// absent id on either side never does).
bool rangeComponentIsPicking(const std::optional<brisane::Uuid>& sessionLayer,
                             const std::optional<brisane::Uuid>& sessionComponent, const brisane::Uuid& layer,
                             const brisane::Uuid& component);

struct RangePickButtonLook {
    std::string label;
    std::string symbol;  // the icon's symbol name
    bool lightBlue = false;  // resting colour light blue while picking, else the light grey
    std::string help;
    friend bool operator==(const RangePickButtonLook&, const RangePickButtonLook&) = default;
};
// `contributions`: the component holds contributions (versions 2 and 3), else legacy ranges.
RangePickButtonLook luminancePickButton(bool picking, bool contributions);
RangePickButtonLook colorPickButton(bool picking, bool contributions);

// --- Slider rules ---

// How a luminance range shows its contributions and sliders: in lightness (the third version,
// scale 100) or normalised (the second, scale 1).
struct LuminanceRangeDisplay {
    double scale = 1;
    double extendDeadZone = 0.005;
    const char* extendFormat = "%+.2f";
    const char* fadeFormat = "%.2f";
};
LuminanceRangeDisplay luminanceRangeDisplay(bool lightness);
// Dark and Light Extend: the value held to ±scale; inside the dead zone exactly 0, else divided
// by the scale (so the stored extension lies in -1…1 and a slider near its centre keeps the band
// as measured).
double storedLuminanceExtension(double shown, const LuminanceRangeDisplay& display);
// Low and High Fade: the value held to 0…scale; the model stores it divided by the scale.
double heldLuminanceFade(double shown, const LuminanceRangeDisplay& display);
// Widen: held to ±300, under 0.5 in size exactly 0, stored as it stands.
double storedColorRangeExpansion(double shown);

}  // namespace quessel
