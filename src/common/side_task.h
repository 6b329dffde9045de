#pragma once
// Work that may run beside the caller's: on its own thread in the native build, and in the
// WebAssembly build (one thread) when its result is asked for. Two forms, one file each:
// side_task_native.cpp and side_task_web.cpp.
#include <future>

namespace zelmor {

// The launch policy of a side task in this build.
[[nodiscard]] std::launch SideTaskLaunch();

}  // namespace zelmor
