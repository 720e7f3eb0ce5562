// How a saved film base reads in menus and tooltips: its provenance line in a locale, its menu
// title with the film-type tag, and the note that keeps it from a frame set to the other type.

#include <chrono>

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include "app/workspace/adjustments/SavedFilmBaseMenuTexts.h"
#include "app/workspace/adjustments/SavedFilmBaseProvenance.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {
namespace {

using brisane::FilmType;

// Builds saved film bases with a fixed name, donor frame and local time, varying the two film
// types, and compares the texts made from them with exact strings. The provenance line also
// depends on a locale, while the menu title depends on the base alone. The mismatch note takes
// just two film types, so its cases need no saved base.
SavedFilmBase baseSavedAt(const QDateTime& local, FilmType fence, FilmType donor)
{
    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = "Portra 400";
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = donor;
    base.donorFrameName = "frame 12.tif";
    // The local wall time becomes an instant in milliseconds since the epoch. The expected 10:32
    // therefore holds in whatever time zone the test runs, as long as the text converts back to
    // local time.
    base.savedDate = std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    return base;
}

TEST(SavedFilmBaseTexts, TheProvenanceLineNamesTypeDonorAndDateAndADonorOfAnotherType)
{
    const QDateTime saved(QDate(2026, 12, 14), QTime(10, 32), Qt::LocalTime);
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(provenanceDescription(baseSavedAt(saved, FilmType::colorNegative, FilmType::colorNegative), british),
              "Portra 400, a Color Negative base picked on frame 12.tif, saved 14 Dec 2026 10:32");
    // The donor clause appears because the two types differ: the base is kept as black and white
    // while its donor frame resolved to colour negative. With equal types, as above, the line ends
    // at the time.
    EXPECT_EQ(provenanceDescription(baseSavedAt(saved, FilmType::blackAndWhite, FilmType::colorNegative), british),
              "Portra 400, a Black & White base picked on frame 12.tif, saved 14 Dec 2026 10:32 · the donor frame "
              "converted as Color Negative");
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale changes only the date part, here "Dez." for "Dec"; the sentence around it stays
    // English.
    EXPECT_EQ(provenanceDescription(baseSavedAt(saved, FilmType::automatic, FilmType::automatic), german),
              "Portra 400, a Auto base picked on frame 12.tif, saved 14 Dez. 2026 10:32");
}

TEST(SavedFilmBaseTexts, MenuTitlesAndMismatchNotes)
{
    const QDateTime saved(QDate(2026, 12, 14), QTime(10, 32), Qt::LocalTime);
    EXPECT_EQ(savedFilmBaseMenuTitle(baseSavedAt(saved, FilmType::colorNegative, FilmType::colorNegative)), "Portra 400 · Color");
    EXPECT_EQ(savedFilmBaseMenuTitle(baseSavedAt(saved, FilmType::blackAndWhite, FilmType::blackAndWhite)), "Portra 400 · B&W");
    EXPECT_EQ(savedFilmBaseMenuTitle(baseSavedAt(saved, FilmType::automatic, FilmType::automatic)), "Portra 400 · \u2014");
    struct Case {
        FilmType base;
        FilmType frame;
        std::optional<std::string> note;
    };
    // A note needs two definite types that differ. Automatic on either side gives none, and
    // neither do equal types.
    const Case cases[] = {
        {FilmType::colorNegative, FilmType::blackAndWhite, "Color base: this frame's film type is set to Black & White"},
        {FilmType::blackAndWhite, FilmType::colorNegative, "B&W base: this frame's film type is set to Color Negative"},
        {FilmType::colorNegative, FilmType::colorNegative, std::nullopt},
        {FilmType::colorNegative, FilmType::automatic, std::nullopt},
        {FilmType::automatic, FilmType::blackAndWhite, std::nullopt},
    };
    for (const Case& row : cases)
        EXPECT_EQ(filmBaseMismatchNote(row.base, row.frame), row.note);
}

}  // namespace
}  // namespace quessel
