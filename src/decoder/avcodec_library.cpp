#include "decoder/avcodec_library.h"

#include <dlfcn.h>

#include <mutex>

namespace zelmor {
namespace {

#define ZELMOR_STRINGIFY2(x) #x
#define ZELMOR_STRINGIFY(x) ZELMOR_STRINGIFY2(x)
constexpr const char* kAvcodecName = "libavcodec.so." ZELMOR_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvutilName = "libavutil.so." ZELMOR_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

template <class Function>
[[nodiscard]] bool Bind(void* library, const char* name, Function& slot) {
    void* symbol = library ? dlsym(library, name) : nullptr;
    slot = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

AvcodecLibrary* Load() {
    // Both stay loaded for the life of the process.
    void* avutil = dlopen(kAvutilName, RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen(kAvcodecName, RTLD_NOW | RTLD_LOCAL);
    if (!avutil || !avcodec) return nullptr;
    static AvcodecLibrary library{};
    AvcodecLibrary& l = library;
    const bool bound = Bind(avcodec, "avcodec_find_decoder", l.avcodec_find_decoder) &&
                       Bind(avcodec, "avcodec_alloc_context3", l.avcodec_alloc_context3) &&
                       Bind(avcodec, "avcodec_free_context", l.avcodec_free_context) &&
                       Bind(avcodec, "avcodec_open2", l.avcodec_open2) &&
                       Bind(avcodec, "avcodec_send_packet", l.avcodec_send_packet) &&
                       Bind(avcodec, "avcodec_receive_frame", l.avcodec_receive_frame) &&
                       Bind(avcodec, "av_packet_alloc", l.av_packet_alloc) &&
                       Bind(avcodec, "av_packet_free", l.av_packet_free) &&
                       Bind(avcodec, "av_new_packet", l.av_new_packet) &&
                       Bind(avutil, "av_frame_alloc", l.av_frame_alloc) &&
                       Bind(avutil, "av_frame_free", l.av_frame_free) &&
                       Bind(avutil, "av_pix_fmt_desc_get", l.av_pix_fmt_desc_get) &&
                       Bind(avutil, "av_log_set_level", l.av_log_set_level);
    if (!bound) return nullptr;
    l.av_log_set_level(AV_LOG_QUIET);
    return &library;
}

}  // namespace

const AvcodecLibrary* LoadAvcodecLibrary() {
    static std::once_flag once;
    static const AvcodecLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

}  // namespace zelmor
