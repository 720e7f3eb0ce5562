#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Brisane/io/DecodeJob.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

class HeavyLaneScheduler;

// The serial queues all loading work runs on. Three heavy lanes decode RAW and TIFF files
// through a scheduler ("com.orvel.Quessel.imageIO.heavy0" …); every other loading task (other
// decodes, downsampling, rotation, the folder walk) takes the light lanes
// ("com.orvel.Quessel.imageIO.light0" …) in turn.
class DecodeLanes {
public:
    static constexpr int heavyLaneCount = 3;

    // The process's lanes, made on first use and kept until the process ends.
    static DecodeLanes& shared();

    // A separate set of lanes (tests). Destroy it only once every job handed to it is done.
    explicit DecodeLanes(int lightLaneCount);
    ~DecodeLanes();
    DecodeLanes(const DecodeLanes&) = delete;
    DecodeLanes& operator=(const DecodeLanes&) = delete;

    int lightLaneCount() const { return static_cast<int>(lightLanes_.size()); }
    SerialQueue& heavyLane(int index) { return *heavyLanes_.at(static_cast<std::size_t>(index)); }
    SerialQueue& lightLane(int index) { return *lightLanes_.at(static_cast<std::size_t>(index)); }
    HeavyLaneScheduler& heavyScheduler() { return *scheduler_; }

    // The next light lane in turn: the first call uses lane 1, then 2, …, wrapping to 0.
    SerialQueue& nextLightQueue();

    // Whether the calling thread is one of these lanes (any lane, or a heavy one).
    bool isOnDecodeLane() const;
    bool isOnHeavyLane() const;

    // Runs `work` on the next light lane and blocks until it has returned its value or
    // thrown. Work asked for from one of these lanes runs right there, on the calling lane,
    // without taking a turn: a lane that blocked on another light lane could wait for itself
    // (the same lane) or for a lane that waits for it (two lanes asking of each other).
    template <typename Function>
    auto runOnNextLightLane(Function&& work) -> std::invoke_result_t<Function>
    {
        if (isOnDecodeLane())
            return work();
        return nextLightQueue().sync(std::forward<Function>(work));
    }

    // Sends a job to the heavy scheduler when the file's extension is a heavy one (the
    // priority matters only there), otherwise to the next light lane, where it is abandoned
    // instead of started if it was cancelled by then. A job cancelled before hand-over to a
    // light lane is abandoned on the calling thread.
    void enqueueDecode(const std::filesystem::path& url, DecodePriority priority, DecodeJob job);

private:
    std::vector<std::unique_ptr<SerialQueue>> heavyLanes_;
    std::vector<std::unique_ptr<SerialQueue>> lightLanes_;
    std::unique_ptr<HeavyLaneScheduler> scheduler_;
    std::mutex turnLock_;
    unsigned long long turnCounter_ = 0;
};

// The number of light lanes for a machine with this many active processors: all but two,
// and at least four.
int lightLaneCount(int activeProcessors);

}  // namespace brisane
