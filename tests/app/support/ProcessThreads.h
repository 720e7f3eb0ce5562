#pragma once

namespace quessel::test {

// The number of threads this process has now (the entries of /proc/self/task).
int processThreadCount();

}  // namespace quessel::test
