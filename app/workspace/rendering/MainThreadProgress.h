#pragma once

// A progress handler for the retouching library's queues that hands each report to the main
// thread as a step of its own, in order and without merging. Reports still on their way when
// the holder ends (the task finished, or was destroyed with its model) are dropped.

#include <functional>
#include <memory>

#include "app/platform/Scheduler.h"

namespace quessel {

class MainThreadProgress {
public:
    MainThreadProgress(Scheduler& scheduler, std::function<void(double)> report)
        : link_(std::make_shared<Link>(Link{scheduler, std::move(report), true}))
    {
    }
    ~MainThreadProgress() { link_->connected = false; }
    MainThreadProgress(const MainThreadProgress&) = delete;
    MainThreadProgress& operator=(const MainThreadProgress&) = delete;

    // Any thread.
    std::function<void(double)> handler() const
    {
        return [link = link_](double fraction) {
            link->scheduler.post([link, fraction] {
                if (link->connected)
                    link->report(fraction);
            });
        };
    }

private:
    struct Link {
        Scheduler& scheduler;
        std::function<void(double)> report;  // main thread only, as `connected`
        bool connected;
    };
    std::shared_ptr<Link> link_;
};

}  // namespace quessel
