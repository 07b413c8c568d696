#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include "EyeEngine.h"

namespace {

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  int v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// --eye takes 0..11 or a short name: the mask file's name without ".eye"
// (orvalo, orvalo_inv, cross, ...), or the list's own caption.
bool ParseEye(const std::string& s, int& out) {
  if (ParseInt(s, 0, 11, out)) return true;
  for (int i = 0; i < 12; ++i) {
    std::string file = EyeFileName(i);
    file.resize(file.size() - 4);
    if (s == file || s == EyeTypeName(i)) {
      out = i;
      return true;
    }
  }
  return false;
}

struct OptionRow {
  const char* name;
  const char* value;  // the value's placeholder in the help; null for a flag
  const char* help;
  std::function<bool(TCliOptions&, const std::string&)> apply;
};

const std::vector<OptionRow>& Rows() {
  static const std::vector<OptionRow> rows = {
      {"--eye", "NAME|0-11",
       "eye mask (orvalo, orvalo_inv, cross, cross_inv, diag, diag_inv, flower, flower_inv, heart, "
       "heart_inv, quads, quads_inv); default orvalo",
       [](TCliOptions& o, const std::string& v) { return ParseEye(v, o.Settings.ComboBox1); }},
      {"--gray", nullptr, "gray output (default)",
       [](TCliOptions& o, const std::string&) { return o.Settings.cb2 = true; }},
      {"--color", nullptr, "colour output, one pass per channel",
       [](TCliOptions& o, const std::string&) { return !(o.Settings.cb2 = false); }},
      {"--cross", nullptr, "overlapping tiles (Cross Frames, default)",
       [](TCliOptions& o, const std::string&) { return o.Settings.cb3 = true; }},
      {"--no-cross", nullptr, "abutting tiles",
       [](TCliOptions& o, const std::string&) { return !(o.Settings.cb3 = false); }},
      {"--level", "0-5",
       "accuracy of overlapping tiles: 0 ideal (slowest) ... 5 very poor (fastest); default 1",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 0, 5, o.Settings.TrackBar2); }},
      {"--masks", "DIR", "folder holding the eye mask files",
       [](TCliOptions& o, const std::string& v) { return !(o.MaskDir = v).empty(); }},
      {"--threads", "N", "worker threads for the tiles (default: one per core)",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 1, 256, o.Threads); }},
      {"--codec", "NAME", "video compressor (see --list-codecs); default mpeg4",
       [](TCliOptions& o, const std::string& v) { return !(o.Codec = v).empty(); }},
      {"--quality", "0-10000", "video quality, 10000 best; default 5000",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 0, 10000, o.Quality); }},
      {"--keyint", "N", "a key frame at least every N frames (and at every 15th); default 15",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 1, 100000, o.KeyInt); }},
      {"--bitrate", "KBPS", "video data rate in kilobits per second instead of --quality",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 1, 1000000, o.BitrateKbps); }},
      {"--list-codecs", nullptr, "list the video compressors and exit",
       [](TCliOptions& o, const std::string&) { return o.ListCodecs = true; }},
      {"--quiet", nullptr, "no progress display",
       [](TCliOptions& o, const std::string&) { return o.Quiet = true; }},
      {"--help", nullptr, "show this text", [](TCliOptions& o, const std::string&) { return o.Help = true; }},
      {"--version", nullptr, "show the version",
       [](TCliOptions& o, const std::string&) { return o.Version = true; }},
  };
  return rows;
}

// `text` folded at spaces into lines of at most `width` columns, every line
// after the first indented by `indent`.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

}  // namespace

std::string UsageText() {
  std::string text =
      "Usage: orvalo-cli [OPTIONS] INPUT OUTPUT\n"
      "Gives a picture (.bmp, .jpg) the Orvalo look, tile by tile through an eye mask.\n"
      "The output is a BMP file when its name ends in .bmp, a JPEG file otherwise.\n"
      "Any other INPUT is a video: its first video stream becomes an AVI file at\n"
      "25 frames per second, compressed as --codec, --quality, --keyint and --bitrate say.\n\n"
      "Options:\n";
  for (const OptionRow& r : Rows()) {
    std::string left = std::string("  ") + r.name + (r.value ? std::string(" ") + r.value : "");
    left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
    text += left + Wrapped(r.help, left.size(), 80) + "\n";
  }
  text +=
      "\nExit status: 0 done, 1 the job failed or was refused (message on stderr),\n"
      "2 usage error, 130 interrupted by Ctrl-C (the partial result is still written:\n"
      "a video holds the frames finished before the interruption).\n";
  return text;
}

std::string ParseOptions(int argc, char** argv, TCliOptions& out) {
  std::vector<std::string> positional;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsDone || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    std::string value;
    const auto eq = arg.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : Rows())
      if (arg == r.name) row = &r;
    if (!row) return "unknown option " + arg;
    if (row->value && !inlineValue) {
      if (i + 1 >= argc) return "option " + arg + " needs a value";
      value = argv[++i];
    } else if (!row->value && inlineValue) {
      return "option " + arg + " takes no value";
    }
    if (!row->apply(out, value)) return "bad value for " + arg + ": " + value;
  }
  if (out.Help || out.Version || out.ListCodecs) return "";
  if (positional.size() != 2) return "expected INPUT and OUTPUT";
  out.Settings.Edit1 = positional[0];
  out.Settings.Edit2 = positional[1];
  return "";
}
