/*
 * Stands in for what surrounds the export sheet: the constructor fills the inputs and services
 * with callbacks that note what the sheet does. Where the sheet waits for a result, the callback
 * stores an answerer and hands back the pending answer. The answer methods later take the oldest
 * stored one, resolve it and run the scheduler until idle, so the sheet has reacted when they
 * return. The callbacks hold the bench's address, so it must not move and must outlive the sheets
 * built on it.
 */
#include "ExportSheetTestBench.h"

#include <gtest/gtest.h>

namespace quessel::test {

namespace {

// Turns a pending answer into the task that the listing, chooser and header callbacks return. The
// answer is taken by value so that the coroutine keeps its own after the callback has returned.
template <typename T>
Task<T> awaitAnswer(Answer<T> answer)
{
    co_return co_await answer;
}

// Requests are stored in order of arrival, so the first match is the oldest, and two requests for
// one path are answered in turn. A path nobody waits for fails the test.
template <typename T, typename Waiting>
void answerOldest(std::vector<Waiting>& waiting, const std::filesystem::path& key, T value)
{
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->key == key) {
            // The answerer is copied out and its entry erased before answering, so that a new
            // request made in response could add to the list without disturbing this loop.
            auto answerer = it->answerer;
            waiting.erase(it);
            answerer.answer(std::move(value));
            return;
        }
    }
    ADD_FAILURE() << "nothing waits for " << key;
}

}  // namespace

ExportSheetTestBench::ExportSheetTestBench(std::size_t frameCount)
{
    for (std::size_t index = 0; index < frameCount; ++index) {
        const brisane::Uuid id = brisane::Uuid::random();
        ids.push_back(id);
        const std::string name = "frame" + std::to_string(index + 1);
        // Labels count from 1, matching the paths of sourceOf(): index 0 is "frame1" and
        // "/scans/frame1.tif".
        inputs.items.push_back({.id = id, .label = name, .displayLabel = name + ".tif", .thumbnail = {}});
    }
    inputs.sourceURLProvider = [this](const brisane::Uuid& id) -> std::optional<std::filesystem::path> {
        for (std::size_t index = 0; index < ids.size(); ++index) {
            if (ids[index] == id)
                return sourceOf(index);
        }
        return std::nullopt;
    };
    inputs.existingNames = [this](std::filesystem::path folder) {
        listingRequests.push_back(folder);
        auto [answer, answerer] = makeAnswer<std::unordered_set<std::string>>();
        listings_.push_back({folder, answerer});
        return awaitAnswer(std::move(answer));
    };
    inputs.chooseFolder = [this] {
        ++chooserRequests;
        auto [answer, answerer] = makeAnswer<std::optional<std::filesystem::path>>();
        choosers_.push_back(answerer);
        return awaitAnswer(std::move(answer));
    };
    inputs.onExportSingle = [this](brisane::Uuid frame, CustomExportOptions options) {
        events.push_back("single");
        singleFrame = frame;
        exportedOptions = options;
    };
    inputs.onExportBatch = [this](ExportFrameIDs frames, CustomExportOptions options, ExportNamingTemplate naming,
                                  std::filesystem::path folder) {
        events.push_back("batch");
        batchFrames = std::move(frames);
        exportedOptions = options;
        exportedNaming = std::move(naming);
        exportedFolder = std::move(folder);
    };
    inputs.onCancel = [this] { events.push_back("cancel"); };

    services.settings = &settings;
    services.runtime = &runtime;
    services.clock = &clock;
    services.headerLongEdge = [this](std::filesystem::path file) {
        headerReads.push_back(file);
        auto [answer, answerer] = makeAnswer<std::optional<std::int64_t>>();
        headers_.push_back({file, answerer});
        return awaitAnswer(std::move(answer));
    };
    services.alert = [this](ModelHost::Alert alert) {
        events.push_back("alert");
        alerts.push_back(std::move(alert));
        auto [answer, answerer] = makeAnswer<std::size_t>();
        openAlerts_.push_back(answerer);
        return answer;
    };
    services.dismiss = [this] {
        events.push_back("dismiss");
        rememberedFormatAtDismiss = settings.exportLastFormat();
    };
}

ExportItemsSheetState& ExportSheetTestBench::makeState()
{
    // The state is built from the inputs and services as they are now, so tests adjust them first.
    // Calling this again destroys the earlier state.
    state_ = std::make_unique<ExportItemsSheetState>(inputs, services);
    return *state_;
}

void ExportSheetTestBench::answerListing(const std::filesystem::path& folder, std::unordered_set<std::string> names)
{
    answerOldest(listings_, folder, std::move(names));
    scheduler.runUntilIdle();
}

void ExportSheetTestBench::answerHeaderRead(const std::filesystem::path& file, std::optional<std::int64_t> longEdge)
{
    answerOldest(headers_, file, longEdge);
    scheduler.runUntilIdle();
}

void ExportSheetTestBench::closeAlert()
{
    // ASSERT_FALSE returns from the function when it fails, so front() is never called on an empty
    // list. The macro needs a function that returns void.
    ASSERT_FALSE(openAlerts_.empty()) << "no alert is open";
    auto answerer = openAlerts_.front();
    openAlerts_.erase(openAlerts_.begin());
    answerer.answer(0);
    scheduler.runUntilIdle();
}

void ExportSheetTestBench::answerChooser(std::optional<std::filesystem::path> folder)
{
    ASSERT_FALSE(choosers_.empty()) << "no chooser is open";
    auto answerer = choosers_.front();
    choosers_.erase(choosers_.begin());
    answerer.answer(std::move(folder));
    scheduler.runUntilIdle();
}

}  // namespace quessel::test
