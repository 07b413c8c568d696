// The tag that marks a segment's AVI file.
#include <charconv>

#include "VideoSettings.h"

namespace {

constexpr const char* kPrefix = "orvalo-segment frames=";
constexpr const char* kSettings = " settings=";

// Reads a decimal number at `p`, moving `p` past it.
bool ReadNumber(const char*& p, const char* end, int& out) {
  // from_chars accepts a leading minus sign, so a negative number parses and is then refused by
  // the check below. On any failure `p` is left where it was.
  const auto [next, ec] = std::from_chars(p, end, out);
  if (ec != std::errc() || out < 0) return false;
  p = next;
  return true;
}

}  // namespace

// Writes the prefix, the range and the settings, e.g. First 10, Last 19 and settings "q" give the
// prefix followed by "10-19 settings=q".
std::string SegmentComment(const TSegmentTag& tag) {
  return kPrefix + std::to_string(tag.First) + "-" + std::to_string(tag.Last) + kSettings + tag.Settings;
}

bool ParseSegmentComment(const std::string& comment, TSegmentTag& tag) {
  const std::string prefix = kPrefix, settings = kSettings;
  if (comment.compare(0, prefix.size(), prefix) != 0) return false;
  const char* p = comment.data() + prefix.size();
  const char* end = comment.data() + comment.size();
  TSegmentTag read;
  // The `p == end` test comes before `*p++`, so a comment that ends right after the first number
  // is refused without reading past the end.
  if (!ReadNumber(p, end, read.First) || p == end || *p++ != '-' || !ReadNumber(p, end, read.Last))
    return false;
  const std::string rest(p, end);
  // A one-frame range (First equal to Last) passes, and the settings may be empty. `tag` is
  // assigned only once every check has passed.
  if (rest.compare(0, settings.size(), settings) != 0 || read.Last < read.First) return false;
  read.Settings = rest.substr(settings.size());
  tag = read;
  return true;
}
