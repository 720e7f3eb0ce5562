#pragma once

#include <string>

namespace quessel {

// What identifies the software that made a cached result, so that a cache made by another
// build is not trusted.

// The running kernel's release and version as uname reports them ("6.1.0-18-amd64 #1 SMP
// PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"), invalid UTF-8 repaired; "" when uname fails.
std::string operatingSystemBuild();

// The application's build identifier, fixed when the project is configured: its version and,
// when the sources are a git checkout, the commit ("0.1.0 (1a2b3c4d5e6f)"); "" when unknown.
std::string applicationBuild();

}  // namespace quessel
