#include "session.h"

namespace zelmor::web {

std::optional<Json> AnswerPictureOp(Session&, const std::string&, const Request&, std::vector<std::uint8_t>&) {
    return std::nullopt;
}

}  // namespace zelmor::web
