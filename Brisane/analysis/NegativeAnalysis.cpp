#include "Brisane/analysis/NegativeAnalysis.h"

#include <cmath>

#include <tbb/task_group.h>

#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/analysis/ChannelDensityPoints.h"
#include "Brisane/analysis/ClipEvidence.h"
#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/analysis/FilmTypeDetector.h"
#include "Brisane/analysis/LogHistograms.h"
#include "Brisane/analysis/ProfileGammaBalance.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/EngineError.h"

namespace brisane {

std::optional<AnalysisRaster> renderAnalysisPixels(const AnalysisSource& source)
{
    const RasterSize size = analysisRasterSize(source.width(), source.height(), 256.0, 8);
    return source.render(size.width, size.height, NamedColorSpace::displayP3);
}

std::optional<AnalysisRaster> renderBorderScanPixels(const AnalysisSource& source)
{
    const RasterSize size = analysisRasterSize(source.width(), source.height(), 1024.0, 8);
    std::optional<AnalysisRaster> raster = source.render(size.width, size.height, NamedColorSpace::sRGB);
    if (!raster)
        return std::nullopt;
    for (std::size_t i = 0; i < raster->samples.size(); i += 4)
        if (raster->samples[i] > 64 || raster->samples[i + 1] > 64 || raster->samples[i + 2] > 64)
            return raster;
    return std::nullopt;  // an all-black source has no border to find
}

std::optional<AnalysisRaster> renderDetectorPixels(const AnalysisSource& source, int width, int height)
{
    return source.render(width, height, NamedColorSpace::sRGB);
}

NegativeAutoAnalysis performNegativeAnalysis(const Image& image, const QSAnalysisOptions& options,
                                             const FaceRectangleDetector& faces)
{
    const AnalysisSource source(image);

    // The rasters do not depend on one another: the border-scan raster and, when the colour
    // profile's balance may run, its raster are drawn on other processors while the analysis
    // raster is drawn and measured. The face detector the balance may use gets ready meanwhile.
    const bool mayBalance =
        options.profile != QSConversionProfile::technical && options.filmType != FilmType::blackAndWhite;
    std::optional<AnalysisRaster> borderRaster;
    std::optional<AnalysisRaster> balanceRaster;
    tbb::task_group renders;
    renders.run([&] { borderRaster = renderBorderScanPixels(source); });
    if (mayBalance) {
        renders.run([&] { balanceRaster = renderProfileBalancePixels(source); });
        renders.run([&] { faces.prepare(); });
    }

    // 1–3. Analysis raster, its area and its histograms.
    const std::optional<AnalysisRaster> raster = renderAnalysisPixels(source);
    if (!raster)
        throw EngineError(EngineError::Case::analysisFailed);
    const double edgeExclusion = options.clampedEdgeExclusion();
    const RasterArea area = rasterArea(raster->width, raster->height, edgeExclusion);
    if (area.isEmpty())
        throw EngineError(EngineError::Case::analysisFailed);
    LogHistograms histograms = logHistograms(*raster, area);
    if (histograms.pixelCount == 0)
        throw EngineError(EngineError::Case::analysisFailed);

    // 4–5. Film type, on the detector rasters with the fixed edge fraction; a manual film-base
    // sample decides in a second run.
    const std::optional<AnalysisRaster> detectorRaster = renderDetectorPixels(source, raster->width, raster->height);
    renders.wait();
    if (!detectorRaster)
        throw EngineError(EngineError::Case::analysisFailed);
    constexpr double detectorEdgeFraction = 0.1;
    const AnalysisRaster* border = borderRaster ? &*borderRaster : nullptr;
    QSFilmTypeDetection detection = detectFilmType(*detectorRaster, border, std::nullopt, detectorEdgeFraction);
    if (options.filmBaseSample)
        detection = detectFilmType(*detectorRaster, border, forFilmTypeDetector(*options.filmBaseSample),
                                   detectorEdgeFraction);

    // 6. The film type the rest works with.
    QSFilmTypeClassification effective = detection.classification;
    if (options.filmType == FilmType::blackAndWhite)
        effective = QSFilmTypeClassification::blackAndWhite;
    else if (options.filmType == FilmType::colorNegative)
        effective = QSFilmTypeClassification::colorNegative;
    const bool isColor = effective == QSFilmTypeClassification::colorNegative;

    // 7. Clip evidence; with a plan the histograms are taken again from the rebuilt values.
    ClipFindings clip = clipEvidence(histograms, *raster, area, isColor);
    if (clip.reconstruction)
        histograms = logHistograms(*raster, area, &*clip.reconstruction);

    // 8. Density points.
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection = detection;
    analysis.luminance = channelPoints(histograms.luminance, histograms.pixelCount);
    analysis.red = channelPoints(histograms.red, histograms.pixelCount);
    analysis.green = channelPoints(histograms.green, histograms.pixelCount);
    analysis.blue = channelPoints(histograms.blue, histograms.pixelCount);
    analysis.clipEvidence = clip.evidence;
    analysis.clippedChannelReconstruction = clip.reconstruction;

    // 9. A manual film base re-anchors the points.
    bool profileStage = isColor;
    if (const std::optional<FilmBaseSample>& stored = options.filmBaseSample) {
        using Error = QSFilmBaseSampleError;
        if (!storedValuesAreValid(*stored))
            throw Error(Error::Case::invalidStoredSample);
        const FilmBaseSample sample = negativeColorSpaceSample(*stored);
        const Rect rect = sample.normalizedRect.rect().standardized();
        for (double v : {sample.red, sample.green, sample.blue})
            if (!std::isfinite(v) || !(v > 0.0) || !(v < 1.0))
                throw Error(Error::Case::invalidStoredSample);
        if (!(rect.width > 0.0) || !(rect.height > 0.0))
            throw Error(Error::Case::invalidStoredSample);

        const std::array<const NegativeAutoAnalysis::ChannelPoints*, 3> channels{&analysis.red, &analysis.green,
                                                                                  &analysis.blue};
        bool collapsed = true;
        for (const auto* points : channels)
            collapsed = collapsed && points->tBase <= collapsedRangeFactor * points->tWhite;
        const bool clearerThanImage = sample.red > 1.05 * analysis.red.tWhite &&
                                      sample.green > 1.05 * analysis.green.tWhite &&
                                      sample.blue > 1.05 * analysis.blue.tWhite;
        if (!collapsed && !clearerThanImage)
            throw Error(Error::Case::tooDense);

        switch (effective) {
        case QSFilmTypeClassification::blackAndWhite:
            analysis.luminance = anchoredLuminancePoints(sample, analysis.luminance);
            profileStage = false;
            break;
        case QSFilmTypeClassification::colorNegative: {
            auto anchored = anchoredColorChannelPoints(sample, analysis.red, analysis.green, analysis.blue);
            analysis.red = anchored[0];
            analysis.green = anchored[1];
            analysis.blue = anchored[2];
            profileStage = true;
            break;
        }
        case QSFilmTypeClassification::uncertain: profileStage = false; break;
        }
    }

    // 10. The colour profile's exponents.
    if (profileStage && options.profile != QSConversionProfile::technical) {
        if (!mayBalance)
            balanceRaster = renderProfileBalancePixels(source);
        std::optional<std::array<double, 3>> exponents;
        if (balanceRaster)
            exponents = profileGammaOverrides(*balanceRaster, clip.reconstruction,
                                              {analysis.red, analysis.green, analysis.blue}, edgeExclusion,
                                              options.clampedPreSaturation(), faces);
        if (exponents) {
            analysis.red.gammaOverride = (*exponents)[0];
            analysis.green.gammaOverride = (*exponents)[1];
            analysis.blue.gammaOverride = (*exponents)[2];
        }
    }
    return analysis;
}

}  // namespace brisane
