/*
 * Sets up a new queued frame from its file paths, and hashes a job over the same members that its
 * equality compares.
 */
#include "Brisane/model/NegativeConversionJob.h"

#include "Brisane/platform/Hashing.h"

namespace brisane {

// Members are initialised in the order the class declares them, not the order written here.
// displayName comes before sourceURL_ there, so it reads the path before the path is moved away;
// swapping the declarations would break the name.
NegativeConversionJob::NegativeConversionJob(std::filesystem::path sourceURL,
                                             std::optional<std::filesystem::path> rawURL)
    : rawURL(std::move(rawURL)),
      displayName(sourceURL.filename().string()),
      id_(Uuid::random()),
      sourceURL_(std::move(sourceURL))
{
}

}  // namespace brisane

// Editable members such as the recipe count too, so a job used as a key in an unordered container
// must not be changed while it is there.
std::size_t std::hash<brisane::NegativeConversionJob>::operator()(const brisane::NegativeConversionJob& job) const noexcept
{
    using brisane::hashCombine;
    using brisane::hashMix;
    // The leading 1 or 0 keeps an absent path apart from an empty one.
    auto combinePath = [](std::size_t& seed, const std::optional<std::filesystem::path>& path) {
        hashMix(seed, path ? 1u : 0u);
        if (path)
            hashMix(seed, std::filesystem::hash_value(*path));
    };
    auto combineBytes = [](std::size_t& seed, const std::optional<std::vector<std::uint8_t>>& bytes) {
        hashMix(seed, bytes ? 1u : 0u);
        if (bytes)
            hashMix(seed, std::hash<std::string_view>{}(
                              std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    };
    std::size_t seed = 0;
    hashCombine(seed, job.id());
    hashCombine(seed, job.sourceImageID());
    hashMix(seed, std::filesystem::hash_value(job.sourceURL()));
    combinePath(seed, job.rawURL);
    combineBytes(seed, job.sourceBookmark);
    combineBytes(seed, job.rawBookmark);
    hashCombine(seed, job.displayName);
    hashCombine(seed, job.recipe);
    hashCombine(seed, job.previewState);
    hashCombine(seed, job.exportState);
    return seed;
}
