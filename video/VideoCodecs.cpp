// The compressor table and the mapping of the compression options onto
// each encoder's controls.
#include "VideoCodecs.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

struct TCompressorRow {
  const char* name;
  const char* description;
  bool lossless;
  AVPixelFormat pixelFormat;  // what the encoder is given
};

// Known compressors, in the order they are offered. The pixel formats keep
// lossless ones lossless (RGB kept as RGB) and lossy ones widely playable.
const TCompressorRow kRows[] = {
    {"mpeg4", "MPEG-4 part 2 (default)", false, AV_PIX_FMT_YUV420P},
    {"mjpeg", "Motion JPEG", false, AV_PIX_FMT_YUVJ444P},
    {"libx264", "H.264 (x264; even frame sizes only)", false, AV_PIX_FMT_YUV420P},
    {"ffv1", "FFV1 (lossless)", true, AV_PIX_FMT_0RGB32},
    {"huffyuv", "HuffYUV (lossless; even frame widths only)", true, AV_PIX_FMT_RGB24},
    {"utvideo", "Ut Video (lossless)", true, AV_PIX_FMT_GBRP},
};

const TCompressorRow* FindRow(const std::string& name) {
  for (const TCompressorRow& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

bool AviTakes(const AVCodec* codec) {
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  return avi != nullptr && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

// Quality or data rate for the MPEG-family and JPEG encoders.
void ConfigureQScale(AVCodecContext& context, const TCompressOptions& options) {
  if (options.dwBytesPerSecond > 0) {
    context.bit_rate = int64_t(options.dwBytesPerSecond) * 8;
    context.rc_max_rate = 0;
    return;
  }
  context.flags |= AV_CODEC_FLAG_QSCALE;
  context.global_quality = FF_QP2LAMBDA * QualityToQScale(options.dwQuality);
}

void ConfigureX264(AVCodecContext& context, const TCompressOptions& options, AVDictionary** encoderOptions) {
  if (options.dwBytesPerSecond > 0) {
    context.bit_rate = int64_t(options.dwBytesPerSecond) * 8;
  } else {
    av_dict_set_int(encoderOptions, "crf", QualityToCrf(options.dwQuality), 0);
  }
  // Forced key frames become IDR frames; no scene-cut key frames, no
  // B-frames, no lookahead beyond what the rate control needs.
  av_dict_set(encoderOptions, "forced-idr", "1", 0);
  av_dict_set(encoderOptions, "x264-params", "scenecut=0", 0);
  av_dict_set(encoderOptions, "preset", "medium", 0);
}

}  // namespace

int QualityToQScale(int quality) {
  const int q = std::clamp(quality, 0, 10000);
  return 31 - static_cast<int>(std::lround(q * 30.0 / 10000.0));
}

int QualityToCrf(int quality) {
  const int q = std::clamp(quality, 0, 10000);
  return 51 - static_cast<int>(std::lround(q * 51.0 / 10000.0));
}

const std::vector<TCompressorInfo>& AviCompressors() {
  static const std::vector<TCompressorInfo> offered = [] {
    std::vector<TCompressorInfo> list;
    for (const TCompressorRow& row : kRows) {
      const AVCodec* codec = avcodec_find_encoder_by_name(row.name);
      if (codec != nullptr && AviTakes(codec)) list.push_back({row.name, row.description, row.lossless});
    }
    return list;
  }();
  return offered;
}

const AVCodec* FindCompressor(const std::string& fccHandler) {
  const std::string name = fccHandler == "VIDS" ? std::string(kDefaultCompressor) : fccHandler;
  for (const TCompressorInfo& info : AviCompressors())
    if (info.Name == name) return avcodec_find_encoder_by_name(name.c_str());
  return nullptr;
}

bool IsCompressorOffered(const std::string& fccHandler) { return FindCompressor(fccHandler) != nullptr; }

void ConfigureEncoder(AVCodecContext& context, const TCompressOptions& options,
                      AVDictionary** encoderOptions) {
  const TCompressorRow* row = FindRow(context.codec ? context.codec->name : "");
  context.pix_fmt = row ? row->pixelFormat : AV_PIX_FMT_YUV420P;
  context.time_base = AVRational{1, 25};
  context.framerate = AVRational{25, 1};
  context.max_b_frames = 0;
  const int every = options.dwKeyFrameEvery > 0 ? options.dwKeyFrameEvery : kKeyFrameRule;
  context.gop_size = every;
  context.keyint_min = every;
  if (row == nullptr || row->lossless) {
    // FFV1 keeps its coder state between frames unless every frame is a
    // key frame; intra-only coders are key frames throughout anyway.
    context.gop_size = 1;
    return;
  }
  if (std::string(row->name) == "libx264") {
    ConfigureX264(context, options, encoderOptions);
    return;
  }
  ConfigureQScale(context, options);
  // Scene-cut detection off: the key frames are exactly the forced ones
  // and the key-frame interval's.
  av_dict_set(encoderOptions, "sc_threshold", "1000000000", 0);
}
