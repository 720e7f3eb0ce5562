#pragma once

#include <QObject>

#include "app/workspace/WorkspaceModel.h"

namespace quessel::test {

// Counts the renders of the active frame the model asked for from now on: each starts a render
// cycle (a new cycle token) or, while a pass runs, becomes the pending request.
class RenderRequestCounter {
public:
    explicit RenderRequestCounter(WorkspaceModel& model);
    ~RenderRequestCounter();
    RenderRequestCounter(const RenderRequestCounter&) = delete;
    RenderRequestCounter& operator=(const RenderRequestCounter&) = delete;

    int count() const { return count_; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

}  // namespace quessel::test
