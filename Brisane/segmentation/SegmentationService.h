#pragma once

// The on-device segmentation of people, foreground objects, the photographic subject and the
// sky, and the replay of stored people and object masks on a fresh analysis of the same frame.
//
// `SegmentationService` is a namespace: its operations are free functions declared beside the
// concept they serve (GrayMaskImage.h, InstanceAnalysis.h, SkyMask.h). It holds no state apart
// from its serial queue, on which every instance analysis and every sky mask runs, one at a time.

#include <string_view>

#include "Brisane/model/SemanticMaskSemantics.h"

namespace brisane {
class SerialQueue;
}

namespace brisane::SegmentationService {

// Version ids stored with the masks the service makes.
inline constexpr std::string_view subjectMaskVersion = "vision-foreground-instance-rev1-encoded";
inline constexpr std::string_view skyMaskVersion = "sky-region-grow-1-encoded";
inline constexpr std::string_view personMaskVersion = SemanticMaskSemantics::personVersion;
inline constexpr std::string_view objectMaskVersion = SemanticMaskSemantics::objectVersion;

inline constexpr const char* queueLabel = "com.kestrale.Brisane.segmentation";

// The segmentation queue: one per process, made on first use and kept until the process ends.
SerialQueue& queue();

}  // namespace brisane::SegmentationService
