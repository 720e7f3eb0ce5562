// Each launch that claims the workspace starts every inspector section in its default state:
// the stored open states go, every other preference stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewkit/InspectorSectionExpansion.h"
#include "app/workspace/persistence/PreferencesStore.h"

namespace quessel {
namespace {

// Fills a store with keys that carry the section prefix and keys that only resemble it, resets the
// expansion states and compares the keys that remain. The match is on the key's text alone, so
// neither the type of the value nor whether the section exists matters.
TEST(InspectorSectionExpansion, RemovesEveryKeyWithTheExactPrefixAndNothingElse)
{
    PreferencesStore defaults(std::nullopt);
    defaults.set("inspectorSectionExpanded_conversion", false);
    defaults.set("inspectorSectionExpanded_histogram", true);
    defaults.set("inspectorSectionExpanded_aSectionThatNoLongerExists", std::string("kept by an old version"));
    // The prefix with nothing after it counts as a match too.
    defaults.set("inspectorSectionExpanded_", true);
    defaults.set("inspectorSectionExpandedtone", true);     // no underscore
    // These two differ from the prefix only in case, so a match that ignored case would remove
    // them.
    defaults.set("InspectorSectionExpanded_tone", true);    // another letter case
    defaults.set("inspectorsectionexpanded_tone", true);
    defaults.set("textSize", std::string("large"));
    defaults.set("exportMediumLongEdge", std::int64_t(3000));

    resetInspectorSectionExpansion(defaults);

    // The comparison includes the order: keys come back sorted by character code, capitals before
    // small letters.
    EXPECT_EQ(defaults.keys(), (std::vector<std::string>{"InspectorSectionExpanded_tone", "exportMediumLongEdge",
                                                         "inspectorSectionExpandedtone", "inspectorsectionexpanded_tone",
                                                         "textSize"}));
    // The key list alone would not show a changed value.
    EXPECT_EQ(defaults.string("textSize"), "large");
}

// With no match, both the key and its stored value must survive the reset.
TEST(InspectorSectionExpansion, AStoreWithoutSuchKeysIsLeftAsItWas)
{
    PreferencesStore defaults(std::nullopt);
    defaults.set("histogramShowsRGB", false);
    resetInspectorSectionExpansion(defaults);
    EXPECT_EQ(defaults.keys(), std::vector<std::string>{"histogramShowsRGB"});
    EXPECT_EQ(defaults.flag("histogramShowsRGB"), false);
}

}  // namespace
}  // namespace quessel
