#pragma once

#include <mutex>

#include <tbb/task_arena.h>

namespace brisane {

// Runs `work` once for `flag`. Work done under a once (or a lock) that starts parallel loops is
// isolated: while a thread waits for its loop it may otherwise pick up another task of the same
// analysis, which then waits for this very once on the same thread and never returns.
template <typename Work>
void onceIsolated(std::once_flag& flag, Work&& work)
{
    std::call_once(flag, [&] { tbb::this_task_arena::isolate(work); });
}

}  // namespace brisane
