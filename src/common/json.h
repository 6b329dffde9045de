#pragma once
// JSON as the program writes it: one kind of value (nlohmann-json, the one JSON library),
// its keys in the order they were set, written as text in one place.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zelmor {

using Json = nlohmann::ordered_json;

// An optional number: the number or null.
template <class T>
[[nodiscard]] Json JsonOrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The text of `value`: on one line (`indent` -1) or indented by `indent` spaces. Strings
// that are not UTF-8 (a module name that did not decode) have those bytes replaced by
// U+FFFD, never thrown on.
[[nodiscard]] std::string JsonText(const Json& value, int indent = -1);

}  // namespace zelmor
