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

namespace zelmor {

struct AvcodecLibrary {
    ZELMOR_SLOT(avcodec_find_decoder);
    ZELMOR_SLOT(avcodec_alloc_context3);
    ZELMOR_SLOT(avcodec_free_context);
    ZELMOR_SLOT(avcodec_open2);
    ZELMOR_SLOT(avcodec_send_packet);
    ZELMOR_SLOT(avcodec_receive_frame);
    ZELMOR_SLOT(av_packet_alloc);
    ZELMOR_SLOT(av_packet_free);
    ZELMOR_SLOT(av_new_packet);
    ZELMOR_SLOT(av_frame_alloc);
    ZELMOR_SLOT(av_frame_free);
    ZELMOR_SLOT(av_pix_fmt_desc_get);
    ZELMOR_SLOT(av_log_set_level);
};

// The loaded library (logging silenced), or nullptr when it cannot be loaded.
[[nodiscard]] const AvcodecLibrary* LoadAvcodecLibrary();

}  // namespace zelmor
