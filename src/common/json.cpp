#include "common/json.h"

#include <nlohmann/json.hpp>

#include "common/terminal_text.h"

namespace zelmor {

std::string JsonString(std::string_view text) {
    // Text that is not UTF-8 (a module name that did not decode) is replaced, not thrown on.
    return TerminalJson(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace zelmor
