#include "decoder/avcodec_library.h"

namespace zelmor {
namespace {

// The sonames come from the libraries the build found (CMakeLists.txt).
Status Load(AvcodecLibrary& l) {
    auto avutil = SharedLibrary::Open(ZELMOR_AVUTIL_SONAME);
    if (!avutil) return unexpected(avutil.error());
    auto avcodec = SharedLibrary::Open(ZELMOR_AVCODEC_SONAME);
    if (!avcodec) return unexpected(avcodec.error());
#define ZELMOR_BIND_AVUTIL(function) avutil->Bind(#function, l.function);
#define ZELMOR_BIND_AVCODEC(function) avcodec->Bind(#function, l.function);
    ZELMOR_AVUTIL_FUNCTIONS(ZELMOR_BIND_AVUTIL)
    ZELMOR_AVCODEC_FUNCTIONS(ZELMOR_BIND_AVCODEC)
#undef ZELMOR_BIND_AVUTIL
#undef ZELMOR_BIND_AVCODEC
    if (auto s = avutil->Bound(); !s) return s;
    if (auto s = avcodec->Bound(); !s) return s;
    l.av_log_set_level(AV_LOG_QUIET);
    return {};
}

}  // namespace

const Result<const AvcodecLibrary*>& LoadAvcodecLibrary() { return LoadTableOnce(Load); }

}  // namespace zelmor
