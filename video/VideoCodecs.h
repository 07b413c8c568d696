#pragma once
// The compressors that the video writer offers, and how the compression
// options (quality 0..10000, key-frame interval, data rate) map onto each
// encoder's own controls.
#include <string>
#include <vector>

#include "CompressOptions.h"
#include "FFmpegPtr.h"

// The compressor that "VIDS" (the starting value, also kept when the
// choice is cancelled) stands for: MPEG-4 part 2, always built into
// libavcodec and able to take any frame size.
inline constexpr const char* kDefaultCompressor = "mpeg4";

// Every frame number divisible by this is written as a key frame.
inline constexpr int kKeyFrameRule = 15;

// The encoder for an options record: "VIDS" is kDefaultCompressor; a name
// that is not offered gives null.
const AVCodec* FindCompressor(const std::string& fccHandler);

// Applies `options` to an encoder context that is not yet open: the pixel
// format the encoder gets, the key-frame interval (B-frames and scene-cut
// key frames off, so the only key frames are the writer's), and quality
// or data rate in the encoder's own terms. `encoderOptions` receives the
// private settings to pass to avcodec_open2. No host calls.
void ConfigureEncoder(AVCodecContext& context, const TCompressOptions& options,
                      AVDictionary** encoderOptions);

// The encoder's linear quality scale 1 (best) .. 31 for quality 0..10000.
int QualityToQScale(int quality);
// libx264's constant rate factor 0 (best) .. 51 for quality 0..10000.
int QualityToCrf(int quality);
