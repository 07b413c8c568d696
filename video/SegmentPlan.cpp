// Counting a video's frames and planning the ranges of a split run.
#include <cmath>

#include "SegmentTools.h"
#include "VideoCodecs.h"
#include "VideoInput.h"

extern "C" {
#include <libavutil/log.h>
}

int KeyFrameRule() { return kKeyFrameRule; }

std::string CountVideoFrames(const std::string& path, int& first, int& count) {
  // The failure is reported here; the libraries' own log would only repeat
  // it at length.
  av_log_set_level(AV_LOG_QUIET);
  TVideoInput input;
  if (!input.Open(path)) return "Unable to open file\n" + path + ": " + input.OpenFailure();
  int n = 0;
  while (n < input.StreamCount() && !input.IsVideo(n)) ++n;
  if (n == input.StreamCount()) return path + " has no video stream";
  TBitmapInfoHeader format;
  if (!input.ReadFormat(n, format)) return "Error Reading Stream!";
  first = input.FirstFrame();
  count = 0;
  for (;;) {
    const TDecodeResult got = input.DecodeNext();
    if (got == TDecodeResult::End) return "";
    if (got == TDecodeResult::Frame) ++count;
  }
}

std::vector<TFrameRange> PlanFrameRanges(int first, int count, int parts, int interval) {
  std::vector<TFrameRange> ranges;
  if (count <= 0 || parts <= 0) return ranges;
  if (interval <= 0) interval = 1;
  const long long end = static_cast<long long>(first) + count;
  long long start = first;
  for (int i = 1; i <= parts; ++i) {
    long long next = end;
    if (i < parts) {
      // The even split, moved to the nearest key-frame start.
      const double ideal = first + double(count) * i / parts;
      next = std::llround(ideal / interval) * interval;
      if (next <= start || next >= end) continue;
    }
    ranges.push_back({static_cast<int>(start), static_cast<int>(next - 1)});
    start = next;
  }
  return ranges;
}
