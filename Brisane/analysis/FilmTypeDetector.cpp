/*
 * Classifies a negative as colour, black-and-white or uncertain by weighing the colour of its film
 * base against how much the colours of its picture vary. Image statistics, the clear end and,
 * without a manual sample, a border search run in parallel; their results feed one ordered chain
 * of rules in which the first match decides. The confidence of a definite answer grows with the
 * distance from the limits it had to pass. The numbers behind the decision are then copied into
 * the returned record, also when the answer is uncertain.
 */
#include "Brisane/analysis/FilmTypeDetector.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_invoke.h>

#include "Brisane/analysis/FilmBorderEvidence.h"
#include "Brisane/analysis/ImageChromaStatistics.h"
#include "Brisane/engine/CoreImageConversionEngine.h"

namespace brisane {

namespace {

// Turns a margin into a score: 0 at or below a limit, 1 at full distance from it or beyond.
double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The film base the decision weighs: a manual sample or a border found around the picture.
struct FilmBase {
    // detectFilmType fills this struct by position, so the order of the fields must match its two
    // initialisers.
    double red = 0, green = 0, blue = 0;
    int tileCount = 0;
    int sideCount = 0;
    std::optional<double> insideContrast;
    QSFilmTypeEvidence evidence = QSFilmTypeEvidence::imageArea;

    // The floor of 1e-5 keeps the quotient finite when a channel is 0.
    double ratio() const { return std::max({red, green, blue}) / std::max(std::min({red, green, blue}), 1e-5); }
    double redGreen() const { return red / std::max(green, 1e-5); }
    double greenBlue() const { return green / std::max(blue, 1e-5); }
    // Red must exceed green and green exceed blue by 5 % each. Those two alone would allow a ratio
    // of about 1.10, so 1.2 is a demand of its own. A base of (0.7, 0.6, 0.5) passes with 1.4,
    // 1.17 and 1.2.
    bool isOrderedOrange() const { return ratio() >= 1.2 && redGreen() >= 1.05 && greenBlue() >= 1.05; }
    bool isManual() const { return evidence == QSFilmTypeEvidence::manualFilmBase; }
};

// The uncertain results give no fourth value, so their confidence stays 0.
struct Decision {
    QSFilmTypeClassification classification;
    QSFilmTypeReason reason;
    QSFilmTypeEvidence evidence;
    double confidence = 0.0;
};

// `s1` describes the central area and `s2` the full frame; both have the same type, so swapping
// them would still compile. The order of the steps matters: later ones rely on what earlier ones
// have ruled out, and the monochrome answer is reached only when no earlier step has returned.
Decision decide(const QSFilmTypeImageStatistics& s1, const QSFilmTypeImageStatistics& s2, double clearEndRatio,
                const std::optional<FilmBase>& fb)
{
    using C = QSFilmTypeClassification;
    using R = QSFilmTypeReason;
    using E = QSFilmTypeEvidence;

    // Short names for the central statistics: p75 and p90 are distances from the centre of a
    // pixel's luminance band, the g names from the centre of the whole area.
    const double p75 = s1.chromaDispersion, p90 = s1.chromaHighDispersion;
    const double gp75 = s1.globalChromaDispersion, gp90 = s1.globalChromaHighDispersion;
    const double cf = s1.coherentChromaFraction, cs = s1.coherentChromaStrength;
    const double gcf = s1.globalCoherentChromaFraction, gcs = s1.globalCoherentChromaStrength;
    const double asym = s1.asymmetricClippingFraction, vf = s1.validPixelFraction;
    const int n = s1.validPixelCount;
    const E fbEvidence = fb ? fb->evidence : E::imageArea;
    const bool border = fb && fb->evidence == E::automaticFilmBorder;

    // 1. Orange base (a border must also be large, on two sides and clearly brighter than the picture).
    const bool reliableBorder = !border || (fb->tileCount >= 8 && fb->sideCount >= 2 && fb->insideContrast &&
                                            *fb->insideContrast >= 1.08);
    // This comes before the check for too few pixels, so an orange manual sample decides even when
    // the picture has hardly any valid ones. An orange border that is not reliable falls through,
    // and the picture is judged by its own colours.
    if (fb && fb->isOrderedOrange() && reliableBorder) {
        // Coherent patches count as colour here only if both fraction and strength reach their
        // limits, stricter than centralCoherent below, where either is enough to hold back a
        // monochrome answer.
        const bool showsColour = n >= 128 && vf >= 0.25 &&
                                 (p75 >= 0.15 || p90 >= 0.2 || (cf >= 0.01 && cs >= 0.003));
        // An orange border around a picture without colour contradicts itself; a manual sample is
        // not put to this test.
        if (border && !showsColour)
            return {C::uncertain, R::conflictingEvidence, E::automaticFilmBorder};
        // The weakest margin sets the confidence. A manual base of (0.7, 0.6, 0.5) scores 0.5 for
        // its ratio, 0.78 for red to green and 1 for green to blue, so m is 0.5 and the confidence
        // 0.725.
        double m = std::min({unit((fb->ratio() - 1.2) / 0.4), unit((fb->redGreen() - 1.05) / 0.15),
                             unit((fb->greenBlue() - 1.05) / 0.15)});
        if (border) {
            // A border is held to its own limits too: with just 8 tiles or 2 sides m is 0 and the
            // confidence 0.5, and full marks need 16 tiles, 4 sides and a contrast of 1.5.
            // Dereferencing insideContrast relies on reliableBorder having required it. The inner
            // max takes the strongest sign of colour, as any one of them satisfied showsColour.
            m = std::min({m, unit((fb->tileCount - 8) / 8.0), unit((fb->sideCount - 2) / 2.0),
                          unit((*fb->insideContrast - 1.08) / 0.42),
                          std::min(unit((vf - 0.25) / 0.75),
                                   std::max({unit((p75 - 0.15) / 0.3), unit((p90 - 0.2) / 0.4),
                                             std::min(unit((cf - 0.01) / 0.04), unit((cs - 0.003) / 0.02))}))});
        }
        return {C::colorNegative, R::colorFilmBase, fb->evidence, 0.5 + 0.45 * m};
    }

    // 2. Too little to judge.
    if (n < 128 || vf < 0.25)
        return {C::uncertain, R::insufficientEvidence, fbEvidence};

    // 3. Flags.
    const bool centralDispersion = p75 >= 0.15 || p90 >= 0.2;
    const bool centralCoherent = cf >= 0.01 || cs >= 0.003;
    const bool centralGlobal = gcf >= 0.01 && gcs >= 0.03;
    const bool fullDispersion = s2.chromaDispersion >= 0.15 || s2.chromaHighDispersion >= 0.2;
    const bool fullCoherent = s2.coherentChromaFraction >= 0.01 || s2.coherentChromaStrength >= 0.003;
    const bool fullGlobal = s2.globalCoherentChromaFraction >= 0.01 && s2.globalCoherentChromaStrength >= 0.03;
    // Weaker full-frame patches, from 0.012 instead of 0.03, count when the centre has next to
    // none, since the colour then lies towards the edges.
    const bool fullGlobalOnly = s2.globalCoherentChromaFraction >= 0.01 && s2.globalCoherentChromaStrength >= 0.012 &&
                                gcs <= 0.003;
    const bool manual = fb && fb->isManual();
    // Only a manual sample can be a neutral base; a neutral border does not change the outcome.
    // Ratios between 1.14 and 1.2 are neither neutral nor orange and end uncertain in step 6
    // unless the picture itself varies in colour.
    const bool neutralBase = manual && fb->ratio() <= 1.14;
    const bool nearOrangeBase = manual && fb->ratio() > 1.14 && fb->ratio() < 1.2;

    // 4. A coloured manual sample without the orange order.
    if (manual && fb->ratio() >= 1.2 && !fb->isOrderedOrange())
        return {C::uncertain, R::conflictingEvidence, E::manualFilmBase};
    // 5. Colour variation.
    if (neutralBase && (centralDispersion || centralCoherent || centralGlobal))
        return {C::uncertain, R::conflictingEvidence, E::manualFilmBase};
    // Confidence runs from 0.55 to 0.95. With p75 0.3, p90 0.4 and all pixels valid, the
    // dispersion scores 0.5 and the result is 0.75.
    if (!neutralBase && centralDispersion)
        return {C::colorNegative, R::colorVariation, E::imageArea,
                0.55 + 0.4 * std::min(unit((vf - 0.25) / 0.75),
                                      std::max(unit((p75 - 0.15) / 0.3), unit((p90 - 0.2) / 0.4)))};
    // 6.
    if (nearOrangeBase)
        return {C::uncertain, R::overlappingEvidence, E::manualFilmBase};
    // 7.
    if (centralCoherent || centralGlobal || asym >= 0.02)
        return {C::uncertain, R::overlappingEvidence, E::imageArea};
    // 8.
    if (fullDispersion || fullGlobal || fullGlobalOnly || fullCoherent || s2.asymmetricClippingFraction >= 0.02)
        return {C::uncertain, R::conflictingEvidence, E::imageArea};
    // 9.
    if (p75 > 0.09 || p90 > 0.16 || gp75 > 0.15 || gp90 > 0.3)
        return {C::uncertain, R::overlappingEvidence, E::imageArea};
    // 10.
    if (clearEndRatio > 1.14)
        return {C::uncertain, R::conflictingEvidence, E::imageArea};

    // 11. Monochrome.
    const double neutralSpan = 1.14 - 1.0;  // as computed in double precision
    // Each term is the distance below a limit as a share of its range, so p75 of 0.045 gives 0.5.
    // Taking the minimum lets a single value close to its limit pull the confidence down.
    double m = std::min({unit((0.09 - p75) / 0.09), unit((0.16 - p90) / 0.16), unit((0.15 - gp75) / 0.15),
                         unit((0.3 - gp90) / 0.3), unit((0.01 - cf) / 0.01), unit((0.003 - cs) / 0.003),
                         unit((0.01 - gcf) / 0.01), unit((0.03 - gcs) / 0.03),
                         unit((1.14 - clearEndRatio) / neutralSpan), unit((0.02 - asym) / 0.02),
                         unit((vf - 0.25) / 0.75)});
    // The nested max mirrors fullGlobalOnly: that flag needs three conditions together, so the one
    // furthest from being met tells how far off it is.
    m = std::min({m, unit((0.15 - s2.chromaDispersion) / 0.15), unit((0.2 - s2.chromaHighDispersion) / 0.2),
                  unit((0.01 - s2.coherentChromaFraction) / 0.01), unit((0.003 - s2.coherentChromaStrength) / 0.003),
                  unit((0.01 - s2.globalCoherentChromaFraction) / 0.01),
                  unit((0.03 - s2.globalCoherentChromaStrength) / 0.03),
                  std::max({unit((0.01 - s2.globalCoherentChromaFraction) / 0.01),
                            unit((0.012 - s2.globalCoherentChromaStrength) / 0.012), unit((gcs - 0.003) / 0.003)}),
                  unit((0.02 - s2.asymmetricClippingFraction) / 0.02)});
    // A neutral manual base confirms the picture and allows up to 0.9; the picture alone reaches
    // at most 0.72.
    if (neutralBase) {
        m = std::min(m, unit((1.14 - fb->ratio()) / neutralSpan));
        return {C::blackAndWhite, R::monochromeFilmBaseAndImage, E::manualFilmBase, 0.5 + m * 0.4};
    }
    return {C::blackAndWhite, R::monochromeVariation, E::imageArea, 0.5 + m * 0.22};
}

}  // namespace

QSFilmTypeDetection detectFilmType(const AnalysisRaster& raster, const AnalysisRaster* borderRaster,
                                   const std::optional<FilmBaseSample>& sample, double edgeFraction)
{
    return detectFilmType(raster, [&] { return borderRaster; }, sample, edgeFraction);
}

// `borderRaster` may be called on another thread than the caller's, while the other tasks read
// `raster`. It is called at most once, and the raster it returns must stay alive until the border
// search ends.
QSFilmTypeDetection detectFilmType(const AnalysisRaster& raster,
                                   const std::function<const AnalysisRaster*()>& borderRaster,
                                   const std::optional<FilmBaseSample>& sample, double edgeFraction)
{
    // The statistics of the central area and of the full frame, and the clear end with the
    // border it leads to, are independent: worked out at once on the processors.
    QSFilmTypeImageStatistics s1, s2;
    std::array<double, 3> clearEnd{};
    std::optional<QSFilmBorderEvidence> border;
    // Each task writes only its own results, and parallel_invoke returns once all three have
    // finished, so no locking is needed and everything is set before it is read below.
    tbb::parallel_invoke([&] { s1 = imageChromaStatistics(raster, edgeFraction); },
                         [&] { s2 = imageChromaStatistics(raster, 0.0); },
                         [&] {
                             clearEnd = clearEndEstimate(raster, edgeFraction);
                             // Leaves this task only; clearEnd is already stored, as the record
                             // needs it with a manual sample too.
                             if (sample)
                                 return;
                             const auto [r, g, b] = clearEnd;
                             // The Rec. 709 luminance of the clear end, which must be known before
                             // the border search can start.
                             const double reference = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                             const AnalysisRaster* drawn = borderRaster();
                             border = detectFilmBorder(drawn ? *drawn : raster, reference);
                         });
    const auto [cr, cg, cb] = clearEnd;
    // Without valid pixels the clear end is (0, 0, 0) and this ratio is 0, not a division by zero.
    const double clearEndRatio = std::max({cr, cg, cb}) / std::max(std::min({cr, cg, cb}), 1e-5);

    std::optional<FilmBase> fb;
    if (sample) {
        // The counts of 1 are nominal: decide applies its tile, side and contrast limits to
        // borders only.
        fb = FilmBase{sample->red, sample->green, sample->blue, 1, 1, std::nullopt, QSFilmTypeEvidence::manualFilmBase};
    } else if (border) {
        fb = FilmBase{border->red,      border->green,     border->blue,
                      border->tileCount, border->sideCount, border->minimumInsideContrast,
                      QSFilmTypeEvidence::automaticFilmBorder};
    }

    const Decision decision = decide(s1, s2, clearEndRatio, fb);

    QSFilmTypeDetection d;
    d.detectorVersion = CoreImageConversionEngine::qsFilmTypeDetectorVersion;
    d.classification = decision.classification;
    d.confidence = decision.confidence;
    d.evidence = decision.evidence;
    d.reason = decision.reason;
    d.imageChromaDispersion = s1.chromaDispersion;
    d.imageChromaHighDispersion = s1.chromaHighDispersion;
    d.imageGlobalChromaDispersion = s1.globalChromaDispersion;
    d.imageGlobalChromaHighDispersion = s1.globalChromaHighDispersion;
    d.imageCoherentChromaFraction = s1.coherentChromaFraction;
    d.imageCoherentChromaStrength = s1.coherentChromaStrength;
    d.imageGlobalCoherentChromaFraction = s1.globalCoherentChromaFraction;
    d.imageGlobalCoherentChromaStrength = s1.globalCoherentChromaStrength;
    d.imageAsymmetricClippingFraction = s1.asymmetricClippingFraction;
    d.imageValidPixelFraction = s1.validPixelFraction;
    // From here on the full-frame values of s2, kept apart from the central ones above.
    d.imageFullFrameChromaDispersion = s2.chromaDispersion;
    d.imageFullFrameChromaHighDispersion = s2.chromaHighDispersion;
    d.imageFullFrameCoherentChromaFraction = s2.coherentChromaFraction;
    d.imageFullFrameCoherentChromaStrength = s2.coherentChromaStrength;
    d.imageFullFrameGlobalCoherentChromaFraction = s2.globalCoherentChromaFraction;
    d.imageFullFrameGlobalCoherentChromaStrength = s2.globalCoherentChromaStrength;
    d.imageFullFrameAsymmetricClippingFraction = s2.asymmetricClippingFraction;
    d.imageFullFrameValidPixelFraction = s2.validPixelFraction;
    d.clearEndChannelRatio = clearEndRatio;
    d.clearEndRedGreenRatio = cr / std::max(cg, 1e-5);
    d.clearEndGreenBlueRatio = cg / std::max(cb, 1e-5);
    // Any base found is recorded, even a border that decide did not rely on; without one these
    // fields keep their defaults.
    if (fb) {
        d.filmBaseChannelRatio = fb->ratio();
        d.filmBaseRedGreenRatio = fb->redGreen();
        d.filmBaseGreenBlueRatio = fb->greenBlue();
        d.filmBorderTileCount = fb->tileCount;
        d.filmBorderSideCount = fb->sideCount;
        d.filmBorderMinimumInsideContrast = fb->insideContrast;
    }
    return d;
}

}  // namespace brisane
