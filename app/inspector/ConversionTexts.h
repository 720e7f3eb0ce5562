#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/FilmType.h"
#include "Brisane/model/QSConversionProfile.h"
#include "Brisane/model/QSInputSource.h"

namespace brisane {
struct ConversionPreviewState;
class NegativeConversionJob;
struct NegativeConversionRecipe;
struct QSFilmTypeDetection;
}  // namespace brisane

namespace quessel {

// The texts of the Conversion section, built from the frame, its recipe and its analysis.
// Numbers in them are written the same way under every locale.

// The file the frame reads for its recipe's input source, named in the row's help.
std::string inputSourceHelp(const brisane::NegativeConversionJob& job);
// The tooltip of an input source the frame cannot supply.
std::string unavailableInputSourceHint(brisane::QSInputSource source);

// The line under the film type while it is automatic.
struct AutomaticFilmTypeLine {
    std::string text;
    bool isCaution = false;   // the detector could not tell, or the frame failed
    bool isSemibold = false;  // the detector's conclusion
    std::string tooltip;      // the evidence

    friend bool operator==(const AutomaticFilmTypeLine&, const AutomaticFilmTypeLine&) = default;
};
// The line of a frame that has been analysed.
AutomaticFilmTypeLine automaticFilmTypeLine(const brisane::QSFilmTypeDetection& detection);
// The line before the analysis has arrived.
extern const char* const analysingFilmTypeText;
// The line for the frame as the model holds it (`detection`: its analysis's, none before the
// analysis): the detection once there is one; before that, the frame's conversion failure when
// it failed, in the caution colour, since a frame whose source cannot be read is never analysed;
// else the analysing text.
AutomaticFilmTypeLine frameAutomaticFilmTypeLine(const brisane::QSFilmTypeDetection* detection,
                                                 const brisane::ConversionPreviewState& previewState);

// Whether the profile and pre-saturation rows apply: the log-density stage and a colour
// negative by the section's film type.
bool showsColorControls(const brisane::NegativeConversionRecipe& recipe, brisane::FilmType sectionFilmType);

std::string conversionProfileHelp(brisane::QSConversionProfile profile);
// Neutral, Warm Lab and Clean Lab; Technical too while it is the current profile.
std::vector<brisane::QSConversionProfile> offeredConversionProfiles(brisane::QSConversionProfile current);
// The recipe with `profile` chosen: Warm Lab, Clean Lab and Technical stamp the engine's
// current profile version, Neutral stamps none; also when the same profile is chosen again.
brisane::NegativeConversionRecipe recipeChoosingProfile(brisane::NegativeConversionRecipe recipe,
                                                        brisane::QSConversionProfile profile);
// The notice of a Warm Lab or Clean Lab frame that keeps an older rendering version.
std::optional<std::string> olderRenderingNotice(const brisane::NegativeConversionRecipe& recipe);

// "Custom (1.10×)" for a factor that is no detent.
std::string customPreSaturationTitle(double factor);
// The detent's title when one matches within 1e-9, else the custom title.
std::string preSaturationValueTitle(double factor);

// The inset as a whole percentage, "10%"; 0% for a value that is not finite.
std::string densityInsetPercentText(double edgeExclusion);

}  // namespace quessel
