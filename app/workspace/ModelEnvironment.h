#pragma once

#include <memory>

namespace quessel {

class BookmarksPort;
class EnginePort;
class ExporterPort;
class FilmBaseLibraryPort;
class ImageLoaderPort;
class ModelHost;
class ModelWarmupPort;
class PreferencesPort;
class RetouchModelsPort;
class RetouchingPort;
class SegmentationPort;
class TaskRuntime;
class ThumbnailAnalysisStorePort;
class WallClock;
class WorkspaceStorePort;

// Everything a WorkspaceModel works with: the task runtime (its scheduler is the main thread
// and the continuous clock), the wall clock of dates, and the services, each behind its port
// (app/workspace/ports/). makeApplicationModel fills it with the real services; tests with
// fakes. Every member must be set.
struct ModelEnvironment {
    TaskRuntime* runtime = nullptr;
    std::shared_ptr<const WallClock> wallClock;

    std::shared_ptr<ImageLoaderPort> imageLoader;
    std::shared_ptr<EnginePort> engine;           // previews, analyses and exports
    std::shared_ptr<EnginePort> thumbnailEngine;  // the queue's positive thumbnails
    std::shared_ptr<ExporterPort> exporter;
    std::shared_ptr<RetouchModelsPort> retouchModels;
    std::shared_ptr<RetouchingPort> retouching;     // the denoise and sharpen passes, the heal compositor
    std::shared_ptr<ModelWarmupPort> modelWarmup;   // the idle prewarm of the scene models
    std::shared_ptr<SegmentationPort> segmentation;  // detectors, person regions, scene analysis
    std::shared_ptr<WorkspaceStorePort> workspaceStore;
    std::shared_ptr<BookmarksPort> bookmarks;
    std::shared_ptr<ThumbnailAnalysisStorePort> thumbnailAnalysisStore;
    std::shared_ptr<PreferencesPort> preferences;
    std::shared_ptr<FilmBaseLibraryPort> filmBaseLibrary;
    std::shared_ptr<ModelHost> host;
};

}  // namespace quessel
