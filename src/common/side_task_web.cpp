// The WebAssembly form: one thread, so a side task runs when its result is asked for.
#include "common/side_task.h"

namespace zelmor {

std::launch SideTaskLaunch() { return std::launch::deferred; }

}  // namespace zelmor
