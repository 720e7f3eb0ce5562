#include "Brisane/analysis/NegativeAnalysis.h"

#include <cmath>
#include <exception>

#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/analysis/ChannelDensityPoints.h"
#include "Brisane/analysis/ClipEvidence.h"
#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/analysis/FilmBorderEvidence.h"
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

namespace {

bool hasLightPixel(const AnalysisRaster& raster)
{
    for (std::size_t i = 0; i < raster.samples.size(); i += 4)
        if (raster.samples[i] > 64 || raster.samples[i + 1] > 64 || raster.samples[i + 2] > 64)
            return true;
    return false;
}

}  // namespace

std::optional<AnalysisRaster> renderBorderScanPixels(const AnalysisSource& source)
{
    // The border scan reads the raster only as far in as it reaches: the middle is drawn only
    // when the edges alone cannot tell an all-black source, which has no border to find.
    const RasterSize size = analysisRasterSize(source.width(), source.height(), 1024.0, 8);
    std::optional<AnalysisRaster> edges = source.render(size.width, size.height, NamedColorSpace::sRGB,
                                                        filmBorderReach(size.width, size.height));
    if (!edges || hasLightPixel(*edges))
        return edges;
    std::optional<AnalysisRaster> raster = source.render(size.width, size.height, NamedColorSpace::sRGB);
    if (!raster || !hasLightPixel(*raster))
        return std::nullopt;
    return raster;
}

std::optional<AnalysisRaster> renderDetectorPixels(const AnalysisSource& source, int width, int height)
{
    return source.render(width, height, NamedColorSpace::sRGB);
}

namespace {

// The clip evidence and density points of the analysis raster for one film type: steps 7 and 8.
struct DensityFindings {
    ClipFindings clip;
    NegativeAutoAnalysis::ChannelPoints luminance, red, green, blue;
};

DensityFindings densityFindings(const LogHistograms& measured, const AnalysisRaster& raster, const RasterArea& area,
                                bool isColor)
{
    // 7. Clip evidence; with a plan the histograms are taken again from the rebuilt values.
    DensityFindings findings;
    findings.clip = clipEvidence(measured, raster, area, isColor);
    std::optional<LogHistograms> rebuilt;
    if (findings.clip.reconstruction)
        rebuilt = logHistograms(raster, area, &*findings.clip.reconstruction);
    const LogHistograms& histograms = rebuilt ? *rebuilt : measured;

    // 8. Density points.
    findings.luminance = channelPoints(histograms.luminance, histograms.pixelCount);
    findings.red = channelPoints(histograms.red, histograms.pixelCount);
    findings.green = channelPoints(histograms.green, histograms.pixelCount);
    findings.blue = channelPoints(histograms.blue, histograms.pixelCount);
    return findings;
}

}  // namespace

NegativeAutoAnalysis performNegativeAnalysis(const Image& image, const QSAnalysisOptions& options,
                                             const FaceRectangleDetector& faces)
{
    const AnalysisSource source(image);
    const RasterSize rasterSize = analysisRasterSize(source.width(), source.height(), 256.0, 8);
    const double edgeExclusion = options.clampedEdgeExclusion();

    // 4–5. Film type, on the detector rasters with the fixed edge fraction (with a manual
    // film-base sample, from the sample instead of the border), worked out on other processors
    // from the start: the border-scan raster, the largest raster of the analysis, is drawn from
    // the start too where the border is looked for, and the statistics of the detector raster,
    // which run longest, start as soon as it is drawn; only the border scan waits for the
    // border-scan raster. Nothing when the detector raster cannot be made. The work keeps what
    // it throws for the calling thread: a group still running when the calling thread fails is
    // waited for while that failure unwinds,
    // and a second failure then would end the program. It runs isolated: a wait of its loops
    // never takes up a face search, which would hold the film type up until the searches ran
    // out (seen ending the analysis after them).
    std::optional<QSFilmTypeDetection> detection;
    std::exception_ptr typingFailure;
    tbb::task_group typing;
    typing.run([&] {
        try {
            tbb::this_task_arena::isolate([&] {
                const std::optional<FilmBaseSample> sample =
                    options.filmBaseSample ? std::optional(forFilmTypeDetector(*options.filmBaseSample)) : std::nullopt;
                std::optional<AnalysisRaster> borderRaster;
                std::optional<AnalysisRaster> detectorRaster;
                tbb::task_group borderDrawing;
                // Isolated: a loop of the drawing that waits never takes up a statistics branch,
                // which may itself wait for this drawing further down the same stack.
                if (!sample)
                    borderDrawing.run([&] {
                        tbb::this_task_arena::isolate([&] { borderRaster = renderBorderScanPixels(source); });
                    });
                const auto drawnBorderRaster = [&]() -> const AnalysisRaster* {
                    borderDrawing.wait();
                    return borderRaster ? &*borderRaster : nullptr;
                };
                try {
                    detectorRaster = renderDetectorPixels(source, rasterSize.width, rasterSize.height);
                    constexpr double detectorEdgeFraction = 0.1;
                    if (detectorRaster)
                        detection = detectFilmType(*detectorRaster, drawnBorderRaster, sample, detectorEdgeFraction);
                } catch (...) {
                    try {
                        borderDrawing.wait();
                    } catch (...) {
                        // the failure kept is the detector's
                    }
                    throw;
                }
                borderDrawing.wait();
            });
        } catch (...) {
            typingFailure = std::current_exception();
        }
    });

    // The face detector the balance may use gets ready meanwhile, and the table of the samples'
    // linear values, made at its first use in a run, is made meanwhile as well.
    const bool mayBalance =
        options.profile != QSConversionProfile::technical && options.filmType != FilmType::blackAndWhite;
    tbb::task_group renders;
    renders.run([] { linearOfSample(0); });
    if (mayBalance)
        renders.run([&] { faces.prepare(); });

    // 1–3. Analysis raster, its area and its histograms; beside them the colour profile's
    // balance raster with the codes it holds, when the balance may run. Everything from here to
    // the balance's exponents waits on each other, the film type on none of it: it runs
    // isolated, so that a wait of the calling thread never picks up the film type's work.
    std::optional<AnalysisRaster> raster;
    RasterArea area;
    std::optional<LogHistograms> histograms;
    std::optional<AnalysisRaster> balanceRaster;
    HeldSampleCodes balanceCodes;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_invoke(
            [&] {
                raster = renderAnalysisPixels(source);
                if (!raster)
                    return;
                area = rasterArea(raster->width, raster->height, edgeExclusion);
                if (!area.isEmpty())
                    histograms = logHistograms(*raster, area);
            },
            [&] {
                if (!mayBalance)
                    return;
                balanceRaster = renderProfileBalancePixels(source);
                if (balanceRaster)
                    balanceCodes = heldSampleCodes(*balanceRaster);
            });
    });
    if (!raster || area.isEmpty() || !histograms || histograms->pixelCount == 0)
        throw EngineError(EngineError::Case::analysisFailed);

    // Without a manual film base, the balance's inputs are the density points alone: it runs
    // while the film type is still worked out, on the points of a colour negative, the film
    // type nearly every negative turns out to have (kept when it does; another film type takes
    // no exponents).
    const auto balance = [&](const std::optional<ClippedChannelReconstruction>& plan,
                             const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points) {
        // Waited for outside the isolation, which would keep the calling thread from their
        // work: with one processor nothing else would ever do it.
        renders.wait();
        std::optional<std::array<double, 3>> exponents;
        if (balanceRaster)
            tbb::this_task_arena::isolate([&] {
                exponents = profileGammaOverrides(*balanceRaster, balanceCodes, plan, points, edgeExclusion,
                                                  options.clampedPreSaturation(), faces);
            });
        return exponents;
    };
    std::optional<DensityFindings> asColour;
    std::optional<std::array<double, 3>> exponentsAsColour;
    if (mayBalance && !options.filmBaseSample) {
        tbb::this_task_arena::isolate([&] { asColour = densityFindings(*histograms, *raster, area, true); });
        exponentsAsColour = balance(asColour->clip.reconstruction, {asColour->red, asColour->green, asColour->blue});
    }
    typing.wait();
    renders.wait();
    if (typingFailure)
        std::rethrow_exception(typingFailure);
    if (!detection)
        throw EngineError(EngineError::Case::analysisFailed);

    // 6. The film type the rest works with.
    QSFilmTypeClassification effective = detection->classification;
    if (options.filmType == FilmType::blackAndWhite)
        effective = QSFilmTypeClassification::blackAndWhite;
    else if (options.filmType == FilmType::colorNegative)
        effective = QSFilmTypeClassification::colorNegative;
    const bool isColor = effective == QSFilmTypeClassification::colorNegative;

    // 7–8. Clip evidence and density points.
    const bool balancedAsColour = asColour && isColor;
    const DensityFindings findings =
        balancedAsColour ? std::move(*asColour) : densityFindings(*histograms, *raster, area, isColor);
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection = *detection;
    analysis.luminance = findings.luminance;
    analysis.red = findings.red;
    analysis.green = findings.green;
    analysis.blue = findings.blue;
    analysis.clipEvidence = findings.clip.evidence;
    analysis.clippedChannelReconstruction = findings.clip.reconstruction;
    const ClipFindings& clip = findings.clip;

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
        const std::optional<std::array<double, 3>> exponents =
            balancedAsColour ? exponentsAsColour
                             : balance(clip.reconstruction, {analysis.red, analysis.green, analysis.blue});
        if (exponents) {
            analysis.red.gammaOverride = (*exponents)[0];
            analysis.green.gammaOverride = (*exponents)[1];
            analysis.blue.gammaOverride = (*exponents)[2];
        }
    }
    return analysis;
}

}  // namespace brisane
