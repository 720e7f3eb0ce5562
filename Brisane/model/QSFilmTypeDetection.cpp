/*
 * Turns a finished film-type detection into a paragraph for the user and into a hash value. The
 * recorded reason picks the sentence, and the measured numbers are formatted into text fragments
 * that several reasons share. Nothing is measured or decided again: reason, evidence and numbers
 * are taken as the record holds them. The hash walks the same record field by field, so that
 * detections can serve as keys in hashed containers.
 */
#include "Brisane/model/QSFilmTypeDetection.h"

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/NumberFormat.h"

namespace brisane {

namespace {

// "%.4f" independent of the locale, or "unavailable".
std::string number(const std::optional<double>& value)
{
    return formatFixedOrUnavailable(value, 4);
}

}  // namespace

// Builds the shared fragments first, then joins those the reason needs. The fragments carry their
// own punctuation and spacing, so a sentence reads correctly only when they are joined in the
// order used below.
std::string QSFilmTypeDetection::diagnosticReason() const
{
    // Copied from a string_view into a string so that it can be joined with +. Only the two
    // film-base reasons print it.
    const std::string e(displayName(evidence));

    // Starts with the bare central adjusted pair, because each sentence that uses it has just
    // written the label "central adjusted P75/P90". That sentence's parenthesis is still open
    // where this fragment ends.
    const std::string chroma = number(imageChromaDispersion) + "/" + number(imageChromaHighDispersion) +
                               ", global P75/P90 " + number(imageGlobalChromaDispersion) + "/" +
                               number(imageGlobalChromaHighDispersion) +
                               ", adjusted/global filled-chroma fraction/strength " +
                               number(imageCoherentChromaFraction) + "/" + number(imageCoherentChromaStrength) +
                               " and " + number(imageGlobalCoherentChromaFraction) + "/" +
                               number(imageGlobalCoherentChromaStrength) + "; full-frame adjusted P75/P90 " +
                               number(imageFullFrameChromaDispersion) + "/" +
                               number(imageFullFrameChromaHighDispersion) + ", adjusted/global filled-chroma " +
                               number(imageFullFrameCoherentChromaFraction) + "/" +
                               number(imageFullFrameCoherentChromaStrength) + " and " +
                               number(imageFullFrameGlobalCoherentChromaFraction) + "/" +
                               number(imageFullFrameGlobalCoherentChromaStrength);

    // Valid fractions of 0.98 and 0.95 give "Central/full valid fractions 0.9800/0.9500"; an
    // absent one prints as "unavailable" in its place. The text ends with a full stop and no
    // space, which is why the manual-choice sentence begins with a space.
    const std::string validity = "Central/full valid fractions " + number(imageValidPixelFraction) + "/" +
                                 number(imageFullFrameValidPixelFraction) + "; asymmetric-clipping fractions " +
                                 number(imageAsymmetricClippingFraction) + "/" +
                                 number(imageFullFrameAsymmetricClippingFraction) + ".";

    // Closes the parenthesis the sentence opened: a ratio of 1.25 gives "; clear-end ratio
    // 1.2500). " with the space before the validity text.
    const std::string clearEnd = "; clear-end ratio " + number(clearEndChannelRatio) + "). ";
    const std::string chooseManually = " Choose a film type manually.";

    // There is no default label, so a compiler can warn when a new reason has no sentence.
    switch (reason) {
    case QSFilmTypeReason::colorFilmBase:
        return "The " + e + " has the ordered orange-mask signature (channel ratio " + number(filmBaseChannelRatio) +
               "); density-adjusted image chroma is " + number(imageChromaDispersion) + " at P75 and " +
               number(imageChromaHighDispersion) + " at P90, with adjusted filled-chroma fraction/strength " +
               number(imageCoherentChromaFraction) + "/" + number(imageCoherentChromaStrength) + ". " + validity;
    case QSFilmTypeReason::colorClearEnd:
        return "The image's clear-end channels have the ordered orange-mask signature (channel ratio " +
               number(clearEndChannelRatio) + "), beyond measured RAW decoder bias; image chroma dispersion is " +
               number(imageChromaDispersion) + ". " + validity;
    case QSFilmTypeReason::monochromeFilmBaseAndImage:
        return "The " + e + " is neutral (channel ratio " + number(filmBaseChannelRatio) +
               ") and the image remains monochrome after decoder-bias removal (central adjusted P75/P90 " + chroma +
               "). " + validity;
    case QSFilmTypeReason::colorVariation:
        return "Spatial color variation remains after decoder-bias removal (central adjusted P75/P90 " + chroma +
               clearEnd + validity;
    case QSFilmTypeReason::monochromeVariation:
        return "Channels track one another before and after decoder-bias removal (central adjusted P75/P90 " +
               chroma + clearEnd + validity;
    // This reason and the two after it name no film type, so their text ends by asking the user to
    // choose one.
    case QSFilmTypeReason::conflictingEvidence:
        return "Film-base and image evidence do not support one safe result (base ratio " +
               number(filmBaseChannelRatio) + "; central adjusted P75/P90 " + chroma + clearEnd + validity +
               chooseManually;
    case QSFilmTypeReason::overlappingEvidence:
        return "The measured chroma falls in the detector's conservative overlap band (central adjusted P75/P90 " +
               chroma + clearEnd + validity + chooseManually;
    case QSFilmTypeReason::insufficientEvidence:
        return "There were not enough reliable, unclipped pixels to identify the film type. " + validity +
               chooseManually;
    }
    // Reached only when the stored value is none of the enumerators; the explanation is then
    // empty.
    return {};
}

}  // namespace brisane

// Covers the same fields as the defaulted operator==. A new field joins the comparison by itself
// but must be added here by hand; forgetting it keeps equal records hashing alike but lets records
// that differ only there collide.
std::size_t std::hash<brisane::QSFilmTypeDetection>::operator()(const brisane::QSFilmTypeDetection& d) const noexcept
{
    std::size_t seed = brisane::hashValues(d.detectorVersion, d.classification, d.confidence, d.evidence, d.reason);
    // The list holds pointers so that no optional is copied, and its elements must share one type
    // for the loop to deduce it. The integer counts therefore follow separately.
    for (const auto* value :
         {&d.imageChromaDispersion, &d.imageChromaHighDispersion, &d.imageGlobalChromaDispersion,
          &d.imageGlobalChromaHighDispersion, &d.imageCoherentChromaFraction, &d.imageCoherentChromaStrength,
          &d.imageGlobalCoherentChromaFraction, &d.imageGlobalCoherentChromaStrength,
          &d.imageAsymmetricClippingFraction, &d.imageValidPixelFraction, &d.imageFullFrameChromaDispersion,
          &d.imageFullFrameChromaHighDispersion, &d.imageFullFrameCoherentChromaFraction,
          &d.imageFullFrameCoherentChromaStrength, &d.imageFullFrameGlobalCoherentChromaFraction,
          &d.imageFullFrameGlobalCoherentChromaStrength, &d.imageFullFrameAsymmetricClippingFraction,
          &d.imageFullFrameValidPixelFraction, &d.clearEndChannelRatio, &d.clearEndRedGreenRatio,
          &d.clearEndGreenBlueRatio, &d.filmBaseChannelRatio, &d.filmBaseRedGreenRatio, &d.filmBaseGreenBlueRatio})
        brisane::hashCombine(seed, *value);
    brisane::hashCombine(seed, d.filmBorderTileCount);
    brisane::hashCombine(seed, d.filmBorderSideCount);
    brisane::hashCombine(seed, d.filmBorderMinimumInsideContrast);
    return seed;
}
