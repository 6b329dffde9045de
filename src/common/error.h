#pragma once
// The one error type of the core: a code for callers that branch and a message
// in the user's language (UTF-8) for the window and the command line.
#include "common/expected.h"
#include <string>
#include <utility>

namespace zelmor {

enum class ErrorCode {
    InvalidArgument,   // a caller passed something the operation cannot take
    NotAnImage,        // the file is not a firmware image
    OutOfRange,        // an offset or size points outside a buffer
    DoesNotFit,        // data does not fit the room it is meant for
    TooLarge,          // a size passes a named limit
    CorruptData,       // bytes that do not decode
    NotFound,          // something searched for is absent
    Io,                // a file could not be read or written
    Unsupported,       // a valid input this build cannot handle
    OutputIsInput,     // an output would replace one of the operation's inputs
    NotRegularFile,    // a path names a FIFO, a device or a folder where a regular file is needed
};

struct Error {
    ErrorCode code;
    std::string message;
};

// expected (common/expected.h) that cannot be dropped: a call whose result nobody reads does not compile
// with warnings as errors. A result that may be ignored is cast to void with a comment.
template <class T>
class [[nodiscard]] Result : public expected<T, Error> {
public:
    using expected<T, Error>::expected;
};

using Status = Result<void>;

[[nodiscard]] inline unexpected<Error> Fail(ErrorCode code, std::string message) {
    return unexpected<Error>(Error{code, std::move(message)});
}

}  // namespace zelmor
