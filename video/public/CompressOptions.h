#pragma once
// The video output's compression options and the compressors on offer.
#include <string>
#include <vector>

// One compressor that the video writer can drive, as offered for a choice.
struct TCompressorInfo {
  std::string Name;         // short name: "mpeg4", "mjpeg", "ffv1", ...
  std::string Description;  // one line for a list: "MPEG-4 part 2"
  bool Lossless = false;    // quality and data rate do not apply
};

// The video output's compression options, with the values that the writer
// fills in before the choice: compressor "VIDS" (the writer's default
// compressor), a key frame every 15 frames, quality 5000 of 0..10000, no
// data rate, flags DATARATE | KEYFRAMES | VALID.
struct TCompressOptions {
  std::string fccType = "vids";
  std::string fccHandler = "VIDS";  // a TCompressorInfo::Name, or "VIDS"
  int dwKeyFrameEvery = 15;         // frames; 0 or less: the writer's rule only
  int dwQuality = 5000;             // 0 (smallest) .. 10000 (best)
  int dwBytesPerSecond = 0;         // data rate; 0: none, quality rules
  unsigned dwFlags = 0x0E;
};

// The compressors this machine's libavcodec really has among those the
// writer knows (MPEG-4 part 2, Motion JPEG, FFV1, HuffYUV, Ut Video,
// H.264 through libx264), in the order of a list, each one accepted by the
// AVI muxer. Computed once; no host calls.
const std::vector<TCompressorInfo>& AviCompressors();
// Whether `fccHandler` names an offered compressor ("VIDS": the default).
bool IsCompressorOffered(const std::string& fccHandler);
