#pragma once

// Previews rendered during an interaction from the frame's proxy, at its detail scale, in place
// of the full-resolution render: they follow a drag closely, but a full pass replaces them once
// the interaction ends, and neither the queue's thumbnail nor the measured render time comes
// from them. Known by the identity of their bitmaps, so no model state holds the mark.

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;

// Marks `preview` as rendered from the proxy during an interaction.
void markInteractionPreview(const brisane::Image& preview);

// Whether `preview` is that very bitmap, marked by markInteractionPreview and still alive.
bool isInteractionPreview(const brisane::Image& preview);

// Whether the frame's published preview is such a stand-in.
bool showsInteractionPreview(const WorkspaceModel& model, const brisane::Uuid& frame);

// The proxy a pass started during an interaction renders in place of its full-resolution
// image: only when that image is the decoded source itself (no retouching reached it) and the
// proxy is smaller than the source.
bool proxyStandsInForSource(const brisane::Image& proxy, const brisane::Image& source, const brisane::Image& stageImage);

}  // namespace quessel
