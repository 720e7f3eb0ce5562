/*
 * Tells whether writing an export or its settings sidecar would land on one of the given source
 * files. Paths are first compared as sets of text keys, which works even for files that do not
 * exist yet. If the destination or sidecar exists, device and inode are compared too, which also
 * catches hard links that no path comparison can see. One folder resolver serves a whole search,
 * so sources from the same folder resolve it once.
 */
#include "app/workspace/export/OriginalScanCollision.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "Brisane/io/ExistingFileIdentity.h"
#include "Brisane/io/RecipeSidecar.h"
#include "app/workspace/export/ExportNamingTemplate.h"

namespace quessel {

namespace fs = std::filesystem;

namespace {

fs::path resolvedOrAsIs(const fs::path& path)
{
    // With an error code the call reports a failure instead of throwing, and the path is then
    // compared as written.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

std::optional<brisane::FileObjectIdentity> objectIdentity(const fs::path& path)
{
    struct stat status {};
    // stat follows links, so a link and its target give the same identity; a file that cannot be
    // examined has none.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return brisane::FileObjectIdentity{static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino)};
}

bool sharesAKey(const std::set<std::string>& a, const std::set<std::string>& b)
{
    return std::any_of(a.begin(), a.end(), [&b](const std::string& key) { return b.contains(key); });
}

// Resolves folders, remembering each: the sources of a queue share a few folders.
class FolderResolver {
public:
    const fs::path& resolved(const fs::path& folder)
    {
        // try_emplace leaves an existing entry alone, so a repeated folder costs only a lookup.
        // References into a std::map survive later insertions, so the returned one stays valid as
        // long as the resolver.
        auto [entry, added] = folders_.try_emplace(folder);
        if (added)
            entry->second = resolvedOrAsIs(folder);
        return entry->second;
    }

private:
    std::map<fs::path, fs::path> folders_;
};

bool isSymbolicLink(const fs::path& path)
{
    struct stat status {};
    // lstat examines the link itself; stat would report its target and the test would never be
    // true.
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::set<std::string> pathKeys(const fs::path& url, FolderResolver& folders)
{
    const fs::path standardized = url.lexically_normal();
    // If /a/in links to /b, then /a/in/x.tif becomes /b/x.tif here, with the last component not
    // yet followed.
    const fs::path inResolvedFolder = folders.resolved(standardized.parent_path()) / standardized.filename();
    std::set<std::string> keys{exportNameKey(standardized.string()), exportNameKey(inResolvedFolder.string())};
    // In a resolved folder only a link as the last component resolves any further; then the
    // whole path is resolved as well as the path in the resolved folder.
    if (isSymbolicLink(inResolvedFolder)) {
        keys.insert(exportNameKey(resolvedOrAsIs(standardized).string()));
        keys.insert(exportNameKey(resolvedOrAsIs(inResolvedFolder).string()));
    }
    return keys;
}

}  // namespace

std::set<std::string> exportPathKeys(const fs::path& url)
{
    FolderResolver folders;
    return pathKeys(url, folders);
}

std::optional<fs::path> firstReplacedSource(const fs::path& destination, const std::vector<fs::path>& sources)
{
    const fs::path sidecar = brisane::recipeSidecarPath(destination);
    FolderResolver folders;
    const std::set<std::string> destinationKeys = pathKeys(destination, folders);
    const std::set<std::string> sidecarKeys = pathKeys(sidecar, folders);

    std::vector<brisane::FileObjectIdentity> identities;
    for (const fs::path& candidate : {destination, sidecar})
        if (const std::optional<brisane::FileObjectIdentity> identity = objectIdentity(candidate))
            identities.push_back(*identity);

    for (const fs::path& source : sources) {
        const std::set<std::string> sourceKeys = pathKeys(source, folders);
        if (sharesAKey(sourceKeys, destinationKeys) || sharesAKey(sourceKeys, sidecarKeys))
            return source;
        // With neither output on disk there is no identity to match, so the path keys alone
        // decide.
        if (identities.empty())
            continue;
        const std::optional<brisane::FileObjectIdentity> identity = objectIdentity(source);
        if (identity && std::find(identities.begin(), identities.end(), *identity) != identities.end())
            return source;
    }
    return std::nullopt;
}

}  // namespace quessel
