#pragma once
// libavcodec and libavutil, loaded on first use. The command line and the window start
// without them (they bring some ninety shared libraries); only decoding a picture loads them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace zelmor {

struct AvcodecLibrary {
    const AVCodec* (*avcodec_find_decoder)(enum AVCodecID);
    AVCodecContext* (*avcodec_alloc_context3)(const AVCodec*);
    void (*avcodec_free_context)(AVCodecContext**);
    int (*avcodec_open2)(AVCodecContext*, const AVCodec*, AVDictionary**);
    int (*avcodec_send_packet)(AVCodecContext*, const AVPacket*);
    int (*avcodec_receive_frame)(AVCodecContext*, AVFrame*);
    AVPacket* (*av_packet_alloc)();
    void (*av_packet_free)(AVPacket**);
    int (*av_new_packet)(AVPacket*, int);
    AVFrame* (*av_frame_alloc)();
    void (*av_frame_free)(AVFrame**);
    const AVPixFmtDescriptor* (*av_pix_fmt_desc_get)(enum AVPixelFormat);
    void (*av_log_set_level)(int);
};

// The loaded library (logging silenced), or nullptr when it cannot be loaded.
[[nodiscard]] const AvcodecLibrary* LoadAvcodecLibrary();

}  // namespace zelmor
