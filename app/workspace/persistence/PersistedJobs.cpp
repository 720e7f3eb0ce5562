// What a save writes for the queue: one persisted job per frame, in queue order. The frame's id,
// name, preview state and a running or failed export are not kept.

#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"

namespace quessel {

namespace {

std::optional<std::string> pathText(const std::optional<std::filesystem::path>& url)
{
    if (!url)
        return std::nullopt;
    return url->native();
}

}  // namespace

WorkspaceModel::PersistedJobs WorkspaceModel::persistedJobs() const
{
    PersistedJobs jobs;
    jobs.reserve(state_->jobs.size());
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        jobs.push_back(persistedJob(job));
    return jobs;
}

WorkspaceModel::PersistedJob WorkspaceModel::persistedJob(const brisane::NegativeConversionJob& job) const
{
    PersistedJob persisted;
    persisted.sourcePath = job.sourceURL().native();
    persisted.rawPath = pathText(job.rawURL);
    persisted.sourceBookmark = job.sourceBookmark;
    persisted.rawBookmark = job.rawBookmark;
    persisted.recipe = job.recipe;
    if (auto labels = state_->personLabelsByJobID.find(job.id()); labels != state_->personLabelsByJobID.end())
        persisted.personLabels = labels->second;
    if (auto mark = state_->appliedFilmBaseByJobID.find(job.id()); mark != state_->appliedFilmBaseByJobID.end()) {
        persisted.appliedFilmBaseID = mark->second.baseID;
        persisted.appliedFilmBaseName = mark->second.name;
    }
    if (const auto* exported = job.exportState.get<brisane::ConversionExportState::Exported>()) {
        persisted.masterPath = pathText(exported->masterURL);
        persisted.jpegPath = pathText(exported->jpegURL);
    }
    return persisted;
}

}  // namespace quessel
