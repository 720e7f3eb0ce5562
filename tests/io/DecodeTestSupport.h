#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Brisane/io/DecodeJob.h"
#include "tests/support/HangBackstop.h"

namespace brisane::test {

// A one-shot gate a fake job can wait at until the test opens it.
class Gate {
public:
    void open() { promise_.set_value(); }
    void wait() const { opened_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
};

// What fake jobs did, in order, with a way to wait for a given number of events.
class EventLog {
public:
    void add(std::string event)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    // Waits (until the hang backstop) until at least `count` events were logged, and returns them.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        bool reached = changed_.wait_for(lock, quessel::test::hangBackstop, [&] { return events_.size() >= count; });
        EXPECT_TRUE(reached) << "only " << events_.size() << " of " << count << " events";
        return events_;
    }

    std::vector<std::string> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A fake decode job: logs "start NAME" (then waits at the gate, if any, and logs "end NAME")
// or "abandon NAME".
inline DecodeJob fakeJob(EventLog& log, const std::string& name, Gate* gate = nullptr,
                         std::shared_ptr<DecodeCancellationFlag> flag = nullptr)
{
    DecodeJob job;
    job.cancellation = std::move(flag);
    job.start = [&log, name, gate] {
        log.add("start " + name);
        if (gate) {
            gate->wait();
            log.add("end " + name);
        }
    };
    job.abandon = [&log, name] { log.add("abandon " + name); };
    return job;
}

}  // namespace brisane::test
