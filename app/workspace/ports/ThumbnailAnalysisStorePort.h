#pragma once

#include <cstdint>
#include <filesystem>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"

namespace quessel {

// What the model needs of the cache of queue-thumbnail analyses (QueueThumbnailAnalysisStore).
// `lookup` blocks its background caller; the others only submit their work to the store's
// queue and return.
class ThumbnailAnalysisStorePort {
public:
    using FileIdentity = QueueThumbnailAnalysisStore::FileIdentity;
    using Lookup = QueueThumbnailAnalysisStore::Lookup;

    virtual ~ThumbnailAnalysisStorePort() = default;

    // Reads the cache file in the background.
    virtual void load() = 0;
    virtual void enableWrites() = 0;
    virtual Lookup lookup(const std::filesystem::path& fileURL, const brisane::QSAnalysisOptions& options) = 0;
    virtual void recordAnalysis(const std::filesystem::path& fileURL, const FileIdentity& identity,
                                std::int64_t generation, const brisane::QSAnalysisOptions& options,
                                const brisane::NegativeAutoAnalysis& analysis) = 0;
    // Forgets every entry of the file.
    virtual void removeEntries(const std::filesystem::path& fileURL) = 0;
    virtual void removeAll() = 0;
};

}  // namespace quessel
