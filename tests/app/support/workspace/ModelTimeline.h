#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QObject>

#include "app/workspace/WorkspaceModel.h"

namespace quessel::test {

// One ordered account of what the model did from now on: its announced changes ("set
// activeJobID") interleaved with the calls it made to members not built yet
// ("restartLoupeRender()"). Starts from a cleared trace.
class ModelTimeline {
public:
    explicit ModelTimeline(WorkspaceModel& model);
    ~ModelTimeline();
    ModelTimeline(const ModelTimeline&) = delete;
    ModelTimeline& operator=(const ModelTimeline&) = delete;

    std::vector<std::string> events();

private:
    void takeNewCalls();

    WorkspaceModel& model_;
    QMetaObject::Connection connection_;
    std::size_t callsTaken_ = 0;
    std::vector<std::string> events_;
};

}  // namespace quessel::test
