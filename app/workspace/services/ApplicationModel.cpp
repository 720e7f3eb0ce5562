/*
 * Wires the workspace model to its real services in three stages. The standard locations are
 * gathered first; opening the shared services turns the configuration folder into a preferences
 * store and keeps the locations with it; the environment is then built from those services, adding
 * loaders, engines, exporters, model lookups and stores as ports. Making the model is only
 * wrapping that environment. Preferences and bookmarks are held by shared pointer, so the model
 * and the rest of the application work on the same objects.
 */
#include "app/workspace/services/ApplicationModel.h"

#include <system_error>

#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/ApplicationFolders.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "app/workspace/services/LibraryServices.h"
#include "app/workspace/services/LibrarySegmentation.h"

namespace quessel {

namespace {

// The folder of the running executable; none when the system does not tell.
std::optional<std::filesystem::path> executableFolder()
{
    std::error_code error;
    // The kernel's link names the running binary itself, so the result depends neither on the
    // working directory nor on how the program was started. This overload reports failure through
    // `error` instead of throwing.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return std::nullopt;
    return executable.parent_path();
}

}  // namespace

ApplicationLocations ApplicationLocations::standard()
{
    ApplicationLocations locations;
    locations.dataFolder = quessel::dataFolder();
    locations.configurationFolder = quessel::configurationFolder();
    if (std::optional<std::filesystem::path> folder = executableFolder()) {
        locations.modelFolders.push_back(*folder / "models");
        // Folding ".." is purely textual and needs no folder to exist: an executable in
        // /opt/app/bin gives /opt/app/share/quessel/models.
        locations.modelFolders.push_back((*folder / ".." / "share" / "quessel" / "models").lexically_normal());
    }
    return locations;
}

SharedServices SharedServices::open(ApplicationLocations locations)
{
    SharedServices services;
    std::optional<std::filesystem::path> preferencesFile;
    if (locations.configurationFolder)
        preferencesFile = *locations.configurationFolder / PreferencesStore::fileName;
    services.preferences = std::make_shared<PreferencesStore>(preferencesFile);
    services.bookmarks = std::make_shared<SecurityScopedBookmarks>();
    // Moved only now, because the preferences path above is still read from the parameter.
    services.locations = std::move(locations);
    return services;
}

std::unique_ptr<WorkspaceModel> makeApplicationModel(TaskRuntime& runtime, const SharedServices& services,
                                                     std::shared_ptr<ModelHost> host,
                                                     std::shared_ptr<const WallClock> wallClock)
{
    return std::make_unique<WorkspaceModel>(
        makeApplicationEnvironment(runtime, services, std::move(host), std::move(wallClock)));
}

ModelEnvironment makeApplicationEnvironment(TaskRuntime& runtime, const SharedServices& services,
                                            std::shared_ptr<ModelHost> host,
                                            std::shared_ptr<const WallClock> wallClock)
{
    const ApplicationLocations& locations = services.locations;
    std::optional<std::filesystem::path> analysesFile;
    if (locations.dataFolder)
        analysesFile = *locations.dataFolder / QueueThumbnailAnalysisStore::fileName;

    // The library holds the preferences by reference: the port keeps both alive together.
    struct FilmBaseLibraryOverPreferences {
        // Declared before the library so that it is destroyed after it: the library's reference
        // stays valid to its end.
        std::shared_ptr<PreferencesStore> preferences;
        FilmBaseLibrary library;
    };
    // The library is bound to the store object, not to the pointer member beside it, so moving
    // this temporary into shared storage leaves its reference good.
    auto filmBases = std::make_shared<FilmBaseLibraryOverPreferences>(
        FilmBaseLibraryOverPreferences{services.preferences, FilmBaseLibrary(*services.preferences)});

    ModelEnvironment environment;
    environment.runtime = &runtime;
    // A null clock, the header's default, selects the system's.
    environment.wallClock = wallClock ? std::move(wallClock) : std::make_shared<SystemWallClock>();
    environment.imageLoader = makeLibraryImageLoader();
    environment.engine = makeLibraryEngine();
    // A second call, not a second pointer: each call constructs a separate conversion engine, so
    // thumbnails and the main engine port share no engine object.
    environment.thumbnailEngine = makeLibraryEngine();
    environment.exporter = makeLibraryExporter();
    environment.retouchModels = makeBundledRetouchModels(locations.modelFolders);
    environment.retouching = makeLibraryRetouching();
    environment.modelWarmup = makeOnnxModelWarmup(locations.modelFolders);
    environment.segmentation = makeLibrarySegmentation(locations.modelFolders);
    environment.workspaceStore = makeWorkspaceStorePort(std::make_shared<WorkspaceStateStore>(locations.dataFolder));
    environment.bookmarks = makeBookmarksPort(services.bookmarks);
    environment.thumbnailAnalysisStore =
        makeThumbnailAnalysisStorePort(std::make_shared<QueueThumbnailAnalysisStore>(analysesFile, 0));
    environment.preferences = makePreferencesPort(services.preferences);
    // An aliasing pointer: it points at the library but owns the whole pair, so the port keeps the
    // preferences store alive too. A pointer owning the library alone would lose that.
    environment.filmBaseLibrary =
        makeFilmBaseLibraryPort(std::shared_ptr<FilmBaseLibrary>(filmBases, &filmBases->library));
    environment.host = std::move(host);
    return environment;
}

}  // namespace quessel
