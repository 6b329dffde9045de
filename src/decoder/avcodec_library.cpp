#include "decoder/avcodec_library.h"

namespace zelmor {
namespace {

// The sonames come from the libraries the build found (CMakeLists.txt).
Status Load(AvcodecLibrary& l) {
    auto avutil = SharedLibrary::Open(ZELMOR_AVUTIL_SONAME);
    if (!avutil) return std::unexpected(avutil.error());
    auto avcodec = SharedLibrary::Open(ZELMOR_AVCODEC_SONAME);
    if (!avcodec) return std::unexpected(avcodec.error());
    ZELMOR_BIND(*avcodec, l, avcodec_find_decoder);
    ZELMOR_BIND(*avcodec, l, avcodec_alloc_context3);
    ZELMOR_BIND(*avcodec, l, avcodec_free_context);
    ZELMOR_BIND(*avcodec, l, avcodec_open2);
    ZELMOR_BIND(*avcodec, l, avcodec_send_packet);
    ZELMOR_BIND(*avcodec, l, avcodec_receive_frame);
    ZELMOR_BIND(*avcodec, l, av_packet_alloc);
    ZELMOR_BIND(*avcodec, l, av_packet_free);
    ZELMOR_BIND(*avcodec, l, av_new_packet);
    ZELMOR_BIND(*avutil, l, av_frame_alloc);
    ZELMOR_BIND(*avutil, l, av_frame_free);
    ZELMOR_BIND(*avutil, l, av_pix_fmt_desc_get);
    ZELMOR_BIND(*avutil, l, av_log_set_level);
    if (auto s = avcodec->Bound(); !s) return s;
    if (auto s = avutil->Bound(); !s) return s;
    l.av_log_set_level(AV_LOG_QUIET);
    return {};
}

}  // namespace

const AvcodecLibrary* LoadAvcodecLibrary() {
    const auto& loaded = LoadTableOnce(Load);
    return loaded ? *loaded : nullptr;
}

}  // namespace zelmor
