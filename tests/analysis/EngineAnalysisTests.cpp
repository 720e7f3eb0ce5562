/*
 * Checks the engine's entry points for analysis: the default options, film base sampling, the
 * choice of film type, and above all that analyses run one after another on the render queue. For
 * the queue, a face detector that records its own calls is passed in, and several threads start
 * analyses at once. A second test blocks the queue and shows that an analysis waits until it is
 * released. The film type test needs no image, only recipes and hand-made verdicts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;
using namespace std::chrono_literals;

namespace {

// Records whether it is called on the engine's render queue and how many calls overlap.
class WatchingFaces final : public FaceRectangleDetector {
public:
    explicit WatchingFaces(CoreImageConversionEngine& engine) : engine_(engine) {}
    std::vector<Rect> detectFaceRectangles(const Image&) const override
    {
        // The method is const and may be entered from several threads, so its counters are mutable
        // atomics.
        ++calls;
        if (!engine_.renderQueue().isCurrent())
            offQueue = true;
        int now = ++active;
        int seen = maximum.load();
        // Raises the maximum without a lock. When the exchange fails, seen is reloaded with the
        // current value, so the loop ends once the maximum is at least now, whichever thread
        // stored it.
        while (now > seen && !maximum.compare_exchange_weak(seen, now)) {
        }
        // Keeps the call open for 20 ms, so that analyses running side by side would be inside it
        // together and push the maximum above 1.
        std::this_thread::sleep_for(20ms);
        --active;
        return {};
    }
    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> active{0};
    mutable std::atomic<int> maximum{0};
    mutable std::atomic<bool> offQueue{false};

private:
    CoreImageConversionEngine& engine_;
};

// A colour negative whose blue densities curve away from red and green: the profile stage
// needs more than one pass, so it looks for faces.
Image castNegative()
{
    // The integer division gives blocks of 4 by 4 pixels with one density each. Red and green
    // share the density n, while blue uses n^1.6, which no constant factor between the channels
    // can match.
    return imageOf(96, 64, [](int x, int y) {
        double n = 0.1 + 0.8 * noise(x / 4, y / 4, 3);
        auto t = [](double d) { return 0.5 * std::pow(10.0, -2.0 * d); };
        return Linear{t(n), t(n), t(std::pow(n, 1.6))};
    });
}

QSAnalysisOptions colourOptions()
{
    QSAnalysisOptions o;
    o.filmType = FilmType::colorNegative;
    return o;
}

}  // namespace

TEST(EngineAnalysis, AnalyzeUsesTheCompatibilityDefaults)
{
    CoreImageConversionEngine engine(false);
    Image source = imageOf(120, 80, negativePattern(120, 80, {{0.8, 0.45, 0.25}, 3, true}));
    // The source is analysed twice, so this also requires that equal input gives an equal result.
    EXPECT_EQ(engine.analyze(source), engine.qsAnalyzeNegative(source, QSAnalysisOptions::compatibilityDefault()));
}

TEST(EngineAnalysis, AnalysesRunOneAtATimeOnTheRenderQueue)
{
    CoreImageConversionEngine engine(false);
    WatchingFaces faces(engine);
    const Image source = castNegative();
    std::vector<std::thread> callers;
    std::vector<NegativeAutoAnalysis> results(4);
    // The results are sized before the threads start and each thread writes only its own element,
    // so they need no lock. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < results.size(); ++i)
        callers.emplace_back([&, i] { results[i] = engine.qsAnalyzeNegative(source, colourOptions(), &faces); });
    for (auto& caller : callers)
        caller.join();
    // Each of the four analyses must have looked for faces at least once; without any call the
    // check for the right queue would pass without having tested anything.
    EXPECT_GE(faces.calls.load(), 4);
    EXPECT_EQ(faces.maximum.load(), 1) << "analyses overlapped";
    EXPECT_FALSE(faces.offQueue.load());
    for (const auto& result : results)
        EXPECT_EQ(result, results.front());
    EXPECT_TRUE(results.front().blue.gammaOverride);
}

TEST(EngineAnalysis, AnalysisWaitsForWorkAlreadyOnTheRenderQueue)
{
    CoreImageConversionEngine engine(false);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the render queue until the promise is fulfilled. The job holds its own copy of the
    // shared future.
    engine.renderQueue().async([released] { released.wait(); });
    const Image source = castNegative();
    // The explicit launch policy matters: a deferred call would not start by itself, and wait_for
    // would report deferred instead of timeout.
    auto analysis = std::async(std::launch::async, [&] { return engine.analyze(source); });
    // An expectation that does not leave the test is needed here. Returning before the release
    // would destroy the analysis future first, and its destructor would wait for work that is
    // still blocked.
    EXPECT_EQ(analysis.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(analysis.wait_for(10s), std::future_status::ready);
    EXPECT_NO_THROW(analysis.get());
}

TEST(EngineAnalysis, FilmBaseSamplingThroughTheEngine)
{
    CoreImageConversionEngine engine(false);
    Image base = imageOf(200, 100, [](int, int) { return Linear{0.8, 0.45, 0.25}; });
    FilmBaseSample sample = engine.qsFilmBaseSample(base, CGRectCodable(0.1, 0.1, 0.2, 0.2));
    EXPECT_EQ(sample.measuredColorSpace, std::optional<std::string>("display-p3"));
    EXPECT_EQ(sample.normalizedRect, CGRectCodable(0.1, 0.1, 0.2, 0.2));
    try {
        // The patch is half the image high but only 0.01 · 200 = 2 pixels wide, so a large height
        // does not make up for a small width.
        engine.qsFilmBaseSample(base, CGRectCodable(0.1, 0.1, 0.01, 0.5));
        ADD_FAILURE() << "no error";
    } catch (const QSFilmBaseSampleError& error) {
        EXPECT_STREQ(error.what(), "Drag over a larger patch of clear, unexposed film.");
    }
}

TEST(EngineAnalysis, ResolvedFilmType)
{
    NegativeAutoAnalysis uncertain;
    uncertain.filmTypeDetection.classification = QSFilmTypeClassification::uncertain;
    NegativeAutoAnalysis colour;
    colour.filmTypeDetection.classification = QSFilmTypeClassification::colorNegative;
    auto recipe = [](ConversionStage stage, FilmType type) {
        NegativeConversionRecipe r;
        r.conversionStage = stage;
        r.filmType = type;
        return r;
    };
    // The identity stage ignores the chosen film type and needs no analysis. Otherwise a chosen
    // type beats the verdict, and an uncertain verdict is converted as black and white, although
    // detectedFilmType still reports automatic for it.
    struct Row {
        const char* name;
        NegativeConversionRecipe recipe;
        const NegativeAutoAnalysis* analysis;
        FilmType expected;
    } rows[] = {
        {"identity stage", recipe(ConversionStage::identity, FilmType::blackAndWhite), nullptr, FilmType::colorNegative},
        {"chosen film type", recipe(ConversionStage::logDensity, FilmType::blackAndWhite), &colour,
         FilmType::blackAndWhite},
        {"automatic, colour verdict", recipe(ConversionStage::logDensity, FilmType::automatic), &colour,
         FilmType::colorNegative},
        {"automatic, uncertain verdict", recipe(ConversionStage::logDensity, FilmType::automatic), &uncertain,
         FilmType::blackAndWhite},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CoreImageConversionEngine::resolvedFilmType(row.recipe, row.analysis), row.expected) << row.name;
    EXPECT_EQ(uncertain.detectedFilmType(), FilmType::automatic);
    try {
        // Automatic is the one choice here that cannot be resolved without an analysis, so a null
        // pointer raises an error instead of a guess.
        CoreImageConversionEngine::resolvedFilmType(recipe(ConversionStage::logDensity, FilmType::automatic), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.errorCase(), EngineError::Case::filmTypeAnalysisRequired);
        EXPECT_STREQ(error.what(), "Automatic film-type analysis is required before conversion.");
    }
}
