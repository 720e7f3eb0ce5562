// Converts one negative to a positive without the application, and says how long each step
// took: decode, analysis, export render, write (with the recipe's sidecar beside the result).
// The recipe is the default one: automatic film type, neutral profile, no edits.
//
// Usage: quessel_convert [--max-long-edge N] INPUT OUTPUT
//   OUTPUT's extension picks the format: .tif or .tiff gives a 16-bit LZW TIFF, .jpg or .jpeg a
//   full-quality JPEG. An existing OUTPUT is replaced, unless it is INPUT itself (the same file
//   under any name): that is refused before anything is read or written.
// Peak pixel memory is the most bitmap and engine buffer memory held at once: the decoded
// negative throughout, the engine's buffers of the analysis, then those of the export render
// together with the positive it fills. Peak resident memory is the whole process's.
// A measuring tool, not a feature of the application.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSFilmTypeClassification.h"
#include "bench/tools/TimedStep.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::optional<brisane::PositiveExportService::OutputFormat> formatFor(const fs::path& output)
{
    std::string extension = output.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".tif" || extension == ".tiff")
        return brisane::PositiveExportService::OutputFormat::tiff16();
    if (extension == ".jpg" || extension == ".jpeg")
        return brisane::PositiveExportService::OutputFormat::jpeg(brisane::PositiveExportService::fullSizeQuality);
    return std::nullopt;
}

// Whether `output` names the very file `input` is (same device and inode), through another
// path, a hard link or a symbolic link.
bool isSameFile(const fs::path& input, const fs::path& output)
{
    struct stat in, out;
    return ::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino;
}

double megabytes(std::int64_t bytes)
{
    return double(bytes) / 1e6;
}

std::int64_t bitmapBytes(const brisane::Image& image)
{
    return std::int64_t(image.bytesPerRow()) * image.height();
}

int usage()
{
    std::fprintf(stderr, "usage: quessel_convert [--max-long-edge N] INPUT OUTPUT(.tif|.tiff|.jpg|.jpeg)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<int> maxLongEdge;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--max-long-edge") {
        maxLongEdge = std::atoi(argv[2]);
        first = 3;
    }
    if (argc - first != 2)
        return usage();
    const fs::path input = argv[first];
    const fs::path output = fs::absolute(argv[first + 1]);
    const auto format = formatFor(output);
    if (!format)
        return usage();
    if (isSameFile(input, output)) {
        std::fprintf(stderr, "quessel_convert: %s is the input file itself; nothing was written\n", argv[first + 1]);
        return 2;
    }

    try {
        const auto start = Clock::now();
        brisane::CoreImageConversionEngine engine(true);

        const brisane::Image negative =
            timedStep("decode", 16, [&] { return brisane::loadFullResolution(input, brisane::DecodePriority::fullResolution); });
        brisane::PixelBuffer::resetPeakBytes();
        const brisane::NegativeAutoAnalysis analysis = timedStep("analysis", 16, [&] { return engine.analyze(negative); });
        const std::int64_t analysisPeak = brisane::PixelBuffer::peakBytes();

        brisane::NegativeConversionRecipe recipe;
        recipe.qsAnalysisVersion = brisane::CoreImageConversionEngine::qsAnalysisVersion;
        recipe.qsFilmTypeDetection = analysis.filmTypeDetection;

        brisane::PixelBuffer::resetPeakBytes();
        const brisane::Image positive = timedStep("export render", 16, [&] {
            return engine.renderExport(negative, recipe, analysis, maxLongEdge, brisane::ComponentMaskBitmaps{});
        });
        const std::int64_t renderPeak = brisane::PixelBuffer::peakBytes();
        const std::int64_t peakPixelBytes =
            bitmapBytes(negative) + std::max(analysisPeak, renderPeak + bitmapBytes(positive));

        brisane::PositiveExportOptions options;
        options.destination = output;
        options.destinationIdentityWhenChosen = brisane::AtomicExportFileWriter::existingFileIdentity(output);
        options.destinationExistedWhenChosen = options.destinationIdentityWhenChosen.has_value();
        options.recipe = brisane::sidecarRecipeFrom(recipe);
        const fs::path written = timedStep("write", 16, [&] {
            return brisane::PositiveExportService::write(positive, input, output.parent_path(), *format, options);
        });

        const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::fprintf(stderr, "%-16s %9.1f ms\n", "total", total);
        std::fprintf(stderr, "film type        %s\n",
                     std::string(brisane::toString(analysis.filmTypeDetection.classification)).c_str());
        std::fprintf(stderr, "size             %d x %d -> %d x %d\n", negative.width(), negative.height(),
                     positive.width(), positive.height());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "peak pixel memory %.1f MB (negative %.1f, analysis buffers %.1f, render buffers %.1f, "
                     "positive %.1f)\n",
                     megabytes(peakPixelBytes), megabytes(bitmapBytes(negative)), megabytes(analysisPeak),
                     megabytes(renderPeak), megabytes(bitmapBytes(positive)));
        std::fprintf(stderr, "peak resident memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
        std::printf("%s\n", written.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quessel_convert: %s\n", error.what());
        return 1;
    }
}
