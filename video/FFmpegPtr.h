#pragma once
// Owning handles for FFmpeg's objects: each one is a std::unique_ptr whose
// deleter is the library's own free function, so every way out of a scope
// releases what the scope made. Deleters accept null.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Conversion flags of every swscale context: exact rounding and full
// chroma interpolation, which also keeps swscale on paths that write no
// byte beyond a row's pixels.
inline constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

struct TInputFormatDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context: closes its file (when the muxer has one and it was not
// supplied by the owner as a custom I/O context) and frees it. Writing the
// trailer is the owner's job; this only releases.
struct TOutputFormatDeleter {
  void operator()(AVFormatContext* c) const {
    if (c == nullptr) return;
    const bool ownFile = c->oformat && !(c->oformat->flags & AVFMT_NOFILE);
    if (ownFile && !(c->flags & AVFMT_FLAG_CUSTOM_IO)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
// A custom I/O context made with avio_alloc_context, and its buffer.
struct TAvioDeleter {
  void operator()(AVIOContext* c) const {
    if (c == nullptr) return;
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct TCodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TSwsContextDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

using TInputFormatPtr = std::unique_ptr<AVFormatContext, TInputFormatDeleter>;
using TOutputFormatPtr = std::unique_ptr<AVFormatContext, TOutputFormatDeleter>;
using TAvioPtr = std::unique_ptr<AVIOContext, TAvioDeleter>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;
