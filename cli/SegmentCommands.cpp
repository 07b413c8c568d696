/*
 * Runs the split-run commands. RunPlan counts the input's frames, asks PlanFrameRanges for
 * PlanParts ranges and prints them as "FIRST-LAST" lines on stdout. RunJoin hands OUTPUT and the
 * segments to JoinSegments. Failures reach stderr through PrintFailure and give exit status 1.
 */
#include "SegmentCommands.h"

#include <cstdio>

#include "OrvaloCore.h"

namespace {

// "orvalo-cli: " before every line of `text` on stderr.
void PrintFailure(const std::string& text) {
  // A text without a newline prints one line, and a trailing newline yields a last line holding
  // only the prefix.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::fprintf(stderr, "orvalo-cli: %s\n", text.substr(start, end - start).c_str());
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

}  // namespace

int RunPlan(const TCliOptions& options) {
  const std::string& input = options.Settings.Edit1;
  int first = 0, count = 0;
  const std::string failure = CountVideoFrames(input, first, count);
  if (!failure.empty()) {
    PrintFailure(failure);
    return 1;
  }
  const std::vector<TFrameRange> ranges = PlanFrameRanges(first, count, options.PlanParts, KeyFrameRule());
  if (ranges.empty()) {
    std::fprintf(stderr, "orvalo-cli: %s has no frames\n", input.c_str());
    return 1;
  }
  // Fewer ranges than asked is only a warning on stderr: the run still exits 0 and stdout holds
  // nothing but the ranges.
  if (static_cast<int>(ranges.size()) < options.PlanParts)
    std::fprintf(stderr, "orvalo-cli: %zu ranges only: %d frames give no more starts at multiples of %d\n",
                 ranges.size(), count, KeyFrameRule());
  for (const TFrameRange& r : ranges) std::printf("%d-%d\n", r.First, r.Last);
  return 0;
}

int RunJoin(const TCliOptions& options) {
  const std::string failure = JoinSegments(options.Settings.Edit2, options.Inputs);
  if (!failure.empty()) {
    PrintFailure(failure);
    return 1;
  }
  // Under --json the line is left out, so stdout carries nothing else.
  if (!options.Quiet && !options.Json) std::printf("Wrote %s\n", options.Settings.Edit2.c_str());
  return 0;
}
