#pragma once

// The input checks of family refinement: the refinement rewrites the class map only when the
// resolution it is handed is internally consistent, and otherwise hands the resolved map back
// unchanged (the result assembly then keeps the full-frame ownership). The refine driver runs
// these checks first.

#include <span>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSemanticMask.h"
#include "app/scene/Resolution.h"

namespace quessel::RVSceneFamilyRefinement {

// Every one of these holds (n = features.width × features.height):
//   1. the grid has at least one pixel, and the five core arrays (fullClassIDs, resolvedClassIDs,
//      cropOverrode, winningVotes, voteMargins) hold n entries;
//   2. full-frame ids lie in -1…200, resolved ids are -1 or in 0…200;
//   3. an override changes the class into another family (or names an object where the full frame
//      had none), with at least 2 votes and a margin of 1; an override into `other` needs raw crop
//      evidence; a pixel without an override keeps its full-frame class or -1;
//   4. every override is admissible (cropOverrideIsAdmissible, EvidenceChecks.h);
//   5. no pixel has fewer winning votes than its margin;
//   6. the family arrays, when present, are consistent (familyVotesAreConsistent);
//   7. raw crop evidence, when present (n entries), comes with the family arrays, the constant
//      tables agree (constantTablesAgree) and the evidence is consistent
//      (rawCropEvidenceIsConsistent); absent (empty), the three family arrays are all n entries or
//      all empty;
//   8. the features are valid for n (featuresAreValid).
bool inputIsValid(const RVSceneImageFeatures& features, const RVSceneAnalysis::Resolution& resolution);

// The class ids the stages that read raw crop evidence rely on: the water scene classes are
// exactly {155, 148, 178} and of family water, "tree" is exactly [184], "dirt" exactly [194], and
// the family table maps 184 to vegetation, 194 to land and 16 to other. The first form checks the
// shipped tables; the second the tables given.
bool constantTablesAgree();
bool constantTablesAgree(std::span<const RVSemanticMask::SceneClass> waterClasses,
                         std::span<const RVSemanticMask::SceneClass> vegetationClasses,
                         std::span<const RVSemanticMask::SceneClass> landClasses, const FamilyTable& table);

}  // namespace quessel::RVSceneFamilyRefinement
