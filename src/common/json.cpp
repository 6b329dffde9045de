/*
 * Writes JSON as text, replacing invalid UTF-8 instead of throwing.
 */
#include "common/json.h"

namespace zelmor {

std::string JsonText(const Json& value, int indent) { return value.dump(indent, ' ', false, Json::error_handler_t::replace); }

}  // namespace zelmor
