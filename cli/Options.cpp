/*
 * Turns argv into TCliOptions through one table of option rows, each pairing a name, a value
 * placeholder, a help text and a setter that reports whether it accepted the value. ParseOptions
 * matches each "--name" or "--name=value" against the table and collects the other arguments as
 * positional ones. CheckPositional then assigns those by the kind of run and enforces the rules
 * between options. UsageText prints the same table, so the help lists exactly what the parser
 * accepts, and every function here returns an empty string on success, else an error text.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include "EyeEngine.h"

namespace {

// Succeeds only when the whole string is a decimal number within [lo, hi]. An empty string,
// trailing text such as "5x", a leading '+' or a value beyond int's range fails, and `out` is then
// left untouched.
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
    // The comparison with the shortened file name and the caption is exact, case included; an
    // unmatched name leaves `out` unchanged and fails.
    file.resize(file.size() - 4);
    if (s == file || s == EyeTypeName(i)) {
      out = i;
      return true;
    }
  }
  return false;
}

// "FIRST-LAST" with 0 <= FIRST <= LAST.
bool ParseFrames(const std::string& s, TVideoSettings& out) {
  // Splits at the first dash, so "-3-5" leaves FIRST empty and fails. LAST is parsed with FIRST as
  // its lower bound: "10-20" sets 10 and 20, while "20-10" fails and `out` keeps its frames.
  const auto dash = s.find('-');
  int first = 0, last = 0;
  if (dash == std::string::npos || !ParseInt(s.substr(0, dash), 0, 1 << 28, first) ||
      !ParseInt(s.substr(dash + 1), first, 1 << 28, last))
    return false;
  out.FirstFrame = first;
  out.LastFrame = last;
  return true;
}

bool ParseAudio(const std::string& s, TAudioMode& out) {
  const struct {
    const char* name;
    TAudioMode mode;
  } modes[] = {{"none", TAudioMode::None}, {"copy", TAudioMode::Copy}, {"pcm", TAudioMode::Pcm}};
  // Names match exactly, case included; anything else fails and leaves `out` as it was.
  for (const auto& m : modes)
    if (s == m.name) {
      out = m.mode;
      return true;
    }
  return false;
}

struct OptionRow {
  const char* name;
  const char* value;  // the value's placeholder in the help; null for a flag
  const char* help;
  // Stores the value into the options and returns false when it refuses it, which ParseOptions
  // reports as a bad value; a flag's setter gets an empty string.
  std::function<bool(TCliOptions&, const std::string&)> apply;
};

const std::vector<OptionRow>& Rows() {
  // Built once on first use; its order is the order of the help text. Flag setters return the
  // assignment itself, or its negation when they set false, so they always succeed, while text
  // values are stored first and then fail when empty.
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
      {"--rate", "25|source",
       "video frame rate: 25 per second (default), or the input stream's own (its average rate)",
       [](TCliOptions& o, const std::string& v) {
         // Every call sets SourceRate, true only for "source"; "25" turns it back off, and any
         // other value also clears it but fails.
         return (o.Video.SourceRate = v == "source") || v == "25";
       }},
      {"--audio", "none|copy|pcm",
       "sound (needs --rate source): the input's first audio stream copied when AVI takes its codec, or "
       "decoded to 16-bit PCM; default none",
       [](TCliOptions& o, const std::string& v) { return ParseAudio(v, o.Video.Audio); }},
      {"--frames", "FIRST-LAST",
       "only these frames of the video (numbered from the stream's first frame), into a segment for --join",
       [](TCliOptions& o, const std::string& v) { return ParseFrames(v, o.Video); }},
      {"--out-dir", "DIR", "a batch: every INPUT into DIR as Orvalo_<name> (a video's name ends in .avi)",
       [](TCliOptions& o, const std::string& v) { return !(o.OutDir = v).empty(); }},
      {"--json", nullptr, "progress and outcome as one JSON object per line on stdout",
       [](TCliOptions& o, const std::string&) { return o.Json = true; }},
      {"--plan", "K", "print K frame ranges of INPUT for a split run, one per line, and exit",
       [](TCliOptions& o, const std::string& v) { return ParseInt(v, 1, 100000, o.PlanParts); }},
      {"--join", nullptr, "join the segments SEGMENT... (made with --frames) into OUTPUT and exit",
       [](TCliOptions& o, const std::string&) { return o.Join = true; }},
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
  // Splits at each space and fills a line while indent, the line, one space and the next word fit
  // in width, with the caller's text already taking the indent on the first line. With indent 22
  // and width 80 each line holds at most 58 columns of help; a longer word stays whole on a line
  // of its own.
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      // A line is ended only when another word follows, so the result never ends in a newline or a
      // bare indent, and empty text gives an empty string.
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

// The arguments that are not options, by the kind of run; then the rules
// between options.
std::string CheckPositional(const std::vector<std::string>& positional, TCliOptions& out) {
  // Counts the run kinds asked for and refuses two or more before any positional argument is
  // looked at.
  if ((out.Join ? 1 : 0) + (out.PlanParts > 0 ? 1 : 0) + (out.OutDir.empty() ? 0 : 1) > 1)
    return "--join, --plan and --out-dir exclude each other";
  if (out.Join) {
    if (positional.size() < 2) return "--join expects OUTPUT and at least one SEGMENT";
    // With --join the first positional argument is OUTPUT, stored in Edit2, and the rest become
    // the segments.
    out.Settings.Edit2 = positional[0];
    out.Inputs.assign(positional.begin() + 1, positional.end());
    return "";
  }
  if (out.PlanParts > 0) {
    if (positional.size() != 1) return "--plan expects one INPUT";
    out.Settings.Edit1 = positional[0];
    return "";
  }
  if (!out.OutDir.empty()) {
    if (positional.empty()) return "expected at least one INPUT with --out-dir";
    out.Inputs = positional;
  } else if (positional.size() != 2) {
    return "expected INPUT and OUTPUT";
  } else {
    out.Settings.Edit1 = positional[0];
    out.Settings.Edit2 = positional[1];
  }
  // Join and plan runs have already returned, so the audio rules below apply only to single and
  // batch runs.
  if (out.Video.Audio != TAudioMode::None && !out.Video.SourceRate)
    return "--audio needs --rate source: at 25 frames per second forced on an input of another rate the "
           "picture would drift from the sound";
  if (out.Video.Audio != TAudioMode::None && out.Video.IsSegment())
    return "--audio cannot be used with --frames: a segment carries no sound";
  return "";
}

}  // namespace

std::string UsageText() {
  std::string text =
      "Usage: orvalo-cli [OPTIONS] INPUT OUTPUT\n"
      "       orvalo-cli [OPTIONS] INPUT... --out-dir DIR\n"
      "       orvalo-cli --plan K INPUT\n"
      "       orvalo-cli --join OUTPUT SEGMENT...\n"
      "Gives a picture (.bmp, .jpg) the Orvalo look, tile by tile through an eye mask.\n"
      "The output is a BMP file when its name ends in .bmp, a JPEG file otherwise.\n"
      "Any other INPUT is a video: its first video stream becomes an AVI file at\n"
      "25 frames per second (--rate source keeps its own), without sound unless --audio,\n"
      "compressed as --codec, --quality, --keyint and --bitrate say.\n"
      "A split run: --plan prints frame ranges, each run writes one with --frames, and\n"
      "--join copies the segments into one AVI file.\n\n"
      "Options:\n";
  for (const OptionRow& r : Rows()) {
    // Pads the left column to at least 22 columns and always two spaces past its own text. "
    // --eye NAME|0-11" (17) becomes 22 wide and "  --audio none|copy|pcm" (23) becomes 25, and
    // that width is Wrapped's indent so continuation lines sit under the help.
    std::string left = std::string("  ") + r.name + (r.value ? std::string(" ") + r.value : "");
    left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
    text += left + Wrapped(r.help, left.size(), 80) + "\n";
  }
  text +=
      "\nExit status: 0 done (in a batch: every file), 1 the job failed or was refused\n"
      "(message on stderr),\n"
      "2 usage error, 130 interrupted by Ctrl-C (the partial result is still written:\n"
      "a video holds the frames finished before the interruption).\n";
  return text;
}

std::string ParseOptions(int argc, char** argv, TCliOptions& out) {
  std::vector<std::string> positional;
  bool optionsDone = false;
  // Starts at 1 to skip the program name. Anything not beginning with "--", including "-" and
  // single-dash words, is positional, as is every argument after a bare "--".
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
    // Splits at the first '=', so "--masks=a=b" gives the value "a=b".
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
    // Without '=' a valued option consumes the next argument whatever it looks like, so "--masks
    // --quiet" takes "--quiet" as the folder.
    if (row->value && !inlineValue) {
      if (i + 1 >= argc) return "option " + arg + " needs a value";
      value = argv[++i];
    } else if (!row->value && inlineValue) {
      return "option " + arg + " takes no value";
    }
    // Parsing stops at the first bad option, and a repeated option is applied again, so its last
    // value stands.
    if (!row->apply(out, value)) return "bad value for " + arg + ": " + value;
  }
  // --help, --version and --list-codecs need no INPUT or OUTPUT, so the positional checks are
  // skipped and any positional arguments are ignored.
  if (out.Help || out.Version || out.ListCodecs) return "";
  return CheckPositional(positional, out);
}
