#pragma once
// JSON for the command line's reports, written with nlohmann-json (the one JSON library).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelmor {

// `text` (UTF-8) as a quoted JSON string; bytes that are not UTF-8 become U+FFFD, and no
// control character is written raw (TerminalJson).
[[nodiscard]] std::string JsonString(std::string_view text);

// An optional number: the number or null.
template <class T>
[[nodiscard]] std::string JsonNumberOrNull(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

}  // namespace zelmor
