// Converts one negative to a positive without the application, and says how long each step
// took: decode, analysis, export render, write (with the recipe's sidecar beside the result).
// The recipe is the default one: automatic film type, neutral profile, no edits.
//
// Usage: quessel_convert [--max-long-edge N] INPUT OUTPUT
//   OUTPUT's extension picks the format: .tif or .tiff gives a 16-bit LZW TIFF, .jpg or .jpeg a
//   full-quality JPEG. An existing OUTPUT is replaced.
// A measuring tool, not a feature of the application.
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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

template <typename Function>
auto timed(const char* what, Function&& function)
{
    const auto start = Clock::now();
    auto result = function();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::fprintf(stderr, "%-16s %9.1f ms\n", what, ms);
    return result;
}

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

    try {
        const auto start = Clock::now();
        brisane::PixelBuffer::resetPeakBytes();
        brisane::CoreImageConversionEngine engine(true);

        const brisane::Image negative =
            timed("decode", [&] { return brisane::loadFullResolution(input, brisane::DecodePriority::fullResolution); });
        const brisane::NegativeAutoAnalysis analysis = timed("analysis", [&] { return engine.analyze(negative); });

        brisane::NegativeConversionRecipe recipe;
        recipe.qsAnalysisVersion = brisane::CoreImageConversionEngine::qsAnalysisVersion;
        recipe.qsFilmTypeDetection = analysis.filmTypeDetection;

        const brisane::Image positive = timed("export render", [&] {
            return engine.renderExport(negative, recipe, analysis, maxLongEdge, brisane::ComponentMaskBitmaps{});
        });

        brisane::PositiveExportOptions options;
        options.destination = output;
        options.destinationIdentityWhenChosen = brisane::AtomicExportFileWriter::existingFileIdentity(output);
        options.destinationExistedWhenChosen = options.destinationIdentityWhenChosen.has_value();
        options.recipe = brisane::sidecarRecipeFrom(recipe);
        const fs::path written = timed("write", [&] {
            return brisane::PositiveExportService::write(positive, input, output.parent_path(), *format, options);
        });

        const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::fprintf(stderr, "%-16s %9.1f ms\n", "total", total);
        std::fprintf(stderr, "film type        %s\n",
                     std::string(brisane::toString(analysis.filmTypeDetection.classification)).c_str());
        std::fprintf(stderr, "size             %d x %d -> %d x %d\n", negative.width(), negative.height(),
                     positive.width(), positive.height());
        std::fprintf(stderr, "peak pixel memory %.1f MB\n", double(brisane::PixelBuffer::peakBytes()) / 1e6);
        std::printf("%s\n", written.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quessel_convert: %s\n", error.what());
        return 1;
    }
}
