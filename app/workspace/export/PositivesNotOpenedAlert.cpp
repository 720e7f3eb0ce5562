/*
 * Composes the warning for written positives that stayed unopened and shows it through the host.
 * The wording depends on whether there is one file or several and whether an application had been
 * chosen. Composing the alert shows nothing; the coroutine hands the result to the host and waits
 * for the answer, which it discards.
 */
#include "app/workspace/export/PositivesNotOpenedAlert.h"

#include <cassert>
#include <string>

namespace quessel {

namespace {

// The most files named one by one; the others are counted.
constexpr std::size_t namedFiles = 3;

std::string quoted(const std::filesystem::path& path)
{
    return "\u201c" + path.string() + "\u201d";
}

// "“a”", "“a” and “b”", "“a”, “b” and “c”", "“a”, “b”, “c” and 2 more".
std::string namesOf(const std::vector<std::filesystem::path>& files)
{
    const std::size_t named = files.size() > namedFiles ? namedFiles : files.size();
    std::string names;
    for (std::size_t index = 0; index < named; ++index) {
        // The word "and" joins the last name only when no files are left over. With five files the
        // three names are joined by commas, and " and 2 more" follows after the loop.
        if (index > 0)
            names += index + 1 == named && named == files.size() ? " and " : ", ";
        names += quoted(files[index].filename());
    }
    if (named < files.size())
        names += " and " + std::to_string(files.size() - named) + " more";
    return names;
}

}  // namespace

ModelHost::Alert positivesNotOpenedAlert(const std::vector<std::filesystem::path>& files, bool applicationChosen)
{
    // front() below is undefined on an empty list, and the assert is gone in builds with NDEBUG,
    // so callers must pass at least one file.
    assert(!files.empty());
    const bool one = files.size() == 1;
    const std::string why = applicationChosen ? "the chosen application could not be started"
                                              : std::string("no application on this computer could open ")
                                                    + (one ? "it" : "them");
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = one ? "The positive could not be opened" : "The positives could not be opened";
    alert.informativeText = "Quessel wrote " + namesOf(files) + " in " + quoted(files.front().parent_path())
                            + ", but " + why + ".";
    alert.buttons = {{"OK", "Close this message and keep working"}};
    return alert;
}

// The host and the files are taken by value so that the coroutine owns them while it is suspended.
Task<void> tellPositivesNotOpened(std::shared_ptr<ModelHost> host, std::vector<std::filesystem::path> files,
                                  bool applicationChosen)
{
    (void)co_await host->runAlert(positivesNotOpenedAlert(files, applicationChosen));
}

}  // namespace quessel
