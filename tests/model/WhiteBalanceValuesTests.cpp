/*
 * Pins the fixed values of the white balance model: the texts of modes and statuses, the error
 * messages, the sampling and solver constants, and equality with matching hashes. The expected
 * values are literals repeated here, so a change to a constant or a message has to be made in both
 * places on purpose. A result nests a measurement and a solution, and the last test changes single
 * fields inside them to show that comparison reaches that deep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>

#include "Brisane/model/AutomaticWhiteBalanceMode.h"
#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/model/WhiteBalanceSemantics.h"
#include "Brisane/model/WhiteBalanceSolveStatus.h"

using namespace brisane;
namespace wb = brisane::WhiteBalanceSemantics;

TEST(WhiteBalanceValues, ModeAndStatusReadOnlyExactRawValues)
{
    EXPECT_EQ(fromString<AutomaticWhiteBalanceMode>("averageNeutral"), AutomaticWhiteBalanceMode::averageNeutral);
    EXPECT_EQ(fromString<AutomaticWhiteBalanceMode>("bestNeutral"), AutomaticWhiteBalanceMode::bestNeutral);
    // Covers a shortened name, two changes of case, a trailing space and the empty text: reading
    // neither trims nor ignores case.
    for (const char* text : {"average", "AverageNeutral", "averageneutral", "averageNeutral ", ""})
        EXPECT_FALSE(fromString<AutomaticWhiteBalanceMode>(text)) << text;

    struct Row {
        const char* text;
        WhiteBalanceSolveStatus status;
    };
    // Each status goes both ways, so a status written as text reads back as the same value.
    for (const Row& row : {Row{"converged", WhiteBalanceSolveStatus::converged},
                           Row{"boundaryRejected", WhiteBalanceSolveStatus::boundaryRejected},
                           Row{"nonConvergent", WhiteBalanceSolveStatus::nonConvergent},
                           Row{"nonFinite", WhiteBalanceSolveStatus::nonFinite}}) {
        EXPECT_EQ(fromString<WhiteBalanceSolveStatus>(row.text), row.status);
        EXPECT_EQ(toString(row.status), row.text);
    }
    EXPECT_FALSE(fromString<WhiteBalanceSolveStatus>("Converged"));
}

TEST(WhiteBalanceValues, ErrorDescriptionsWordForWord)
{
    using C = WhiteBalanceError::Case;
    struct Row {
        C errorCase;
        const char* description;
    };
    const Row rows[] = {
        {C::insufficientSupport, "Not enough valid pixels. Pick farther inside the image."},
        {C::tooDark, "That area is too dark for a stable white balance."},
        {C::clipped, "That area contains clipped highlights. Pick a detailed gray or white."},
        {C::tooSaturated, "That area is too colorful. Pick a neutral gray or white."},
        {C::nonFinite, "That sample could not be measured reliably."},
        {C::nonConvergent, "That area cannot be neutralized within the available Temperature and Tint range."},
        {C::noReliableAutomaticEvidence, "No reliable neutral area was found in this image."},
    };
    for (const Row& row : rows) {
        try {
            // Thrown for real and caught as std::exception, which shows that the class derives
            // from it publicly and that what() gives the message through the base type.
            throw WhiteBalanceError(row.errorCase);
        } catch (const std::exception& error) {
            // Wrapping what() in a std::string makes this compare characters; two plain char
            // pointers would be compared by address.
            EXPECT_EQ(std::string(error.what()), row.description);
        }
    }
    EXPECT_EQ(WhiteBalanceError(C::tooDark), WhiteBalanceError(C::tooDark));
    EXPECT_FALSE(WhiteBalanceError(C::tooDark) == WhiteBalanceError(C::clipped));
}

TEST(WhiteBalanceValues, GridConstantsGiveThirtyFiveKnownPoints)
{
    EXPECT_EQ(wb::automaticGridColumns * wb::automaticGridRows, 35);
    // The loops below run to the grid constants and index these arrays, so a larger grid needs
    // more entries here too.
    const double columns[] = {0.08, 0.22, 0.36, 0.50, 0.64, 0.78, 0.92};
    const double rows[] = {0.08, 0.29, 0.50, 0.71, 0.92};
    // The inset of 0.08 on both sides leaves a span of 0.84. Dividing by the count minus one puts
    // the last point on the far inset: seven columns are 0.84 / 6 = 0.14 apart and five rows 0.84
    // / 4 = 0.21 apart, both ending at 0.92.
    const double span = 1 - 2 * wb::automaticGridInset;
    for (int j = 0; j < wb::automaticGridColumns; ++j)
        EXPECT_NEAR(wb::automaticGridInset + j * span / (wb::automaticGridColumns - 1), columns[j], 1e-12);
    for (int i = 0; i < wb::automaticGridRows; ++i)
        EXPECT_NEAR(wb::automaticGridInset + i * span / (wb::automaticGridRows - 1), rows[i], 1e-12);
}

TEST(WhiteBalanceValues, SemanticsConstants)
{
    // Exact comparison is right even for fractions such as 0.003, because the same literal always
    // converts to the same double.
    EXPECT_EQ(wb::patchRadiusLongEdgeFraction, 0.003);
    EXPECT_EQ(wb::minimumPatchRadiusPixels, 5);
    EXPECT_EQ(wb::maximumPatchRadiusPixels, 32);
    EXPECT_EQ(wb::minimumValidPixels, 64);
    EXPECT_EQ(wb::minimumSupportFraction, 0.6);
    EXPECT_EQ(wb::minimumLinearLuminance, 0.01);
    EXPECT_EQ(wb::clippedChannelLevel, 0.995);
    EXPECT_EQ(wb::maximumClippedFraction, 0.02);
    EXPECT_EQ(wb::maximumSampleChroma, 45.0);
    EXPECT_EQ(wb::acceptedNeutralError, 2.0);
    EXPECT_EQ(wb::solverMinimum, -100.0);
    EXPECT_EQ(wb::solverMaximum, 100.0);
    EXPECT_EQ(wb::solverInitialStep, 32.0);
    EXPECT_EQ(wb::solverMinimumStep, 0.125);
    EXPECT_EQ(wb::solverMaximumIterations, 64);
    EXPECT_EQ(wb::solverTieEpsilon, 1e-9);
    EXPECT_EQ(wb::averageEvidenceMaximumChroma, 24.0);
    EXPECT_EQ(wb::minimumAverageEvidenceCount, 3);
}

TEST(WhiteBalanceValues, EqualityAndHashing)
{
    WhiteBalancePatchMeasurement m{0.5, 0.25, 12, 441, 441, 400, 3, 3.0 / 441, 0.18, 1.5, {0.2, 0.18, 0.16}, 1.5};
    // The second value is the tint, stored as negative zero so that the positive zero set below
    // tests equality and hashing across the two signs.
    WhiteBalanceSolution s{12.0, -0.0, 8.0, 1.0, 9, WhiteBalanceSolveStatus::converged};
    AutomaticWhiteBalanceResult a{m, s};
    AutomaticWhiteBalanceResult b = a;
    b.solution.tint = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<AutomaticWhiteBalanceResult>{}(a), std::hash<AutomaticWhiteBalanceResult>{}(b));
    b.measurement.rgb.blue = 0.17;
    EXPECT_NE(a, b);
    // Starting again from a copy makes the status the only difference, so the next check cannot
    // pass because of the changed blue value.
    b = a;
    b.solution.status = WhiteBalanceSolveStatus::nonConvergent;
    EXPECT_NE(a, b);
    // a.solution and s are equal and collapse into one entry; b.solution differs by its status and
    // is the second.
    std::unordered_set<WhiteBalanceSolution> set{a.solution, b.solution, s};
    EXPECT_EQ(set.size(), 2u);
}
