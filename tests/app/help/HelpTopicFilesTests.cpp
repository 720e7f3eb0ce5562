// Topic files: the front matter, the fields of a topic with their fallbacks, where files are
// found, the order of the loaded list and the aspect ratios of the images a topic shows.
#include "HelpTestSupport.h"

#include "app/help/core/HelpFrontMatter.h"
#include "app/help/core/HelpImages.h"
#include "app/help/core/HelpSummaries.h"
#include "app/help/core/HelpTopicFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quessel {
namespace {

using test::writeFile;

// --- Front matter -------------------------------------------------------------------------

struct FrontMatterCase {
    // Ends up in the test's name, so it must be unique within the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* text;
    // Keys are expected in lower case, however the file spells them: "Topic-ID" is looked up as
    // "topic-id".
    std::map<std::string, std::string> values;
    const char* body;
};

class HelpFrontMatterSplit : public ::testing::TestWithParam<FrontMatterCase> {};

TEST_P(HelpFrontMatterSplit, SplitsValuesFromBody)
{
    const FrontMatterCase& row = GetParam();
    const HelpFrontMatter frontMatter = splitHelpFrontMatter(QString::fromUtf8(row.text));
    // The whole map is compared, so a key that should have been skipped fails the test just as a
    // missing one does.
    std::map<std::string, std::string> values;
    for (auto entry = frontMatter.values.cbegin(); entry != frontMatter.values.cend(); ++entry)
        values[entry.key().toStdString()] = entry.value().toStdString();
    EXPECT_EQ(values, row.values);
    EXPECT_EQ(frontMatter.body.toStdString(), row.body);
}

// The key ends at the first colon, so "summary: Ratio 3:2, Not 4:3" keeps its later colons. In
// "<!-->" and "<!--->" the opening and closing marks overlap: such lines hold no key, yet they
// don't end the front matter, and "a: 1" after them is still read. A comment that doesn't close on
// its own line does end it, and the body then starts with that comment, unchanged. Blank lines
// between the comments and before the body are dropped.
const FrontMatterCase frontMatterCases[] = {
    {"NoFrontMatter", "# Title\nText\n", {}, "# Title\nText\n"},
    {"Empty", "", {}, ""},
    {"KeysAndBody", "<!-- title: Curves -->\n<!-- order: 3 -->\n# Curves\n", {{"title", "Curves"}, {"order", "3"}},
     "# Curves\n"},
    {"CapitalKeyAndNoSpaces", "<!--Topic-ID:tone-curve-->\nx", {{"topic-id", "tone-curve"}}, "x"},
    {"CommentWithoutColonSkipped", "<!-- draft -->\n<!-- title: A -->\nx", {{"title", "A"}}, "x"},
    {"BlankLinesInsideAndBeforeBody", "\n<!-- a: 1 -->\n\n  \n<!-- b: 2 -->\n\nBody", {{"a", "1"}, {"b", "2"}}, "Body"},
    {"LaterKeyWins", "<!-- title: First -->\n<!-- TITLE: Second -->\nx", {{"title", "Second"}}, "x"},
    {"CommentOverSeveralLinesStartsBody", "<!-- title: A\n-->\nx", {}, "<!-- title: A\n-->\nx"},
    {"ValueKeepsColonsAndCase", "<!-- summary: Ratio 3:2, Not 4:3 -->", {{"summary", "Ratio 3:2, Not 4:3"}}, ""},
    {"EmptyValueKept", "<!-- title: -->\nx", {{"title", ""}}, "x"},
    {"EmptyKeySkipped", "<!-- : value -->\nx", {}, "x"},
    {"OverlappingMarkersSkipped", "<!-->\n<!--->\n<!-- a: 1 -->\nx", {{"a", "1"}}, "x"},
    {"IndentedCommentsWithTabsAndNoBreakSpaces", "\t <!-- a: 1 --> \u00a0\nx", {{"a", "1"}}, "x"},
    {"CommentAfterContentIsBody", "x\n<!-- title: A -->", {}, "x\n<!-- title: A -->"},
    {"OnlyFrontMatter", "<!-- a: 1 -->\n", {{"a", "1"}}, ""},
};

// The last argument names each instance after its row, as in
// "Files/HelpFrontMatterSplit.SplitsValuesFromBody/Empty", instead of by its index.
INSTANTIATE_TEST_SUITE_P(Files, HelpFrontMatterSplit, ::testing::ValuesIn(frontMatterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Topic fields -------------------------------------------------------------------------

struct TopicCase {
    const char* name;
    // The name without its last extension is the fallback for id and title: "v1.2.notes.md" gives
    // "v1.2.notes".
    const char* fileName;
    const char* text;
    // The "topic-id" key wins over the file name as soon as it is present, even with an empty
    // value.
    const char* id;
    // Taken from the "title" key, then from the first "# " heading, then from the file name. An id
    // from the front matter plays no part: "x.md" with another topic-id is still titled "x". A
    // title key without a value gives an empty title, not the next fallback.
    const char* title;
    // 1000 stands for a missing order and for one that isn't a whole number within 64 signed bits.
    std::int64_t order;
    // Without a usable "category" key the id decides, not the file name: "x.md" with the id
    // "portrait-troubleshooting" lands in troubleshooting.
    HelpCategory category;
    // Markdown is removed from the summary whether it comes from the key or from the body's first
    // suitable line: "Every *key* in [one](help:x) place" becomes "Every key in one place".
    const char* summary;
    // Split at commas and trimmed, with empty parts dropped but repeats and case kept: "keys, Ctrl
    // ,, keys ," gives keys, Ctrl, keys.
    std::vector<std::string> keywords;
    const char* body;
};

class HelpTopicParse : public ::testing::TestWithParam<TopicCase> {};

TEST_P(HelpTopicParse, DerivesFields)
{
    const TopicCase& row = GetParam();
    QTemporaryDir root;
    writeFile(root.path(), QString::fromUtf8(row.fileName), QByteArray(row.text));
    // The source has no function to measure images. The one image that a row mentions, x.png,
    // doesn't exist in the folder either, so these rows depend on text alone.
    const std::optional<HelpTopic> topic =
        parseHelpTopic(QDir(root.path()).filePath(QString::fromUtf8(row.fileName)), HelpContentSource{root.path(), {}});
    // Stops the test here, because the checks below dereference the optional.
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->id.toStdString(), row.id);
    EXPECT_EQ(topic->title.toStdString(), row.title);
    EXPECT_EQ(topic->order, row.order);
    EXPECT_EQ(topic->category, row.category);
    EXPECT_EQ(topic->summary.toStdString(), row.summary);
    std::vector<std::string> keywords;
    for (const QString& keyword : topic->keywords)
        keywords.push_back(keyword.toStdString());
    EXPECT_EQ(keywords, row.keywords);
    EXPECT_EQ(topic->body.toStdString(), row.body);
}

using enum HelpCategory;

// The order rows mark the edges of the number format: "+7" and "007" both give 7,
// -9223372036854775808 is the smallest value that fits, and 9223372036854775808 is one more than
// the largest, so it falls back to 1000. "1.5" and "12 apples" fall back as a whole rather than
// giving 1 or 12. Category names match in any case, but "Getting Started" with its space isn't one
// of them. A "# " line inside a code fence counts as a heading, so a fenced sample can title a
// topic.
const TopicCase topicCases[] = {
    {"NoFrontMatter", "converting-negatives.md", "Scan the strip.\n\nMore.", "converting-negatives",
     "converting-negatives", 1000, gettingStarted, "Scan the strip.", {}, "Scan the strip.\n\nMore."},
    {"NoFrontMatterWithHeading", "tone-curve.md", "## Intro\n# Tone *Curve*\ntext", "tone-curve", "Tone *Curve*", 1000,
     reference, "text", {}, "## Intro\n# Tone *Curve*\ntext"},
    {"HeadingInsideFenceCounts", "a.md", "```\n# Fenced\n```", "a", "Fenced", 1000, reference, "```", {},
     "```\n# Fenced\n```"},
    {"EmptyFile", "acknowledgments.md", "", "acknowledgments", "acknowledgments", 1000, resources, "", {}, ""},
    {"AllKeys",
     "file.md",
     "<!-- topic-id: shortcuts -->\n<!-- title: Keyboard Shortcuts -->\n<!-- order: 20 -->\n"
     "<!-- category: Resources -->\n<!-- summary: Every *key* in [one](help:x) place -->\n"
     "<!-- keywords: keys, Ctrl ,, keys , -->\n# Ignored heading\n",
     "shortcuts", "Keyboard Shortcuts", 20, resources, "Every key in one place", {"keys", "Ctrl", "keys"},
     "# Ignored heading\n"},
    {"IdFromKeyDecidesDefaultCategory", "x.md", "<!-- topic-id: portrait-troubleshooting -->\nBody", "portrait-troubleshooting",
     "x", 1000, troubleshooting, "Body", {}, "Body"},
    {"EmptyTitleKeptNotFallback", "a.md", "<!-- title: -->\n# Heading", "a", "", 1000, reference, "", {}, "# Heading"},
    {"EmptyIdKept", "help-home.md", "<!-- topic-id: -->\nx", "", "help-home", 1000, reference, "x", {}, "x"},
    {"OrderWithPlus", "a.md", "<!-- order: +7 -->", "a", "a", 7, reference, "", {}, ""},
    {"NegativeOrder", "a.md", "<!-- order: -2 -->", "a", "a", -2, reference, "", {}, ""},
    {"OrderWithLeadingZeros", "a.md", "<!-- order: 007 -->", "a", "a", 7, reference, "", {}, ""},
    {"SmallestOrder", "a.md", "<!-- order: -9223372036854775808 -->", "a", "a", INT64_MIN, reference, "", {}, ""},
    {"OrderOutOfRange", "a.md", "<!-- order: 9223372036854775808 -->", "a", "a", 1000, reference, "", {}, ""},
    {"FractionalOrder", "a.md", "<!-- order: 1.5 -->", "a", "a", 1000, reference, "", {}, ""},
    {"OrderWithWord", "a.md", "<!-- order: 12 apples -->", "a", "a", 1000, reference, "", {}, ""},
    {"LetterOrder", "a.md", "<!-- order: ten -->", "a", "a", 1000, reference, "", {}, ""},
    {"EmptyOrder", "a.md", "<!-- order: -->", "a", "a", 1000, reference, "", {}, ""},
    {"SignOnlyOrder", "a.md", "<!-- order: + -->", "a", "a", 1000, reference, "", {}, ""},
    {"CategoryInCapitals", "a.md", "<!-- category: LESSONS -->", "a", "a", 1000, lessons, "", {}, ""},
    {"CategoryWithSpaceFallsBack", "tone-curve.md", "<!-- category: Getting Started -->", "tone-curve", "tone-curve",
     1000, reference, "", {}, ""},
    {"UnknownCategoryFallsBack", "editing-shortcuts-glossary.md", "<!-- category: tutorials -->",
     "editing-shortcuts-glossary", "editing-shortcuts-glossary", 1000, resources, "", {}, ""},
    {"SummarySkipsHeadingsQuotesImagesAndComments", "a.md",
     "# T\n\n> quote\n![i](x.png)\n<!-- later -->\n   - first item  \nsecond", "a", "T", 1000, reference,
     "- first item", {}, "# T\n\n> quote\n![i](x.png)\n<!-- later -->\n   - first item  \nsecond"},
    {"SummaryLineWithMarkdownMadePlain", "a.md", "Use **Invert** on `raw` files", "a", "a", 1000, reference,
     "Use Invert on raw files", {}, "Use **Invert** on `raw` files"},
    {"KeywordsOfOnlySpacesAndCommas", "a.md", "<!-- keywords: ,  , -->", "a", "a", 1000, reference, "", {}, ""},
    {"FileNameWithDots", "v1.2.notes.md", "x", "v1.2.notes", "v1.2.notes", 1000, reference, "x", {}, "x"},
};

INSTANTIATE_TEST_SUITE_P(Files, HelpTopicParse, ::testing::ValuesIn(topicCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Shares only its suite name with the fixture above, whose instances run under
// "Files/HelpTopicParse", so the two kinds of test don't clash.
TEST(HelpTopicParse, UnreadableOrInvalidFilesGiveNothing)
{
    QTemporaryDir root;
    // In UTF-8 the byte E9 opens a sequence of three bytes, but a newline follows it, so the text
    // is invalid.
    writeFile(root.path(), "latin1.md", QByteArray("caf\xe9\n"));
    // E2 82 are the first two bytes of a three-byte character whose last byte is absent: invalid
    // at the very end of the file.
    writeFile(root.path(), "truncated.md", QByteArray("\xe2\x82"));
    const HelpContentSource source{root.path(), {}};
    EXPECT_FALSE(parseHelpTopic(QDir(root.path()).filePath("latin1.md"), source));
    EXPECT_FALSE(parseHelpTopic(QDir(root.path()).filePath("truncated.md"), source));
    EXPECT_FALSE(parseHelpTopic(QDir(root.path()).filePath("missing.md"), source));
}

TEST(HelpTopicEquality, TopicsWithTheSameIdAreEqual)
{
    // The first two topics differ in title, order, category, summary and body and still compare
    // equal, while the third repeats the first in everything but the id. Comparing two topics
    // therefore says nothing about their other fields.
    HelpTopic first{"tone-curve", "Curves", 1, HelpCategory::reference, {}, {}, {}, {}, {}};
    HelpTopic second{"tone-curve", "Other", 2, HelpCategory::lessons, "s", {}, "b", {}, {}};
    HelpTopic third{"tone-color-denoise", "Curves", 1, HelpCategory::reference, {}, {}, {}, {}, {}};
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
}

// --- Fallback lines -----------------------------------------------------------------------

TEST(HelpFallbackLines, HeadingTitleNeedsOneSignAndASpace)
{
    // "##  Two" has two signs and "#Tight" has no space, so both are passed over. The third line
    // counts despite its leading tab, and its title is trimmed. "# Later" comes too late.
    EXPECT_EQ(firstHelpHeadingTitle("##  Two\n#Tight\n\t#  Spaced Title  \n# Later"), QStringLiteral("Spaced Title"));
    EXPECT_EQ(firstHelpHeadingTitle("## Only deeper\ntext"), std::nullopt);
    // Each line here is of a kind that can't be a summary: blank, heading, quote (even without a
    // space after the sign), image or comment.
    EXPECT_EQ(firstHelpSummaryLine("\n# T\n  \n>q\n![i](x)\n<!-- c -->"), std::nullopt);
    // Table rows aren't among the skipped kinds, so the row is returned with its bars.
    EXPECT_EQ(firstHelpSummaryLine("| a | b |\n"), QStringLiteral("| a | b |"));
}

// --- Where topic files are found and in which order they load --------------------------------

QStringList namesRelativeTo(const QString& root, const QStringList& files)
{
    // The temporary folder has a different path in each run, so only the part below it can be
    // compared. The order of the files is kept.
    QStringList names;
    for (const QString& file : files)
        names.append(QDir(root).relativeFilePath(file));
    return names;
}

// The places are searched in the order root, Help/Topics, Topics, Help, and a file name already
// found hides later ones: Help/Topics/a.md loses to a.md, and Help/c.md loses to Help/Topics/c.md.
// Sorting applies within one folder, so Topics/z.md comes before Help/e.md. Folders below these
// places aren't entered, which leaves out Help/Images/f.md and Deeper/Topics/g.md.
TEST(HelpTopicFileLocations, FourPlacesInOrderFirstNameWinsEachFolderSorted)
{
    QTemporaryDir root;
    // b.md is written before a.md and z.md before d.md, so the expected order can't come from the
    // order of creation.
    for (const char* path : {"b.md", "a.md", "notes.txt", "Help/Topics/a.md", "Help/Topics/c.md", "Topics/z.md",
                             "Topics/d.md", "Help/e.md", "Help/c.md", "Help/Images/f.md", "Deeper/Topics/g.md"})
        writeFile(root.path(), path, "x");
    // A folder with a topic's extension must not be listed as a file.
    QDir(root.path()).mkpath("folder.md");

    EXPECT_EQ(namesRelativeTo(root.path(), helpTopicFileURLs(root.path())),
              QStringList({"a.md", "b.md", "Help/Topics/c.md", "Topics/d.md", "Topics/z.md", "Help/e.md"}));
}

TEST(HelpTopicFileLocations, MissingRootHasNoTopics)
{
    QTemporaryDir root;
    // An absent folder counts as an empty one: no error, just no files and no topics.
    EXPECT_TRUE(helpTopicFileURLs(QDir(root.path()).filePath("absent")).isEmpty());
    EXPECT_TRUE(loadHelpTopics(HelpContentSource{QDir(root.path()).filePath("absent"), {}}).empty());
}

TEST(HelpTopicLoading, SortsByOrderThenTitleIgnoringCaseKeepingDiscoveryOrderOfTies)
{
    // The ids are the file names, so the result reads as a list of files. Order -1 puts 5 first,
    // and 6, which has no order, takes 1000 and comes last. Among those of order 5, "apple"
    // precedes "Banana" because case is ignored. "Same", "same" and "Same" tie, so 3, 4 and 7 stay
    // as they were found, the root before Help/Topics.
    QTemporaryDir root;
    writeFile(root.path(), "1.md", "<!-- title: Banana -->\n<!-- order: 5 -->");
    writeFile(root.path(), "2.md", "<!-- title: apple -->\n<!-- order: 5 -->");
    writeFile(root.path(), "3.md", "<!-- title: Same -->\n<!-- order: 5 -->");
    writeFile(root.path(), "4.md", "<!-- title: same -->\n<!-- order: 5 -->");
    writeFile(root.path(), "5.md", "<!-- title: Zebra -->\n<!-- order: -1 -->");
    writeFile(root.path(), "6.md", "<!-- title: Aardvark -->");
    writeFile(root.path(), "Help/Topics/7.md", "<!-- title: Same -->\n<!-- order: 5 -->");
    // FF never occurs in UTF-8, so this file gives no topic, and the others still load.
    writeFile(root.path(), "broken.md", QByteArray("\xff"));

    std::vector<std::string> ids;
    for (const HelpTopic& topic : loadHelpTopics(HelpContentSource{root.path(), {}}))
        ids.push_back(topic.id.toStdString());
    EXPECT_EQ(ids, (std::vector<std::string>{"5", "2", "1", "3", "4", "7", "6"}));
}

// --- Image aspect ratios ------------------------------------------------------------------

TEST(HelpImageLocations, FoundByLastPathComponentInFourPlaces)
{
    QTemporaryDir root;
    // The files hold only "x": the lookup goes by name and place and doesn't need a real image.
    // top.png exists twice to show that the root comes before Images, and Other is not one of the
    // four places.
    for (const char* path : {"top.png", "Help/Images/deep.png", "Images/plain.png", "Help/help.jpg", "Images/top.png",
                             "Other/other.png", "noextension"})
        writeFile(root.path(), path, "x");

    struct Case {
        const char* reference;
        std::optional<const char*> found;
    };
    // Only the last component of a reference counts, so "../../whatever/deep.png" is found in
    // Help/Images, and "Images/top.png" gives the top.png of the root. A name needs both a base
    // and an extension: "noextension" isn't found although such a file exists, and neither are
    // ".png" and "top.". "dir/" ends in an empty component and finds nothing.
    const Case cases[] = {
        {"top.png", "top.png"},
        {"Images/top.png", "top.png"},
        {"../../whatever/deep.png", "Help/Images/deep.png"},
        {"plain.png", "Images/plain.png"},
        {"help.jpg", "Help/help.jpg"},
        {"other.png", std::nullopt},
        {"Other/other.png", std::nullopt},
        {"noextension", std::nullopt},
        {".png", std::nullopt},
        {"top.", std::nullopt},
        {"", std::nullopt},
        {"dir/", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.reference);
        const std::optional<QString> file = helpImageURL(root.path(), QString::fromUtf8(row.reference));
        // Once this holds, a found file implies an expected one, so row.found can be dereferenced
        // below. A mismatch ends the whole test, not just the row.
        ASSERT_EQ(file.has_value(), row.found.has_value());
        if (file) {
            EXPECT_EQ(QDir(root.path()).relativeFilePath(*file).toStdString(), *row.found);
        }
    }
}

TEST(HelpImageAspectRatios, MeasuredLinesWithTheirReferences)
{
    QTemporaryDir root;
    for (const char* path : {"wide.png", "Help/Images/tall.png", "zero.png", "unreadable.png", "fenced.png",
                             "captioned.png", "indented.png"})
        writeFile(root.path(), path, "x");
    // Sizes are made up here, since the files aren't images. A ratio is width divided by height,
    // so 3000 by 2000 gives 1.5 and 1000 by 4000 gives 0.25. The zero width and the invalid
    // QSize() must give no entry at all.
    const std::map<QString, QSize> sizes = {
        {"wide.png", QSize(3000, 2000)},  {"tall.png", QSize(1000, 4000)},    {"zero.png", QSize(0, 10)},
        {"unreadable.png", QSize()},      {"fenced.png", QSize(200, 100)},    {"captioned.png", QSize(400, 100)},
        {"indented.png", QSize(300, 300)},
    };
    // Records each file measured, in order, which shows what the ratios alone can't: that wide.png
    // is measured once although two lines show it.
    QStringList askedFor;
    const HelpContentSource source{root.path(), [&](const QString& file) {
                                       askedFor.append(QDir(root.path()).relativeFilePath(file));
                                       const auto found = sizes.find(QFileInfo(file).fileName());
                                       return found == sizes.end() ? QSize() : found->second;
                                   }};
    const QString body = QStringLiteral(
        "![Wide](wide.png)\n"
        "![Again](wide.png)\n"
        "![Tall](screens/tall.png)\n"
        "![Zero](zero.png)\n"
        "![Bad](unreadable.png)\n"
        "![Missing](missing.png)\n"
        "![Caption](captioned.png \"A caption\")\n"
        "   ![Indented]( indented.png )\n"
        "Text ![inline](wide2.png)\n"
        "![No parenthesis]\n"
        "```\n![Fenced](fenced.png)\n```\n");

    // The keys are the references as the text writes them, not the paths found: "screens/tall.png"
    // stands for Help/Images/tall.png. A caption and spaces within the parentheses aren't part of
    // the key. An image line inside a code fence is measured like the others.
    const std::map<QString, double> expected = {
        {"wide.png", 1.5},
        {"screens/tall.png", 0.25},
        {"fenced.png", 2.0},
        {"captioned.png", 4.0},
        {"indented.png", 1.0},
    };
    EXPECT_EQ(helpImageAspectRatios(source, body), expected);
    // Files follow the order of their lines in the body. zero.png and unreadable.png were asked
    // for and then left out of the ratios, while missing.png was never asked for because no such
    // file was found.
    EXPECT_EQ(askedFor, QStringList({"wide.png", "Help/Images/tall.png", "zero.png", "unreadable.png", "captioned.png",
                                     "indented.png", "fenced.png"}));
}

TEST(HelpImageAspectRatios, ReadFromRealImageHeaders)
{
    QTemporaryDir root;
    // The references in the topic carry no folder, so both images are found through the places
    // searched: 300 by 200 gives 1.5, and 120 by 160 gives 0.75.
    test::writeImage(root.path(), "Images/scan.png", QSize(300, 200));
    test::writeImage(root.path(), "Help/photo.jpg", QSize(120, 160));
    // This file is found but has no image header, so its size is invalid and it gets no ratio. The
    // topic itself still loads.
    writeFile(root.path(), "broken.png", "not an image");
    writeFile(root.path(), "topic.md", "# Scans\n![Scan](scan.png)\n![Photo](photo.jpg)\n![Broken](broken.png)\n");

    const std::vector<HelpTopic> topics = loadHelpTopics(HelpContentSource{root.path(), test::imageHeaderSize});
    // Images in the root aren't topics. The assertion also guards the index below.
    ASSERT_EQ(topics.size(), 1u);
    const std::map<QString, double> expected = {{"scan.png", 1.5}, {"photo.jpg", 0.75}};
    EXPECT_EQ(topics[0].imageAspectRatios, expected);
}

}  // namespace
}  // namespace quessel
