#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quessel {

// A bounded pool of threads for blocking calls. Jobs run in submission order on at most
// `threadLimit` threads, which are started only when a job finds none idle; beyond that jobs
// wait in line, so a thousand queued jobs add no thread.
class WorkerPool {
public:
    WorkerPool(std::string name, int threadLimit);
    ~WorkerPool();  // drops the jobs not started yet and waits for the running ones
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);  // any thread

    const std::string& name() const { return name_; }
    int threadLimit() const { return threadLimit_; }
    int threadCount() const;  // threads started so far

private:
    void run();

    std::string name_;
    int threadLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    int idleThreads_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quessel
