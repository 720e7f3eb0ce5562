#pragma once

// The builders that turn a negative into a positive, as the render chain's base inversion uses
// them: clipped-channel reconstruction, density curves, pre-saturation, print curves, tone bands
// and the two combined curves.

#include "Brisane/engine/stages/ClippedChannelReconstructionStage.h"
#include "Brisane/engine/stages/DensityCurvesStage.h"
#include "Brisane/engine/stages/DensityPrintAndToneBandsStage.h"
#include "Brisane/engine/stages/PreSaturationStage.h"
#include "Brisane/engine/stages/PrintAndToneBandsStage.h"
#include "Brisane/engine/stages/PrintCurvesStage.h"
#include "Brisane/engine/stages/ToneBandsStage.h"
