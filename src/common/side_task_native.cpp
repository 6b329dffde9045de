// The native form: a side task runs on its own thread.
#include "common/side_task.h"

namespace zelmor {

std::launch SideTaskLaunch() { return std::launch::async; }

}  // namespace zelmor
