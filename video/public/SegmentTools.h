#pragma once
// A video job split over several runs: the frame count that a plan divides,
// the plan's ranges, and the join of the segments that the runs wrote (see
// TVideoSettings for a segment). No host calls; nothing here throws.
#include <string>
#include <vector>

// Frames First..Last, numbered as the video job numbers them.
struct TFrameRange {
  int First = 0;
  int Last = -1;
};

// Every frame number divisible by this is written as a key frame.
int KeyFrameRule();

// Counts the frames of the first video stream of `path` as the video job
// numbers them, by decoding every one; `first` gets the stream's first
// frame number. Returns "" or why the file cannot be counted.
std::string CountVideoFrames(const std::string& path, int& first, int& count);

// Frames first .. first + count - 1 in at most `parts` ranges of near-equal
// size, every range after the first starting at a multiple of `interval`
// (so each starts with a key frame also in a run over the whole video).
// Fewer ranges when there are fewer such starts; none when count is 0.
std::vector<TFrameRange> PlanFrameRanges(int first, int count, int parts, int interval);

// Joins the segment files `segments` (in any order) into one AVI file at
// `output` by copying their packets, with one index. The segments must fit
// together: one video stream each, the same frame size, compressor, frame
// rate and settings, each holding its whole range, and the ranges
// consecutive. The output is written safely (temporary file, then
// renamed). Returns "" on success, else what does not fit or what failed;
// nothing is written then.
std::string JoinSegments(const std::string& output, const std::vector<std::string>& segments);
