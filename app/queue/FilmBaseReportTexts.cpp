/*
 * Turns the result of a film-base apply run into the sentences its report shows. The title and the
 * summary both branch on whether the run was cancelled, while the mask sentence and the skipped
 * header stay unset when their counts are zero. The report is only read, and no state is kept
 * between calls.
 */
#include "app/queue/FilmBaseReportTexts.h"

#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

std::string quoted(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

// A stopped run says "frames" whatever the total; a finished one says "frame" for exactly one.
std::string summary(const WorkspaceModel::FilmBaseApplyReport& report)
{
    // Stopped after 3 of 7 frames, this reads "was applied to 3 of the 7 frames you chose".
    if (report.cancelled)
        return "You stopped the run. " + quoted(report.baseName) + " was applied to " +
               std::to_string(report.appliedCount) + " of the " + std::to_string(report.total) +
               " frames you chose. Everything not yet processed is untouched.";
    // Zero takes the plural too: "applied to 0 frames."
    return quoted(report.baseName) + " applied to " + std::to_string(report.appliedCount) +
           (report.appliedCount == 1 ? " frame." : " frames.");
}

}  // namespace

FilmBaseReportTexts filmBaseReportTexts(const WorkspaceModel::FilmBaseApplyReport& report)
{
    FilmBaseReportTexts texts;
    texts.title = report.cancelled ? "Film Base Apply Cancelled" : "Film Base Applied";
    texts.summary = summary(report);
    if (report.appliedWithSceneMaskCount >= 1)
        texts.sceneMask = std::to_string(report.appliedWithSceneMaskCount) +
                          " of those carried scene or people masks. Those masks re-derive, which is the slow part "
                          "of the run.";
    texts.caution =
        "Applied does not mean visually correct. A black-and-white base clamps silently to its limit instead of "
        "refusing, so look at the applied black-and-white frames, not only at this list.";
    // One skip reads "1 frame was skipped", four read "4 frames were skipped".
    if (!report.skips.empty())
        texts.skippedHeader = report.skips.size() == 1 ? std::string("1 frame was skipped")
                                                       : std::to_string(report.skips.size()) + " frames were skipped";
    return texts;
}

}  // namespace quessel
