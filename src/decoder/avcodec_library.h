#pragma once
// libavcodec and libavutil, loaded on first use. The command line and the window start
// without them (they bring some ninety shared libraries); only decoding a picture loads them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "common/shared_library.h"

#define ZELMOR_AVCODEC_FUNCTIONS(F)                                                                    \
    F(avcodec_find_decoder) F(avcodec_alloc_context3) F(avcodec_free_context) F(avcodec_open2)        \
    F(avcodec_send_packet) F(avcodec_receive_frame) F(av_packet_alloc) F(av_packet_free) F(av_new_packet)

#define ZELMOR_AVUTIL_FUNCTIONS(F) F(av_frame_alloc) F(av_frame_free) F(av_pix_fmt_desc_get) F(av_log_set_level)

namespace zelmor {

struct AvcodecLibrary {
    ZELMOR_AVCODEC_FUNCTIONS(ZELMOR_SLOT)
    ZELMOR_AVUTIL_FUNCTIONS(ZELMOR_SLOT)
};

// The loaded library (logging silenced), or why it cannot be loaded: the error names the
// library (libavutil or libavcodec) and the loader's reason, or the function it lacks.
[[nodiscard]] const Result<const AvcodecLibrary*>& LoadAvcodecLibrary();

}  // namespace zelmor
