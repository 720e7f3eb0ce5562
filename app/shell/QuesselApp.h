#pragma once

namespace quessel {

// The program: the launch in its order (the dark Fusion look; the single copy claimed once;
// a second copy hands its files to the first and quits, or explains itself and quits; only
// the copy that claimed the workspace clears the inspector's section states and makes the
// model), then the main window with the workspace, until the user quits. Returns the exit
// status.
class QuesselApp {
public:
    static int run(int argc, char* argv[]);
};

}  // namespace quessel
