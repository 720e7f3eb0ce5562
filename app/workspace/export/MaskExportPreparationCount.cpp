/*
 * Adds one to the model's count on construction and takes one off on destruction, stopping at
 * zero; the model must outlive the object.
 */
#include "app/workspace/export/MaskExportPreparationCount.h"

#include <algorithm>

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

MaskExportPreparationCount::MaskExportPreparationCount(WorkspaceModel& model)
    : model_(model)
{
    model_.setMaskExportPreparationCount(model_.maskExportPreparationCount() + 1);
}

MaskExportPreparationCount::~MaskExportPreparationCount()
{
    model_.setMaskExportPreparationCount(std::max(0, model_.maskExportPreparationCount() - 1));
}

}  // namespace quessel
