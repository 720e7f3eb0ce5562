#pragma once

// Work that should leave the processors to other work running beside it. The parallel loops of
// `work` run in a low-priority arena: the library's worker threads serve the loops of every other
// arena first and come to these only when the others have nothing for them, while the calling
// thread keeps working on them all along, so the work never stalls. Exceptions pass through.
// runsBehindOtherWork() tells, on the calling thread, whether it is inside such work.

#include <type_traits>
#include <utility>

#include <tbb/task_arena.h>

namespace brisane {

namespace detail {
inline thread_local int behindOtherWorkDepth = 0;
}

inline bool runsBehindOtherWork()
{
    return detail::behindOtherWorkDepth > 0;
}

template <typename Work>
std::invoke_result_t<Work&> runBehindOtherWork(Work&& work)
{
    struct Depth {
        Depth() { ++detail::behindOtherWorkDepth; }
        ~Depth() { --detail::behindOtherWorkDepth; }
    } depth;
    tbb::task_arena arena(tbb::task_arena::automatic, 1, tbb::task_arena::priority::low);
    return arena.execute(std::forward<Work>(work));
}

}  // namespace brisane
