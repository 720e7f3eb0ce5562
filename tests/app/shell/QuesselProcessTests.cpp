// The start-up tests' reading of the program's lines, over small shell scripts that answer as the
// program's test control does: a wait for a line ends at a refusal ("no-field <name>") with that
// refusal, rather than skip it and wait for a line that will never come; a question asked until
// its awaited answer comes.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include "support/QuesselProcess.h"

namespace quessel {
namespace {

// A program that runs `script` with /bin/sh, kept running (it waits on its input) once the
// script is done unless the script exits.
test::QuesselProcess scriptedProgram(const QString& script)
{
    return test::QuesselProcess(QStringLiteral("/bin/sh"), QProcessEnvironment::systemEnvironment(),
                                {QStringLiteral("-c"), script + QStringLiteral("\ncat >/dev/null")});
}

TEST(QuesselProcessLines, AWaitEndsAtTheLineItWaitsForOrAtARefusal)
{
    struct Case {
        const char* name;
        const char* output;
        const char* start;
        const char* expected;
    };
    const Case cases[] = {
        {"the lines before it skipped", R"(printf 'running\nqueue 1\ntyped fileNameEdit\n')", "typed",
         "typed fileNameEdit"},
        {"a refusal ends the wait, naming what is not there",
         R"(printf 'running\nno-field fileNameEdit\ntyped fileNameEdit\n')", "typed", "no-field fileNameEdit"},
        {"a refusal of another kind", R"(printf 'no-widget export-folder\n')", "widget", "no-widget export-folder"},
    };
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        test::QuesselProcess program = scriptedProgram(QString::fromUtf8(tried.output));
        EXPECT_EQ(program.waitForLine(tried.start), tried.expected);
    }
}

TEST(QuesselProcessLines, AWaitForAProgramThatEndedIsEmpty)
{
    test::QuesselProcess program(QStringLiteral("/bin/sh"), QProcessEnvironment::systemEnvironment(),
                                 {QStringLiteral("-c"), QStringLiteral("printf 'running\\n'")});
    EXPECT_EQ(program.waitForLine("running"), "running");
    EXPECT_TRUE(program.waitForLine("typed").isNull());
}

// Answers "describe <name>" with "no-widget <name>" twice, then with the widget shown, with the
// lines of other events between.
constexpr const char* widgetThatComesLate = R"(asked=0
while read -r command name; do
  asked=$((asked + 1))
  echo "queue-pictures 0 1"
  if [ "$asked" -lt 3 ]; then echo "no-widget $name"; else echo "widget $name shown "; fi
done)";

TEST(QuesselProcessLines, AQuestionIsAskedUntilTheAwaitedAnswerComes)
{
    test::QuesselProcess program(QStringLiteral("/bin/sh"), QProcessEnvironment::systemEnvironment(),
                                 {QStringLiteral("-c"), QString::fromUtf8(widgetThatComesLate)});
    EXPECT_EQ(program.describe("fileNameEdit"), "no-widget fileNameEdit");
    EXPECT_EQ(program.describeUntil("fileNameEdit", "widget fileNameEdit shown "), "widget fileNameEdit shown ");
}

TEST(QuesselProcessLines, AQuestionToAProgramThatEndedIsNotAskedAgain)
{
    test::QuesselProcess program(QStringLiteral("/bin/sh"), QProcessEnvironment::systemEnvironment(),
                                 {QStringLiteral("-c"), QStringLiteral("read -r line; echo \"no-widget fileNameEdit\"")});
    EXPECT_TRUE(program.describeUntil("fileNameEdit", "widget fileNameEdit shown ").isNull());
}

}  // namespace
}  // namespace quessel
