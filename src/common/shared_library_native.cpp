// The native form: libraries opened by the system's loader.
#include "common/shared_library.h"

#include <dlfcn.h>

namespace zelmor {

Result<SharedLibrary> SharedLibrary::Open(const char* soname) {
    // Never closed: the tables keep pointers into it.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        return Fail(ErrorCode::NotFound, std::string("无法载入共享库 ") + soname + (reason ? std::string(": ") + reason : ""));
    }
    return SharedLibrary(handle, soname);
}

void* SharedLibrary::Find(const char* name) {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr && missing_.empty()) missing_ = name;
    return symbol;
}

void RegisterLinkedFunctions(std::span<const LinkedFunction>) {}

Status SharedLibrary::Bound() const {
    if (missing_.empty()) return {};
    return Fail(ErrorCode::NotFound, "共享库 " + soname_ + " 缺少函数 " + missing_);
}

}  // namespace zelmor
