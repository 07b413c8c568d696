#pragma once
// What a video job writes beyond the compressor choice: the output's frame
// rate, its sound, and the frames it covers. The defaults are the plain
// video job: 25 frames per second, no sound, every frame of the stream.
#include <string>

// The sound of the output.
enum class TAudioMode {
  None,  // no audio stream
  Copy,  // the input's first audio stream, packets copied unchanged
  Pcm,   // the input's first audio stream decoded to 16-bit PCM
};

struct TVideoSettings {
  // Keep the input stream's average frame rate instead of 25 per second.
  bool SourceRate = false;
  // Sound needs SourceRate: at a forced rate the picture drifts from it.
  TAudioMode Audio = TAudioMode::None;
  // Frames FirstFrame..LastFrame (numbered as the job loop numbers them,
  // from the stream's first frame number) make a segment: a picture-only
  // AVI whose first frame is a key frame, tagged with its range so that
  // segments can be joined. LastFrame < 0: the whole stream, no tag.
  int FirstFrame = 0;
  int LastFrame = -1;
  bool IsSegment() const { return LastFrame >= 0; }
};

// The tag of a segment's AVI file (its INFO comment): "orvalo-segment
// frames=FIRST-LAST" then the settings the frames were made with.
struct TSegmentTag {
  int First = 0, Last = -1;
  std::string Settings;  // eye, gray, cross, level and compressor
};
// The comment text of `tag`.
std::string SegmentComment(const TSegmentTag& tag);
// Parses a comment written by SegmentComment; false for any other text.
bool ParseSegmentComment(const std::string& comment, TSegmentTag& tag);
