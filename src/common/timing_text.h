#pragma once
// The millisecond clock of the timings the user is shown, and their seconds text.
#include <cstdint>
#include <string>

namespace zelmor {

// Milliseconds on a monotonic clock; only differences mean anything.
[[nodiscard]] std::int64_t TickCountMs();

// Milliseconds times 0.001 in the shortest general form with up to 15 significant
// digits: 0 -> "0", 16 -> "0.016", 1500 -> "1.5".
[[nodiscard]] std::string SecondsText(std::int64_t milliseconds);

}  // namespace zelmor
