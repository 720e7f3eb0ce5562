/*
 * Runs a file's header read on a queue and passes its result, possibly empty, back to the awaiting
 * caller.
 */
#include "app/workspace/export/ExportHeaderRead.h"

#include "Brisane/io/HeaderLongEdge.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/Tasks.h"
#include "app/workspace/export/ExportQueues.h"

namespace quessel {

Task<std::optional<std::int64_t>> readHeaderLongEdge(std::filesystem::path url)
{
    // The path is captured by copy, so the queued read holds no reference into this coroutine's
    // frame.
    auto read = [url] { return brisane::headerLongEdge(url); };
    std::optional<std::int64_t> longEdge = co_await onQueue(exportHeaderReadQueue(), std::move(read));
    co_return longEdge;
}

}  // namespace quessel
