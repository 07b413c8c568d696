// libFuzzer entry for orvalo-cli's command line: the input is cut at NUL
// bytes into arguments. Every command line must end as options within
// their ranges or as a usage error text. Anything else (an exception, a
// crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Options.h"

namespace {

bool InRange(const TCliOptions& o) {
  const TJobSettings& s = o.Settings;
  return s.ComboBox1 >= 0 && s.ComboBox1 < 12 && s.TrackBar2 >= 0 && s.TrackBar2 <= 5 && o.Threads >= 0 &&
         o.Threads <= 256 && o.Quality >= -1 && o.Quality <= 10000 && o.KeyInt >= -1 && o.BitrateKbps >= -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"orvalo-cli"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TCliOptions options;
  const std::string error = ParseOptions(static_cast<int>(args.size()), argv.data(), options);
  if (error.empty() && !InRange(options)) std::abort();
  return 0;
}
