#include "app/workspace/WorkspaceModelNotifier.h"

// The class is all in its header; this source lets the build generate its meta-object code.
