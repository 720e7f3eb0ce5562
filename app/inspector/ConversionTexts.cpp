/*
 * Turns a frame, its recipe and its film-type analysis into the English strings the section shows,
 * and holds the small rules for which profiles are offered and how one is applied. The functions
 * keep no state and touch no widgets: the result follows from the arguments. Two of them meet in
 * the recipe's profile version: recipeChoosingProfile writes or clears it, and
 * olderRenderingNotice reads it to tell whether a photograph keeps an earlier rendering.
 */
#include "app/inspector/ConversionTexts.h"

#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/model/QSPreSaturationDetent.h"
#include "Brisane/platform/NumberFormat.h"

namespace quessel {

using brisane::QSConversionProfile;

// The `extern` declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be local to its file.
const char* const analysingFilmTypeText =
    "Analyzing the full-resolution source. Automatic conversion will wait for the film-type analysis.";

std::string inputSourceHelp(const brisane::NegativeConversionJob& job)
{
    const brisane::QSInputSource chosen = job.recipe.qsInputSource;
    // Goes from the chosen source to the file it leads to, and from that file to what it is read
    // as. The help therefore names what is really read, also when the choice is `automatic`.
    const std::string read(brisane::displayName(brisane::qsResolvedInputSource(brisane::qsSourceURL(job, chosen))));
    const std::string start = "Chooses whether conversion reads camera RAW data or a rendered RGB file. ";
    if (chosen == brisane::QSInputSource::automatic)
        return start + "Automatic: reading " + read + " for this file.";
    return start + "Using " + read + " for this file.";
}

std::string unavailableInputSourceHint(brisane::QSInputSource source)
{
    return "This file has no " + std::string(brisane::displayName(source)) + " to read";
}

AutomaticFilmTypeLine automaticFilmTypeLine(const brisane::QSFilmTypeDetection& detection)
{
    // An uncertain result is titled as a Black & White guess, matching how the frame is converted,
    // and turns on the caution. With a confidence of 0.42 the line reads "Automatic: Black & White
    // (guessed) · confidence score 0.42".
    const bool uncertain = detection.classification == brisane::QSFilmTypeClassification::uncertain;
    const std::string className = uncertain ? "Black & White (guessed)"
                                            : std::string(brisane::displayName(detection.classification));
    AutomaticFilmTypeLine line;
    line.isSemibold = true;
    line.text = "Automatic: " + className + " \u00b7 confidence score " + brisane::formatFixed(detection.confidence, 2);
    line.isCaution = uncertain;
    if (uncertain)
        line.tooltip = "Auto could not tell this negative's film type, so it converts it as Black & White. If it is a "
                       "color negative, choose Color Negative above.\n";
    // Appended, not assigned, because an uncertain result has already put its advice in the
    // tooltip; that advice ends with the line break that separates the two.
    line.tooltip += "Confidence is a deterministic distance from the detector's decision boundaries, not a "
                    "probability.\nEvidence: "
                    + std::string(brisane::displayName(detection.evidence)) + "\nReason: " + detection.diagnosticReason();
    return line;
}

AutomaticFilmTypeLine frameAutomaticFilmTypeLine(const brisane::QSFilmTypeDetection* detection,
                                                 const brisane::ConversionPreviewState& previewState)
{
    // The detection comes first, so an analysed frame keeps its film-type line even when its
    // preview state holds a failure.
    if (detection)
        return automaticFilmTypeLine(*detection);
    AutomaticFilmTypeLine line;
    if (const brisane::ConversionPreviewState::Failed* failure = previewState.failure()) {
        line.text = failure->message;
        line.isCaution = true;
        return line;
    }
    line.text = analysingFilmTypeText;
    return line;
}

bool showsColorControls(const brisane::NegativeConversionRecipe& recipe, brisane::FilmType sectionFilmType)
{
    // Both conditions must hold; a section film type of `automatic` gives false.
    return recipe.conversionStage == brisane::ConversionStage::logDensity
           && sectionFilmType == brisane::FilmType::colorNegative;
}

std::string conversionProfileHelp(QSConversionProfile profile)
{
    const std::string start = "Sets starting color and contrast before editing. ";
    switch (profile) {
    case QSConversionProfile::neutral:
        return start + "Neutral gives a balanced, natural rendering for most negatives.";
    case QSConversionProfile::warmLab:
        return start + "Warm Lab gives warmer color, softer contrast, and gentler saturation.";
    case QSConversionProfile::cleanLab:
        return start + "Clean Lab gives cooler neutrals, clearer separation, and crisper contrast.";
    // Leaves the switch for the legacy text below, which drops the common opening sentence because
    // this profile is not meant for new work.
    case QSConversionProfile::technical:
        break;
    }
    return "Legacy Technical rendering is retained only for older photographs. Choose Neutral, Warm Lab, or Clean Lab "
           "for new work.";
}

std::vector<QSConversionProfile> offeredConversionProfiles(QSConversionProfile current)
{
    std::vector<QSConversionProfile> offered{QSConversionProfile::neutral, QSConversionProfile::warmLab,
                                             QSConversionProfile::cleanLab};
    // Once another profile is chosen, the next list no longer contains Technical, so there is no
    // way back to it from the menu.
    if (current == QSConversionProfile::technical)
        offered.push_back(QSConversionProfile::technical);
    return offered;
}

brisane::NegativeConversionRecipe recipeChoosingProfile(brisane::NegativeConversionRecipe recipe,
                                                        QSConversionProfile profile)
{
    recipe.qsConversionProfile = profile;
    // Clearing the stamp keeps a version left by an earlier Warm Lab or Clean Lab choice from
    // staying on a Neutral recipe.
    if (profile == QSConversionProfile::neutral)
        recipe.qsConversionProfileVersion.reset();
    else
        recipe.qsConversionProfileVersion = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    return recipe;
}

std::optional<std::string> olderRenderingNotice(const brisane::NegativeConversionRecipe& recipe)
{
    if (recipe.qsConversionProfile != QSConversionProfile::warmLab
        && recipe.qsConversionProfile != QSConversionProfile::cleanLab)
        return std::nullopt;
    // A recipe without a stamp gives no notice, since there is no version to name.
    if (!recipe.qsConversionProfileVersion)
        return std::nullopt;
    // The whole stamp is compared, so "qs-profile-v2" gives a notice naming v2, while
    // "qs-profile-v10" is not mistaken for v1.
    for (const char* older : {"v1", "v2", "v3"})
        if (*recipe.qsConversionProfileVersion == std::string("qs-profile-") + older)
            return std::string("This photograph keeps its older ") + older
                   + " rendering. Choose Neutral, then reselect the profile to use the current response.";
    return std::nullopt;
}

std::string customPreSaturationTitle(double factor)
{
    return "Custom (" + brisane::formatFixed(factor, 2) + "\u00d7)";
}

std::string preSaturationValueTitle(double factor)
{
    // Uses the same matching as the extra menu entry in refreshPreSaturation, so a value titled
    // "Custom" here also has its custom entry there.
    if (const std::optional<brisane::QSPreSaturationDetent> detent = brisane::preSaturationDetent::matching(factor))
        return std::string(brisane::displayName(*detent));
    return customPreSaturationTitle(factor);
}

std::string densityInsetPercentText(double edgeExclusion)
{
    const double percent = std::round(edgeExclusion * 100);
    // Tested after the multiplication, so a finite value that overflows when scaled is caught
    // along with NaN and infinity.
    if (!std::isfinite(percent))
        return "0%";
    // A small negative value rounds to minus zero, which compares equal to 0 and is replaced so
    // that no sign is printed: -0.003 becomes -0.3, then -0, then "0%". A value of 0.104 becomes
    // 10.4, then "10%".
    return brisane::formatFixed(percent == 0 ? 0.0 : percent, 0) + "%";
}

}  // namespace quessel
