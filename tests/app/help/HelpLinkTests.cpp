// "help:" links: the scheme in any case, the rest read from the link's own text, percent-decoded
// when that works, split at the first "#".
#include "app/help/core/HelpLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quessel {
namespace {

// Checks which texts count as help links and how the part after the scheme divides into topic and
// fragment. linkCases supplies each link with its expected result, and the single TEST_P compares
// the two as optionals, so a rejected link and an accepted one can't be mistaken for each other.
struct LinkCase {
    const char* name;
    const char* link;
    // Empty when the text is no help link. That differs from a target with an empty topic, which
    // "help:" gives; likewise a missing fragment differs from the empty one in "help:a#".
    std::optional<HelpLinkTarget> target;
};

class HelpLinkParse : public ::testing::TestWithParam<LinkCase> {};

TEST_P(HelpLinkParse, ReadsTopicAndFragment)
{
    EXPECT_EQ(parseHelpLink(QString::fromUtf8(GetParam().link)), GetParam().target);
}

// Decoding comes before the split: "help:a%23b" becomes "a#b", then topic a and fragment b. It is
// also all or nothing: in "help:a%FF#x" the byte FF is not valid UTF-8, so the text stays as
// written and splits into a%FF and x.
const LinkCase linkCases[] = {
    {"TopicOnly", "help:tone-curve", HelpLinkTarget{"tone-curve", std::nullopt}},
    {"TopicAndFragment", "help:shortcuts#keys", HelpLinkTarget{"shortcuts", "keys"}},
    {"SchemeInCapitals", "HELP:shortcuts", HelpLinkTarget{"shortcuts", std::nullopt}},
    {"MixedCaseScheme", "Help:shortcuts", HelpLinkTarget{"shortcuts", std::nullopt}},
    {"PercentEncodedLetter", "help:tone%2Dcurve", HelpLinkTarget{"tone-curve", std::nullopt}},
    {"PercentEncodedUtf8", "help:cr%C3%A8me", HelpLinkTarget{"crème", std::nullopt}},
    {"EncodedHashSplitsAfterDecoding", "help:a%23b", HelpLinkTarget{"a", "b"}},
    {"BadPercentKeptAsWritten", "help:100%zz", HelpLinkTarget{"100%zz", std::nullopt}},
    {"TruncatedPercentKeptAsWritten", "help:a%4", HelpLinkTarget{"a%4", std::nullopt}},
    {"NotUtf8KeptAsWritten", "help:a%FF#x", HelpLinkTarget{"a%FF", "x"}},
    {"SplitAtFirstHashOnly", "help:a#b#c", HelpLinkTarget{"a", "b#c"}},
    {"EmptyFragmentKept", "help:a#", HelpLinkTarget{"a", ""}},
    {"NothingBeforeHash", "help:#keys", HelpLinkTarget{"", "keys"}},
    {"NothingAfterScheme", "help:", HelpLinkTarget{"", std::nullopt}},
    {"SlashesStayInTopic", "help://a", HelpLinkTarget{"//a", std::nullopt}},
    {"WebLink", "https://example.org/help:a", std::nullopt},
    {"MailLink", "mailto:help@example.org", std::nullopt},
    {"NoScheme", "shortcuts", std::nullopt},
    {"RelativeWithColonLater", "./help:a", std::nullopt},
    {"SchemeWithPrefix", "xhelp:a", std::nullopt},
    {"Empty", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Links, HelpLinkParse, ::testing::ValuesIn(linkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quessel
