#include "Brisane/io/DecodeRequest.h"

#include <future>
#include <stdexcept>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/HeavyLaneScheduler.h"
#include "Brisane/io/SourceFileTypes.h"

namespace brisane {

Image runDecodeRequest(DecodeLanes& lanes, const std::filesystem::path& url, DecodePriority priority,
                       const std::optional<CancellationToken>& cancellation, std::function<Image()> decode)
{
    if (lanes.isOnHeavyLane() && isHeavyDecodeFile(url))
        throw std::logic_error("A heavy decode was requested from a heavy decode lane: " + url.filename().string());

    auto result = std::make_shared<std::promise<Image>>();
    std::future<Image> delivered = result->get_future();

    DecodeJob job;
    job.start = [result, decode = std::move(decode)] {
        try {
            result->set_value(decode());
        } catch (...) {
            result->set_exception(std::current_exception());
        }
    };
    job.abandon = [result] { result->set_exception(std::make_exception_ptr(CancellationError())); };

    CancellationRegistration handler;
    if (cancellation) {
        job.cancellation = std::make_shared<DecodeCancellationFlag>();
        // The flag is set (and its lock released) before the scheduler lock is taken.
        handler = cancellation->onCancel([flag = job.cancellation, scheduler = &lanes.heavyScheduler()] {
            flag->set();
            scheduler->cancel(flag);
        });
    }

    // A lane that blocked on the lanes could end up waiting for itself. Waits therefore only
    // ever go from a light lane to the heavy lanes: a light decode asked for on a lane runs
    // right there, and a heavy lane never waits for another heavy decode.
    if (lanes.isOnDecodeLane() && !isHeavyDecodeFile(url)) {
        if (job.isCancelled())
            job.abandon();
        else
            job.start();
    } else {
        lanes.enqueueDecode(url, priority, std::move(job));
    }
    Image image;
    try {
        image = delivered.get();
    } catch (...) {
        handler.reset();
        throw;
    }
    handler.reset();
    return image;
}

}  // namespace brisane
