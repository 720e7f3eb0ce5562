#pragma once

#include <memory>

class QObject;

namespace quessel {

// A reference to the main window that does not keep it: it reads as null once the window is
// gone. Compares by the object it refers to. Main thread only.
class WeakWindowReference {
public:
    WeakWindowReference() = default;
    explicit WeakWindowReference(QObject* window);

    QObject* get() const;

    friend bool operator==(const WeakWindowReference& a, const WeakWindowReference& b) { return a.get() == b.get(); }

private:
    struct Guard;
    std::shared_ptr<const Guard> guard_;
};

}  // namespace quessel
