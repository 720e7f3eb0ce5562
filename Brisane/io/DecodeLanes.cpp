#include "Brisane/io/DecodeLanes.h"

#include <algorithm>
#include <string>

#include "Brisane/io/HeavyLaneScheduler.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

int lightLaneCount(int activeProcessors)
{
    return std::max(activeProcessors - 2, 4);
}

DecodeLanes& DecodeLanes::shared()
{
    // Never destroyed: a decode may still be waiting on a lane while the process exits.
    static DecodeLanes* lanes = new DecodeLanes(brisane::lightLaneCount(activeProcessorCount()));
    return *lanes;
}

DecodeLanes::DecodeLanes(int lightCount)
{
    for (int index = 0; index < heavyLaneCount; ++index)
        heavyLanes_.push_back(std::make_unique<SerialQueue>("com.orvel.Quessel.imageIO.heavy" + std::to_string(index)));
    for (int index = 0; index < std::max(lightCount, 1); ++index)
        lightLanes_.push_back(std::make_unique<SerialQueue>("com.orvel.Quessel.imageIO.light" + std::to_string(index)));
    std::vector<SerialQueue*> heavy;
    for (auto& lane : heavyLanes_)
        heavy.push_back(lane.get());
    scheduler_ = std::make_unique<HeavyLaneScheduler>(std::move(heavy));
}

DecodeLanes::~DecodeLanes()
{
    // Let every lane run dry before any is destroyed, since a running job may still look
    // at the lanes. Light work may hand decodes to the heavy lanes (never the other way
    // round), so the light lanes go first. A finishing heavy job hands the next waiting one
    // to a lane: run the heavy lanes until none holds or waits for a job.
    for (auto& lane : lightLanes_)
        lane->sync([] {});
    while (!scheduler_->isIdle())
        for (auto& lane : heavyLanes_)
            lane->sync([] {});
    for (auto& lane : heavyLanes_)
        lane->sync([] {});  // the last finishing job has returned
    lightLanes_.clear();
    heavyLanes_.clear();
    scheduler_.reset();
}

bool DecodeLanes::isOnHeavyLane() const
{
    return std::any_of(heavyLanes_.begin(), heavyLanes_.end(), [](const auto& lane) { return lane->isCurrent(); });
}

bool DecodeLanes::isOnDecodeLane() const
{
    return isOnHeavyLane()
        || std::any_of(lightLanes_.begin(), lightLanes_.end(), [](const auto& lane) { return lane->isCurrent(); });
}

SerialQueue& DecodeLanes::nextLightQueue()
{
    std::lock_guard lock(turnLock_);
    ++turnCounter_;
    return *lightLanes_[static_cast<std::size_t>(turnCounter_ % lightLanes_.size())];
}

void DecodeLanes::enqueueDecode(const std::filesystem::path& url, DecodePriority priority, DecodeJob job)
{
    if (isHeavyDecodeFile(url)) {
        scheduler_->enqueue(std::move(job), priority);
        return;
    }
    if (job.isCancelled()) {
        job.abandon();
        return;
    }
    nextLightQueue().async([job = std::move(job)] {
        try {
            if (job.isCancelled())
                job.abandon();
            else
                job.start();
        } catch (...) {
            // A job hands its own errors to its caller; nothing may end the lane's thread.
        }
    });
}

}  // namespace brisane
