/*
 * Builds one heavily edited recipe for recipe tests to share, with values chosen so that a field
 * which is lost or swapped shows up. The plain numeric adjustments get rising values through a
 * list of pointers, while versions, identifiers, optional records, spots and masks are set one by
 * one. The mask group refers to its layers by id, so the layers are made first.
 */
#pragma once

#include "Brisane/model/NegativeConversionRecipe.h"

namespace recipetest {

using namespace brisane;

// A recipe whose every field differs from a new recipe's.
inline NegativeConversionRecipe fullyEditedRecipe()
{
    NegativeConversionRecipe r;
    r.algorithmVersion = "log-density-v3";
    r.conversionStage = ConversionStage::identity;
    r.filmType = FilmType::colorNegative;
    r.filmBaseSample = FilmBaseSample{CGRectCodable(0.1, 0.2, 0.05, 0.05), 0.8, 0.5, 0.3, "display-p3"};
    r.qsInputSource = QSInputSource::cameraRaw;
    // This differs from the input source above on purpose, so that mixing up the two fields is
    // noticed.
    r.qsResolvedInputSource = QSInputSource::rgbScan;
    r.qsConversionProfile = QSConversionProfile::warmLab;
    r.qsConversionProfileVersion = "qs-profile-v4";
    r.qsPreSaturation = 1.25;
    r.qsAnalysisEdgeExclusion = 0.05;
    r.qsAnalysisVersion = "qs-analysis-v7";
    QSFilmTypeDetection detection;
    detection.detectorVersion = "qs-film-type-v2";
    detection.confidence = 0.75;
    detection.imageChromaDispersion = 0.125;
    detection.filmBorderTileCount = 3;
    r.qsFilmTypeDetection = detection;
    r.rotationDegrees = 270;
    r.mirrored = true;
    r.cropRect = CGRectCodable(0.1, 0.1, 0.8, 0.7);
    r.straightenDegrees = -1.5;
    // The list gets 0.5, 0.75, 1.0 and so on, up to 12.25 for monoMagenta. Steps of a quarter are
    // exact in binary, so no two entries coincide and none picks up rounding. A field added in the
    // middle shifts the values after it.
    double next = 0.5;
    for (double* value : {&r.exposure, &r.blackPoint, &r.whitePoint, &r.midpoint, &r.shadows, &r.darks, &r.lights,
                          &r.highlights, &r.contrast, &r.temperature, &r.tint, &r.redBalance, &r.greenBalance,
                          &r.blueBalance, &r.saturation, &r.vibrance, &r.texture, &r.clarity, &r.dehaze,
                          &r.calibShadowTint, &r.calibRedHue, &r.calibRedSat, &r.calibGreenHue, &r.calibGreenSat,
                          &r.calibBlueHue, &r.calibBlueSat, &r.gradeShadowsHue, &r.gradeShadowsAmount,
                          &r.gradeMidtonesHue, &r.gradeMidtonesAmount, &r.gradeHighlightsHue,
                          &r.gradeHighlightsAmount, &r.gradeGlobalHue, &r.gradeGlobalAmount, &r.gradeBlending,
                          &r.gradeBalance, &r.denoiseAmount, &r.sharpenAmount, &r.unsharpAmount, &r.unsharpRadius,
                          &r.monoRed, &r.monoOrange, &r.monoYellow, &r.monoGreen, &r.monoAqua, &r.monoBlue,
                          &r.monoPurple, &r.monoMagenta}) {
        *value = next;
        next += 0.25;
    }
    r.toneCurve.parametricShadows = 0.3;
    // The middle point lies above the diagonal, at 0.625 for 0.5; on the diagonal the curve would
    // be a straight line.
    r.toneCurve.setPoints({{0, 0}, {0.5, 0.625}, {1, 1}}, ToneCurveChannel::master);
    r.qsToneStartingPointID = "tone-soft";
    r.qsToneStartingPointVersion = 2;
    r.qsColorStartingPointID = "color-warm";
    r.qsColorStartingPointVersion = 3;
    r.presenceAlgorithmVersion = "presence-v1";
    r.dehazeAlgorithmVersion = "dehaze-v2";
    r.denoiseChromaOnly = true;
    r.denoiseModelVersion = "denoise-v1";
    r.sharpenLumaOnly = false;
    r.sharpenModelVersion = "sharpen-v1";
    HealSpot spot;
    spot.x = 0.25;
    spot.engine = "heal-donor-level-v1";
    // One edited spot and one default spot make both the contents and the order of the list
    // matter.
    r.spots = {spot, HealSpot{}};
    MaskLayer first;
    first.texture = 0.5;
    MaskLayer second;
    second.enabled = false;
    r.maskLayers = {first, second};
    MaskCompound group;
    // The group stores ids, not layers, so they must come from the same two objects that went into
    // the layer list.
    group.memberLayerIDs = {first.id, second.id};
    r.maskCompounds = {group};
    r.monochrome = true;
    // A member under a key outside the recipe's own fields, so that tests also cover carrying such
    // data along.
    r.unknownMembers = {{"future", RecipeUnknownValue::string("kept")}};
    return r;
}

}  // namespace recipetest
