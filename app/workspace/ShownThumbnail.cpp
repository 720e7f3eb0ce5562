/*
 * Looks a frame up in the model's thumbnail maps in order of preference and gives the first usable
 * picture.
 */
#include "app/workspace/ShownThumbnail.h"

#include "Brisane/platform/Image.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

const brisane::Image* shownThumbnail(const WorkspaceModel& model, const brisane::Uuid& frame)
{
    // A null image counts as missing, so the search goes on to the next map.
    for (const WorkspaceModel::ImagesByFrame* images :
         {&model.positiveThumbnails(), &model.displayThumbnails(), &model.thumbnails()})
        if (auto found = images->find(frame); found != images->end() && !found->second.isNull())
            return &found->second;
    return nullptr;
}

}  // namespace quessel
