// The WebAssembly form: every library is linked into the program, and a library "opens"
// when the program has registered functions; each bind finds its function by name among
// them, so a table fills exactly as the native loader fills it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/shared_library.h"

namespace zelmor {
namespace {

std::vector<LinkedFunction>& Linked() {
    static std::vector<LinkedFunction> functions;
    return functions;
}

}  // namespace

void RegisterLinkedFunctions(std::span<const LinkedFunction> functions) {
    Linked().insert(Linked().end(), functions.begin(), functions.end());
}

Result<SharedLibrary> SharedLibrary::Open(const char* soname) {
    if (Linked().empty()) return Fail(ErrorCode::NotFound, std::string("无法载入共享库 ") + soname + ": 未链接");
    return SharedLibrary(nullptr, soname);
}

void* SharedLibrary::Find(const char* name) {
    const auto& linked = Linked();
    const auto at = std::find_if(linked.begin(), linked.end(),
                                 [name](const LinkedFunction& f) { return std::strcmp(f.name, name) == 0; });
    if (at != linked.end()) return at->address;
    if (missing_.empty()) missing_ = name;
    return nullptr;
}

Status SharedLibrary::Bound() const {
    if (missing_.empty()) return {};
    return Fail(ErrorCode::NotFound, "共享库 " + soname_ + " 缺少函数 " + missing_);
}

}  // namespace zelmor
