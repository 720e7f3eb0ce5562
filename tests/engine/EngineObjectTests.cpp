/*
 * Holds fixed what the engine shows apart from rendered pixels: error sentences, version strings,
 * queues and contexts, stage counters, the cancellation flag and the colour spaces. Texts and
 * versions are compared as whole literals, so a change to one has to be made here as well. The
 * counters and the set of known profiles belong to the class rather than to an engine, so their
 * tests compare with a count or an address taken in the same test.
 */
#include <gtest/gtest.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/NegativeColorSpace.h"
#include "Brisane/engine/RenderCancellationFlag.h"

namespace brisane {
namespace {

TEST(EngineError, sentencesAreExact)
{
    struct Row {
        EngineError error;
        const char* sentence;
    };
    const Row rows[] = {
        {EngineError::unknownProfileVersion("qs-profile-v5"),
         "This frame was saved by a newer version of Quessel (conversion profile qs-profile-v5). It cannot be shown or "
         "exported by this version. Update Quessel to open it."},
        {EngineError(EngineError::Case::renderFailed), "Preview render failed"},
        {EngineError(EngineError::Case::analysisFailed), "Scan analysis failed"},
        {EngineError(EngineError::Case::filmTypeAnalysisRequired), "Automatic film-type analysis is required before conversion."},
        {EngineError(EngineError::Case::exportRenderFailed), "The image could not be rendered for export. Nothing was written."},
    };
    // Each sentence is read both ways, through what() and errorDescription(), so the two cannot
    // drift apart.
    for (const Row& row : rows) {
        EXPECT_STREQ(row.error.what(), row.sentence);
        EXPECT_EQ(row.error.errorDescription(), row.sentence);
    }
    EXPECT_EQ(EngineError::unknownProfileVersion("x").profileVersion(), "x");
    // Both errors are the same case, so equality has to compare the stored version too.
    EXPECT_FALSE(EngineError::unknownProfileVersion("a") == EngineError::unknownProfileVersion("b"));
}

TEST(CoreImageConversionEngine, versionsAndKnownProfiles)
{
    EXPECT_STREQ(CoreImageConversionEngine::qsAnalysisVersion, "qs-analysis-v7");
    EXPECT_STREQ(CoreImageConversionEngine::qsFilmTypeDetectorVersion, "qs-film-type-v2");
    EXPECT_STREQ(CoreImageConversionEngine::qsConversionProfileVersion, "qs-profile-v4");
    const auto& known = CoreImageConversionEngine::knownConversionProfileVersions();
    // The set is compared as a whole, so a new profile version must be added here, and the current
    // one must stay a member.
    EXPECT_EQ(known, (std::set<std::string>{"qs-profile-v1", "qs-profile-v2", "qs-profile-v3", "qs-profile-v4"}));
    EXPECT_TRUE(known.count(CoreImageConversionEngine::qsConversionProfileVersion));
    EXPECT_FALSE(known.count("qs-profile-v5"));
    EXPECT_EQ(&known, &CoreImageConversionEngine::knownConversionProfileVersions());  // built once
    EXPECT_EQ(CoreImageConversionEngine::printGamma, 0.6);
    EXPECT_EQ(CoreImageConversionEngine::toe, 0.12);
}

TEST(CoreImageConversionEngine, aNewEngineOwnsItsQueuesLaneAndContexts)
{
    CoreImageConversionEngine first(true);
    CoreImageConversionEngine second(false);
    EXPECT_TRUE(first.hardSceneMasksAtZeroEdge());
    EXPECT_FALSE(second.hardSceneMasksAtZeroEdge());
    EXPECT_EQ(first.renderQueue().label(), "com.orvel.Quessel.render");
    EXPECT_EQ(first.pipelineLane().queue().label(), "com.orvel.Quessel.pipeline");
    // Labels are only text and could repeat between engines, so separate ownership is shown by
    // comparing addresses.
    EXPECT_NE(&first.renderQueue(), &second.renderQueue());
    EXPECT_NE(&first.pipelineLane(), &second.pipelineLane());
    // Neither context caches intermediates; of the two, only the white balance context uses the
    // software renderer.
    EXPECT_FALSE(first.context().options().cacheIntermediates);
    EXPECT_FALSE(first.context().options().softwareRenderer);
    EXPECT_FALSE(first.whiteBalanceContext().options().cacheIntermediates);
    EXPECT_TRUE(first.whiteBalanceContext().options().softwareRenderer);
}

TEST(CoreImageConversionEngine, theLaneRunsNestedJobsInPlaceInsteadOfWaitingForItself)
{
    CoreImageConversionEngine engine(true);
    // run hands back what its job returns, so the 7 passes through both levels. isCurrent is true
    // inside the job and false again for the caller once run has returned.
    int value = engine.pipelineLane().run([&] {
        EXPECT_TRUE(engine.pipelineLane().isCurrent());
        return engine.pipelineLane().run([] { return 7; });  // would deadlock as a plain sync
    });
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(engine.pipelineLane().isCurrent());
}

TEST(CoreImageConversionEngine, stageCountersOnlyGrow)
{
    // The counters are static, and other tests in the same process may already have raised them,
    // so the test checks a step of exactly 1 and not a total.
    auto before = CoreImageConversionEngine::luminanceStageEngagementCount();
    CoreImageConversionEngine::recordLuminanceStageEngagement();
    EXPECT_EQ(CoreImageConversionEngine::luminanceStageEngagementCount(), before + 1);
    auto clipped = CoreImageConversionEngine::clippedChannelStageEngagementCount();
    CoreImageConversionEngine::recordClippedChannelStageEngagement();
    EXPECT_EQ(CoreImageConversionEngine::clippedChannelStageEngagementCount(), clipped + 1);
}

TEST(RenderCancellationFlag, startsClearAndStaysSet)
{
    RenderCancellationFlag flag;
    EXPECT_FALSE(flag.value());
    // value() and the atomic reached through flag() must agree both before and after set(), since
    // a reader may hold either.
    EXPECT_FALSE(flag.flag()->load());
    flag.set();
    EXPECT_TRUE(flag.value());
    EXPECT_TRUE(flag.flag()->load());
}

TEST(NegativeColorSpace, namesDisplayP3AndItsLinearForm)
{
    // Both forms share the same primaries and differ in the transfer curve, so swapping them would
    // leave black and white in place and shift the tones between.
    EXPECT_EQ(NegativeColorSpace::encoded(), ColorSpace::displayP3());
    EXPECT_EQ(NegativeColorSpace::linear(), ColorSpace::linearDisplayP3());
}

}  // namespace
}  // namespace brisane
