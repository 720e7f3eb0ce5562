/*
 * Checks a film type detection: the raw and display texts of its enumerations, the film types
 * derived from its classification, its diagnostic sentence, and its equality and hash. The
 * sentence table works by numbering: one builder gives each measurement its own value, and the
 * expected texts spell those values out, so a measurement used in the wrong place changes the
 * text. The other tests set only the fields they need on a default detection, or alter one field
 * of a numbered one. The locale test changes process-wide state and puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <unordered_set>

#include "Brisane/model/QSFilmTypeDetection.h"

using namespace brisane;

namespace {

// Every optional number set to its field number plus 0.125, so each shows where it is used.
QSFilmTypeDetection numbered(QSFilmTypeReason reason, QSFilmTypeEvidence evidence)
{
    QSFilmTypeDetection d;
    d.detectorVersion = "qs-film-type-v2";
    // This stays color negative even for the monochrome reasons, so the sentence table shows that
    // the wording follows the reason and the evidence, not the classification.
    d.classification = QSFilmTypeClassification::colorNegative;
    d.confidence = 0.75;
    d.evidence = evidence;
    d.reason = reason;
    // The order of this array assigns the numbers: its 24 entries run from 5.125 for
    // imageChromaDispersion to 28.125 for filmBaseGreenBlueRatio. Inserting or moving an entry
    // shifts those after it, and the expected sentences must then change too.
    std::optional<double>* fields[] = {
        &d.imageChromaDispersion, &d.imageChromaHighDispersion, &d.imageGlobalChromaDispersion,
        &d.imageGlobalChromaHighDispersion, &d.imageCoherentChromaFraction, &d.imageCoherentChromaStrength,
        &d.imageGlobalCoherentChromaFraction, &d.imageGlobalCoherentChromaStrength,
        &d.imageAsymmetricClippingFraction, &d.imageValidPixelFraction, &d.imageFullFrameChromaDispersion,
        &d.imageFullFrameChromaHighDispersion, &d.imageFullFrameCoherentChromaFraction,
        &d.imageFullFrameCoherentChromaStrength, &d.imageFullFrameGlobalCoherentChromaFraction,
        &d.imageFullFrameGlobalCoherentChromaStrength, &d.imageFullFrameAsymmetricClippingFraction,
        &d.imageFullFrameValidPixelFraction, &d.clearEndChannelRatio, &d.clearEndRedGreenRatio,
        &d.clearEndGreenBlueRatio, &d.filmBaseChannelRatio, &d.filmBaseRedGreenRatio, &d.filmBaseGreenBlueRatio};
    int number = 5;
    // An eighth is exact in binary, so each value prints with four decimals, such as 5.1250,
    // without any rounding.
    for (auto* field : fields)
        *field = number++ + 0.125;
    // None of these three values appears in an expected sentence, so one that slipped into the
    // wording would fail the table.
    d.filmBorderTileCount = 12;
    d.filmBorderSideCount = 3;
    d.filmBorderMinimumInsideContrast = 31.125;
    return d;
}

// This begins in the middle of a phrase: the rows put "central adjusted P75/P90 " in front of it.
// The central measurements are 5 to 12 and the full-frame ones 15 to 20; the full-frame part has
// no global P75/P90 pair.
const std::string chromaBlock =
    "5.1250/6.1250, global P75/P90 7.1250/8.1250, adjusted/global filled-chroma fraction/strength 9.1250/10.1250 "
    "and 11.1250/12.1250; full-frame adjusted P75/P90 15.1250/16.1250, adjusted/global filled-chroma "
    "17.1250/18.1250 and 19.1250/20.1250";
// The sentence names valid fractions before clipping, while the numbering has clipping first,
// hence 14 and 22 before 13 and 21. In each pair the central value precedes the full-frame one.
const std::string validityBlock =
    "Central/full valid fractions 14.1250/22.1250; asymmetric-clipping fractions 13.1250/21.1250.";

}  // namespace

TEST(QSFilmTypeDetection, EnumerationsReadOnlyExactRawValues)
{
    // Reading is case-sensitive, and neither a display name nor a shortened raw value is accepted;
    // a text that does not match gives an empty result.
    EXPECT_EQ(fromString<QSFilmTypeClassification>("uncertain"), QSFilmTypeClassification::uncertain);
    EXPECT_FALSE(fromString<QSFilmTypeClassification>("Uncertain"));
    EXPECT_EQ(fromString<QSFilmTypeEvidence>("automaticFilmBorder"), QSFilmTypeEvidence::automaticFilmBorder);
    EXPECT_FALSE(fromString<QSFilmTypeEvidence>("candidate film-border perimeter"));
    EXPECT_EQ(fromString<QSFilmTypeReason>("monochromeFilmBaseAndImage"),
              QSFilmTypeReason::monochromeFilmBaseAndImage);
    EXPECT_FALSE(fromString<QSFilmTypeReason>("insufficient"));
    EXPECT_EQ(displayName(QSFilmTypeClassification::blackAndWhite), "Black & White");
    EXPECT_EQ(displayName(QSFilmTypeClassification::colorNegative), "Color Negative");
    EXPECT_EQ(displayName(QSFilmTypeClassification::uncertain), "Uncertain");
    EXPECT_EQ(displayName(QSFilmTypeEvidence::manualFilmBase), "manual film-base sample");
    EXPECT_EQ(displayName(QSFilmTypeEvidence::imageArea), "image-area chroma");
}

TEST(QSFilmTypeDetection, DerivedFilmTypes)
{
    struct Row {
        QSFilmTypeClassification classification;
        std::optional<FilmType> resolved;
        FilmType conversion;
        FilmType detected;
        bool guess;
    };
    // The derived types part ways only for an uncertain classification: nothing is resolved,
    // conversion goes ahead as black and white, the detected type is reported as automatic, and
    // the result is marked as a guess. For the other two, all three derived types agree.
    const Row rows[] = {
        {QSFilmTypeClassification::uncertain, std::nullopt, FilmType::blackAndWhite, FilmType::automatic, true},
        {QSFilmTypeClassification::blackAndWhite, FilmType::blackAndWhite, FilmType::blackAndWhite,
         FilmType::blackAndWhite, false},
        {QSFilmTypeClassification::colorNegative, FilmType::colorNegative, FilmType::colorNegative,
         FilmType::colorNegative, false},
    };
    for (const Row& row : rows) {
        // Only the classification is set, so the derived types are tested without any help from
        // measurements, reason or evidence.
        QSFilmTypeDetection d;
        d.classification = row.classification;
        EXPECT_EQ(d.resolvedFilmType(), row.resolved) << toString(row.classification);
        EXPECT_EQ(d.conversionFilmType(), row.conversion) << toString(row.classification);
        EXPECT_EQ(d.detectedFilmType(), row.detected) << toString(row.classification);
        EXPECT_EQ(d.isBlackAndWhiteGuess(), row.guess) << toString(row.classification);
    }
}

TEST(QSFilmTypeDetection, DiagnosticReasonForEveryReason)
{
    using R = QSFilmTypeReason;
    using E = QSFilmTypeEvidence;
    struct Row {
        R reason;
        E evidence;
        std::string expected;
    };
    // The reason picks the sentence, and in the film-base rows the evidence supplies its subject,
    // either the manual sample or the border perimeter. Film-base sentences quote ratio 26.1250,
    // clear-end ones 23.1250, and the conflicting row quotes both. The conflicting, overlapping
    // and insufficient rows also end by asking for a manual choice.
    const Row rows[] = {
        {R::colorFilmBase, E::manualFilmBase,
         "The manual film-base sample has the ordered orange-mask signature (channel ratio 26.1250); "
         "density-adjusted image chroma is 5.1250 at P75 and 6.1250 at P90, with adjusted filled-chroma "
         "fraction/strength 9.1250/10.1250. Central/full valid fractions 14.1250/22.1250; asymmetric-clipping "
         "fractions 13.1250/21.1250."},
        {R::colorClearEnd, E::imageArea,
         "The image's clear-end channels have the ordered orange-mask signature (channel ratio 23.1250), beyond "
         "measured RAW decoder bias; image chroma dispersion is 5.1250. " + validityBlock},
        {R::monochromeFilmBaseAndImage, E::automaticFilmBorder,
         "The candidate film-border perimeter is neutral (channel ratio 26.1250) and the image remains monochrome "
         "after decoder-bias removal (central adjusted P75/P90 " + chromaBlock + "). " + validityBlock},
        {R::colorVariation, E::imageArea,
         "Spatial color variation remains after decoder-bias removal (central adjusted P75/P90 " + chromaBlock +
             "; clear-end ratio 23.1250). " + validityBlock},
        {R::monochromeVariation, E::imageArea,
         "Channels track one another before and after decoder-bias removal (central adjusted P75/P90 " +
             chromaBlock + "; clear-end ratio 23.1250). " + validityBlock},
        {R::conflictingEvidence, E::manualFilmBase,
         "Film-base and image evidence do not support one safe result (base ratio 26.1250; central adjusted "
         "P75/P90 " + chromaBlock + "; clear-end ratio 23.1250). " + validityBlock +
             " Choose a film type manually."},
        {R::overlappingEvidence, E::imageArea,
         "The measured chroma falls in the detector's conservative overlap band (central adjusted P75/P90 " +
             chromaBlock + "; clear-end ratio 23.1250). " + validityBlock + " Choose a film type manually."},
        {R::insufficientEvidence, E::imageArea,
         "There were not enough reliable, unclipped pixels to identify the film type. Central/full valid "
         "fractions 14.1250/22.1250; asymmetric-clipping fractions 13.1250/21.1250. Choose a film type manually."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(numbered(row.reason, row.evidence).diagnosticReason(), row.expected) << toString(row.reason);
}

TEST(QSFilmTypeDetection, DiagnosticReasonWithAbsentNumbers)
{
    // No measurement is set here, and an absent number must print as the word "unavailable", not
    // as zero.
    QSFilmTypeDetection d;
    d.reason = QSFilmTypeReason::insufficientEvidence;
    d.evidence = QSFilmTypeEvidence::imageArea;
    EXPECT_EQ(d.diagnosticReason(),
              "There were not enough reliable, unclipped pixels to identify the film type. Central/full valid "
              "fractions unavailable/unavailable; asymmetric-clipping fractions unavailable/unavailable. Choose a "
              "film type manually.");

    // The same detection is reused with one ratio filled in, so a present number and absent ones
    // meet in one sentence.
    d.reason = QSFilmTypeReason::colorFilmBase;
    d.evidence = QSFilmTypeEvidence::automaticFilmBorder;
    d.filmBaseChannelRatio = 1.5;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the result is 0 when the text begins this way and npos otherwise.
    EXPECT_EQ(d.diagnosticReason().rfind("The candidate film-border perimeter has the ordered orange-mask signature "
                                         "(channel ratio 1.5000); density-adjusted image chroma is unavailable at P75",
                                         0),
              0u)
        << d.diagnosticReason();
}

TEST(QSFilmTypeDetection, NumbersUseFourDecimalsWhateverTheLocale)
{
    // A null locale name only asks for the current setting and changes nothing.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The text is copied because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale when installed; harmless otherwise

    struct Row {
        double value;
        const char* text;
    };
    // The rows cover a tiny value that must not turn into exponent form, padding with zeros,
    // rounding of -1.23456 to -1.2346, and a value above one thousand that must have no grouping
    // mark.
    for (const Row& row : {Row{0.00004, "0.0000"}, Row{2.5, "2.5000"}, Row{-1.23456, "-1.2346"},
                           Row{1234.5, "1234.5000"}}) {
        QSFilmTypeDetection d;
        // This reason prints the clear-end ratio in parentheses. The closing one right after the
        // digits pins the number of decimals, so 2.50000 would not match 2.5000.
        d.reason = QSFilmTypeReason::colorClearEnd;
        d.clearEndChannelRatio = row.value;
        std::string text = d.diagnosticReason();
        std::string expected = std::string("(channel ratio ") + row.text + ")";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    // The locale belongs to the whole process, so leaving it changed would reach tests that run
    // later. EXPECT failures do not end the test, so a failed row still gets here.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(QSFilmTypeDetection, EqualityAndHashing)
{
    QSFilmTypeDetection a = numbered(QSFilmTypeReason::colorVariation, QSFilmTypeEvidence::imageArea);
    QSFilmTypeDetection b = a;
    // Zeros of opposite sign must count as equal and therefore also hash alike.
    a.confidence = 0.0;
    b.confidence = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<QSFilmTypeDetection>{}(a), std::hash<QSFilmTypeDetection>{}(b));
    // An absent measurement differs from a present one.
    b.imageValidPixelFraction.reset();
    EXPECT_NE(a, b);
    // Copying again undoes the reset above, leaving the side count, 4 against 3, as the only
    // difference.
    b = a;
    b.filmBorderSideCount = 4;
    EXPECT_NE(a, b);
    // The second a is a duplicate, so three values leave two entries.
    std::unordered_set<QSFilmTypeDetection> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
