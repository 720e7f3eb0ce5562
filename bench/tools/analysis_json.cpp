// The automatic analysis of each file given, printed as its stored JSON form (one object per
// file, keyed by the path), to compare the results of two builds member by member. A path after
// --synthetic is first written as the benchmarks' synthetic 6000 × 4000 16-bit TIFF negative.
// ANALYSIS_REPEAT=n analyses each file n times (to count what one analysis costs, e.g. its page
// faults with perf stat, against n = 1).
//   build/bench/analysis_json ../shared/testdata/negatives/colour/*.jpg > after.json
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/NegativeAnalysis.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/JsonValue.h"
#include "Brisane/platform/JsonWriter.h"
#include "bench/app/SyntheticNegativeFile.h"

using namespace brisane;

int main(int argc, char** argv)
{
    JsonValue all = JsonValue::object();
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--synthetic") == 0 && index + 1 < argc) {
            ++index;
            quessel::bench::writeSyntheticNegative(argv[index], 6000, 4000);
        }
        const Image source = loadFullResolution(argv[index], DecodePriority::fullResolution);
        const int repeat = std::getenv("ANALYSIS_REPEAT") ? std::atoi(std::getenv("ANALYSIS_REPEAT")) : 1;
        for (int r = 1; r < repeat; ++r)
            performNegativeAnalysis(source, QSAnalysisOptions::compatibilityDefault(), defaultFaceRectangleDetector());
        const NegativeAutoAnalysis analysis = performNegativeAnalysis(
            source, QSAnalysisOptions::compatibilityDefault(), defaultFaceRectangleDetector());
        all.set(argv[index], analysis.toJson());
    }
    std::printf("%s\n", writeJson(all, JsonKeyOrder::caseInsensitiveNumeric).c_str());
}
