/*
 * Sets up an engine's contexts and queue, lists the accepted profile versions, forwards the
 * density curve with the profile's constants, and keeps three stage counters. The counters belong
 * to the process, not to an engine, so renders of different engines raise the same values.
 */
#include "Brisane/engine/CoreImageConversionEngine.h"

#include <mutex>

#include "Brisane/engine/EngineNumerics.h"

namespace brisane {

namespace {

struct GuardedCount {
    std::mutex mutex;
    std::int64_t value = 0;
    std::int64_t read()
    {
        std::lock_guard lock(mutex);
        return value;
    }
    // Reading, adding and writing back under one lock keeps simultaneous increments from being
    // lost.
    void increment()
    {
        std::lock_guard lock(mutex);
        ++value;
    }
};

GuardedCount& clippedChannelCount()
{
    static GuardedCount count;
    return count;
}

GuardedCount& luminanceCount()
{
    static GuardedCount count;
    return count;
}

GuardedCount& dehazeEvidenceCount()
{
    static GuardedCount count;
    return count;
}

}  // namespace

const std::set<std::string>& CoreImageConversionEngine::knownConversionProfileVersions()
{
    // A new qsConversionProfileVersion must be added here too, or planBaseInversion refuses warm-
    // and clean-lab colour negatives stamped with it.
    static const std::set<std::string> versions{"qs-profile-v1", "qs-profile-v2", "qs-profile-v3", "qs-profile-v4"};
    return versions;
}

CoreImageConversionEngine::CoreImageConversionEngine(bool hardSceneMasksAtZeroEdge)
    : hardSceneMasksAtZeroEdge_(hardSceneMasksAtZeroEdge),
      context_(RenderContext::Options{false, false}),
      whiteBalanceContext_(RenderContext::Options{false, true}),
      renderQueue_(renderQueueLabel)
{
}

double CoreImageConversionEngine::densityCurve(double t, double tWhite, double tBase, std::optional<double> gammaOverride)
{
    // The namespace qualifier is needed: unqualified, the name finds only this class's
    // four-argument member.
    return brisane::densityCurve(t, tWhite, tBase, gammaOverride, printGamma, toe);
}

// Nothing resets the counts, so compare two reads: 5 before and 7 after means two engagements, by
// whichever engine.
std::int64_t CoreImageConversionEngine::clippedChannelStageEngagementCount() { return clippedChannelCount().read(); }
std::int64_t CoreImageConversionEngine::luminanceStageEngagementCount() { return luminanceCount().read(); }
void CoreImageConversionEngine::recordClippedChannelStageEngagement() { clippedChannelCount().increment(); }
void CoreImageConversionEngine::recordLuminanceStageEngagement() { luminanceCount().increment(); }
std::int64_t CoreImageConversionEngine::dehazeEvidenceComputationCount() { return dehazeEvidenceCount().read(); }
void CoreImageConversionEngine::recordDehazeEvidenceComputation() { dehazeEvidenceCount().increment(); }

}  // namespace brisane
