#include "common/timing_text.h"

#include <chrono>
#include <cstdio>

namespace zelmor {

std::int64_t TickCountMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::string SecondsText(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(milliseconds) * 0.001);
    return text;
}

}  // namespace zelmor
