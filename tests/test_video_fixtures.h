#pragma once
// Small videos made by the tests themselves through libavformat and
// libavcodec, and a reader that takes an output file apart again.
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap24.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

// One stream of a test file.
struct TTestStream {
  bool audio = false;                    // a PCM audio stream instead
  std::string audioCodec = "pcm_s16le";  // its encoder (one taking 16-bit samples)
  std::string codec = "ffv1";            // encoder name
  AVPixelFormat pixelFormat = AV_PIX_FMT_BGR0;
  int width = 64, height = 48;
  int frames = 3;
  AVRational rate{25, 1};
  unsigned seed = 1;
  int firstPts = 0;  // timestamp of the first frame, in frames (audio: 25ths of a second)
  // Video: the frames' timestamps in frames, when not consecutive from
  // firstPts (a stream with a pause).
  std::vector<int> pts = {};
  // Video: the stream's first packets are left out of the file (a stream
  // cut before its first key frame).
  int dropPackets = 0;
};

// Audio: samples per frame (a 25th of a second at 8000 per second), and
// sample `k` of audio frame `i`, mono.
inline constexpr int kTestAudioRate = 8000;
inline constexpr int kTestAudioSamples = 320;
int16_t TestAudioSample(int i, int k);

// The exact picture of frame `i` of `source` before encoding (for PAL8: the
// picture after quantising to the test palette).
Bitmap24 SourceFrame(const TTestStream& source, int i);

// Writes `path` with `streams` in that order (muxer from the extension).
// Audio gets a second of silence-free PCM per 25 video frames. Aborts the
// test (throws) when the libraries refuse.
// `comment`, when given, is the file's comment tag.
void WriteTestVideo(const std::string& path, const std::vector<TTestStream>& streams,
                    const std::string& comment = "");

// An output file taken apart.
struct TReadBack {
  int streams = 0, videoStreams = 0, audioStreams = 0;
  std::string codec;          // the first video stream's decoder
  AVRational timeBase{0, 1};  // of the first video stream
  int width = 0, height = 0;
  std::vector<bool> keys;        // key flag of every packet, in order
  std::vector<Bitmap24> frames;  // decoded BGR pictures, in order
};
// Reads `path` completely; an unreadable file gives streams == -1.
TReadBack ReadBackVideo(const std::string& path);

// The raw bytes of every video packet of `path`, in order (none when the
// file cannot be opened).
std::vector<std::string> VideoPackets(const std::string& path);
