/*
 * Makes the workspace's model and wraps it in a shared pointer whose deleter does nothing, so the
 * workspace keeps ownership; the noted-call queries copy out the calls with a given prefix, in
 * order.
 */
#include "ShellTestBench.h"

namespace quessel::test {

ShellTestBench::ShellTestBench()
{
    WorkspaceModel& model = workspace.makeModel();
    sharedModel_ = std::shared_ptr<WorkspaceModel>(&model, [](WorkspaceModel*) {});
}

ShellTestBench::~ShellTestBench() = default;

bool ShellTestBench::modelNoted(const std::string& start) const
{
    return !notedCalls(start).empty();
}

std::vector<std::string> ShellTestBench::notedCalls(const std::string& start) const
{
    std::vector<std::string> calls;
    for (const std::string& call : const_cast<ModelTestBench&>(workspace).model().notYetBuiltCalls())
        if (call.starts_with(start))
            calls.push_back(call);
    return calls;
}

}  // namespace quessel::test
