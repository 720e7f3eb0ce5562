#pragma once

// The export items sheet's state over stand-ins: settings in memory, a fixed wall clock, folder
// listings, header reads and the folder chooser answered by the test, alerts and the two exports
// recorded in the order they happen.
//
//   ExportSheetTestBench bench(6);                  // six frames "frame1" … "frame6"
//   bench.inputs.initiallyChecked = {bench.ids[1]};
//   ExportItemsSheetState& state = bench.makeState();
//   state.seed();
//   bench.scheduler.runUntilIdle();

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/platform/Answer.h"
#include "app/platform/TaskRuntime.h"
#include "app/platform/WallClock.h"
#include "app/queue/ExportItemsSheetState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/ManualScheduler.h"

namespace quessel::test {

class FixedWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override { return moment; }
    std::chrono::system_clock::time_point moment = std::chrono::system_clock::from_time_t(1'797'163'200);  // 13 Dec 2026 12:00 UTC
};

class ExportSheetTestBench {
public:
    explicit ExportSheetTestBench(std::size_t frameCount = 3);

    ExportItemsSheetState& makeState();
    ExportItemsSheetState& state() { return *state_; }

    // Answers the oldest waiting listing of `folder`.
    void answerListing(const std::filesystem::path& folder, std::unordered_set<std::string> names);
    // Answers the oldest waiting header read of `file`.
    void answerHeaderRead(const std::filesystem::path& file, std::optional<std::int64_t> longEdge);
    // Answers the oldest open alert with its first button.
    void closeAlert();
    void answerChooser(std::optional<std::filesystem::path> folder);

    std::filesystem::path sourceOf(std::size_t index) const { return "/scans/frame" + std::to_string(index + 1) + ".tif"; }

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{.interactive = 1, .background = 1}};
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, runtime};
    FixedWallClock clock;

    std::vector<brisane::Uuid> ids;
    ExportItemsSheetInputs inputs;
    ExportItemsSheetServices services;

    // What happened, in order: "alert", "dismiss", "single", "batch", "cancel".
    std::vector<std::string> events;
    std::vector<ModelHost::Alert> alerts;
    std::vector<std::filesystem::path> listingRequests;
    std::vector<std::filesystem::path> headerReads;
    std::size_t chooserRequests = 0;
    // The last export's arguments.
    std::optional<brisane::Uuid> singleFrame;
    ExportFrameIDs batchFrames;
    std::optional<CustomExportOptions> exportedOptions;
    std::optional<ExportNamingTemplate> exportedNaming;
    std::optional<std::filesystem::path> exportedFolder;
    // The remembered format when the sheet was dismissed (the choices are remembered first).
    std::optional<std::optional<CustomExportOptions::Format>> rememberedFormatAtDismiss;

private:
    template <typename T>
    struct Waiting {
        std::filesystem::path key;
        Answerer<T> answerer;
    };
    std::vector<Waiting<std::unordered_set<std::string>>> listings_;
    std::vector<Waiting<std::optional<std::int64_t>>> headers_;
    std::vector<Answerer<std::size_t>> openAlerts_;
    std::vector<Answerer<std::optional<std::filesystem::path>>> choosers_;
    std::unique_ptr<ExportItemsSheetState> state_;
};

}  // namespace quessel::test
