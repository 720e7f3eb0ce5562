#pragma once

// The real services behind the model's ports: the library's loader, engines and exporters, the
// retouching models of the resources, and the application's stores. makeApplicationModel
// wires them; each adapter is a thin pass-through with the port's cancellation checks.

#include <memory>

#include "Brisane/platform/OnnxModel.h"

namespace quessel {

class BookmarksPort;
class EnginePort;
class ExporterPort;
class FilmBaseLibrary;
class FilmBaseLibraryPort;
class ImageLoaderPort;
class ModelWarmupPort;
class PreferencesPort;
class PreferencesStore;
class QueueThumbnailAnalysisStore;
class RetouchModelsPort;
class RetouchingPort;
class SecurityScopedBookmarks;
class ThumbnailAnalysisStorePort;
class WorkspaceStateStore;
class WorkspaceStorePort;

std::shared_ptr<ImageLoaderPort> makeLibraryImageLoader();
// A new engine of its own (queues and caches), as every engine of the model is.
std::shared_ptr<EnginePort> makeLibraryEngine();
std::shared_ptr<ExporterPort> makeLibraryExporter();
// The retouching models found in `folders` (the first folder holding a model file wins).
std::shared_ptr<RetouchModelsPort> makeBundledRetouchModels(brisane::ModelFolders folders);
// The retouching library's passes, blends and compositors (its own engine for filter healing).
std::shared_ptr<RetouchingPort> makeLibraryRetouching();
// The scene models found in `folders`, warmed through OpenCV.
std::shared_ptr<ModelWarmupPort> makeOnnxModelWarmup(brisane::ModelFolders folders);
std::shared_ptr<WorkspaceStorePort> makeWorkspaceStorePort(std::shared_ptr<WorkspaceStateStore> store);
std::shared_ptr<BookmarksPort> makeBookmarksPort(std::shared_ptr<SecurityScopedBookmarks> bookmarks);
std::shared_ptr<ThumbnailAnalysisStorePort> makeThumbnailAnalysisStorePort(std::shared_ptr<QueueThumbnailAnalysisStore> store);
std::shared_ptr<PreferencesPort> makePreferencesPort(std::shared_ptr<PreferencesStore> preferences);
std::shared_ptr<FilmBaseLibraryPort> makeFilmBaseLibraryPort(std::shared_ptr<FilmBaseLibrary> library);

}  // namespace quessel
