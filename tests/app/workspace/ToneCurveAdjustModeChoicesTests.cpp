// The tone-curve editor's modes as stored and shown: raw values, titles, the modes a frame
// allows, and the mode in force for a stored value.

#include <gtest/gtest.h>

#include "app/workspace/ToneCurveAdjustModeChoices.h"

namespace quessel {
namespace {

using Mode = ToneCurveAdjustMode;

// Runs two tables through the free functions over ToneCurveAdjustMode. The first takes a mode to
// its stored string and both titles, and the string back to the mode. The second goes from an
// optional stored string and the black-and-white flag to the mode the editor uses. The tests share
// no state, so each row stands alone.
TEST(ToneCurveAdjustModeChoices, RawValuesAndTitles)
{
    struct Case {
        Mode mode;
        const char* raw;
        const char* full;
        const char* brief;
    };
    const Case cases[] = {
        {Mode::luminance, "luminance", "Luminance", "Lum"}, {Mode::master, "master", "Master RGB", "RGB"},
        {Mode::red, "red", "Red", "R"},                     {Mode::green, "green", "Green", "G"},
        {Mode::blue, "blue", "Blue", "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.mode), c.raw);
        EXPECT_EQ(fullTitle(c.mode), c.full);
        EXPECT_EQ(shortTitle(c.mode), c.brief);
        EXPECT_EQ(toneCurveAdjustModeFromRawValue(c.raw), c.mode);
    }
    // The lookup is exact: a capital letter, a trailing space or a title in small letters gives no
    // mode, not the nearest one.
    for (const char* unknown : {"", "Master", "rgb", "red ", "luma"})
        EXPECT_EQ(toneCurveAdjustModeFromRawValue(unknown), std::nullopt) << unknown;
}

TEST(ToneCurveAdjustModeChoices, AllowedModesAndTheModeInForce)
{
    EXPECT_EQ(allowedToneCurveAdjustModes(false),
              (std::vector<Mode>{Mode::luminance, Mode::master, Mode::red, Mode::green, Mode::blue}));
    EXPECT_EQ(allowedToneCurveAdjustModes(true), (std::vector<Mode>{Mode::luminance, Mode::master}));

    struct Case {
        std::optional<std::string> stored;
        bool blackAndWhite;
        Mode current;
    };
    // Master is the fallback in two cases: the stored value is absent or unknown, or the frame
    // does not allow it. Stored red gives red in colour but master in black and white, while
    // luminance stays in both.
    const Case cases[] = {
        {std::nullopt, false, Mode::master}, {"red", false, Mode::red},        {"red", true, Mode::master},
        {"luminance", true, Mode::luminance}, {"blue", false, Mode::blue},     {"sepia", false, Mode::master},
        {"", true, Mode::master},             {"green", true, Mode::master},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currentToneCurveAdjustMode(c.stored, c.blackAndWhite), c.current)
            << c.stored.value_or("<none>") << (c.blackAndWhite ? " b&w" : " colour");
}

}  // namespace
}  // namespace quessel
