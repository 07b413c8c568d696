// A batch of inputs with the same settings, each into the output folder.
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "CliJob.h"
#include "JobKind.h"
#include "PictureFiles.h"
#include "SafeFile.h"

namespace fs = std::filesystem;

// Prefixes the file name and drops the directory. A video input keeps its extension only when it
// is already .AVI (compared upper-cased), so "clips/a.mp4" with dir "out" becomes
// "out/Orvalo_a.avi".
std::string BatchOutputName(const std::string& input, const std::string& dir) {
  fs::path name = "Orvalo_" + fs::path(input).filename().string();
  if (InputKind(input) == TInputKind::Video && UpperExtension(input) != ".AVI")
    name.replace_extension(".avi");
  return (fs::path(dir) / name).string();
}

namespace {

// Two inputs whose outputs would collide, as a message; "" when none do.
std::string Collision(const std::vector<std::string>& inputs, const std::string& dir) {
  // Keyed by output name. When emplace finds the key already taken, `at` points to the first input
  // that claimed it. For example, "a/x.mp4" and "b/x.mov" both map to Orvalo_x.avi.
  std::map<std::string, std::string> taken;
  for (const std::string& input : inputs) {
    const std::string output = BatchOutputName(input, dir);
    const auto [at, fresh] = taken.emplace(output, input);
    if (!fresh) return at->second + " and " + input + " would both be written to " + output;
  }
  return "";
}

// An output that is one of the inputs, as a message; "" when none is.
// Compared by name (the output may not exist yet) and by device and inode
// (links and other spellings of one file).
std::string OverwritesAnInput(const std::vector<std::string>& inputs, const std::string& dir) {
  // Passing the error_code keeps weakly_canonical from throwing on paths it cannot resolve.
  std::error_code ec;
  const auto normal = [&ec](const std::string& path) { return fs::weakly_canonical(path, ec).string(); };
  for (const std::string& input : inputs) {
    const std::string output = BatchOutputName(input, dir);
    // Each output is checked against every input, its own included. For example, inputs
    // "out/y.jpg" and "out/Orvalo_y.jpg" with dir "out" are caught, because the first one's output
    // is the second input.
    for (const std::string& other : inputs)
      if (normal(output) == normal(other) || TSafeFile::SameFile(output, other))
        return "the output of " + input + ", " + output + ", is the input " + other;
  }
  return "";
}

void PrintSummary(int done, int failed, int interrupted, int notStarted) {
  const int all = done + failed + interrupted + notStarted;
  std::string line = std::to_string(done) + " of " + std::to_string(all) + " files done";
  if (failed > 0) line += ", " + std::to_string(failed) + " failed";
  // At most one job can be interrupted, since the batch stops after it.
  if (interrupted > 0) line += ", 1 interrupted";
  if (notStarted > 0) line += ", " + std::to_string(notStarted) + " not started";
  std::fprintf(stderr, "orvalo-cli: %s\n", line.c_str());
}

}  // namespace

int RunBatch(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options) {
  // Only the first problem found is reported; the overwrite check runs only when no names collide.
  std::string collision = Collision(options.Inputs, options.OutDir);
  if (collision.empty()) collision = OverwritesAnInput(options.Inputs, options.OutDir);
  if (!collision.empty()) {
    std::fprintf(stderr, "orvalo-cli: %s\nTry 'orvalo-cli --help'.\n", collision.c_str());
    return 2;
  }
  std::error_code ec;
  fs::create_directories(options.OutDir, ec);
  // The is_directory check also catches an existing plain file with the folder's name, which
  // create_directories leaves unchanged.
  if (ec || !fs::is_directory(options.OutDir)) {
    std::fprintf(stderr, "orvalo-cli: cannot make the folder %s\n", options.OutDir.c_str());
    return 1;
  }
  int done = 0, failed = 0;
  bool interrupted = false;
  const std::size_t count = options.Inputs.size();
  std::size_t i = 0;
  for (; i < count && !interrupted; ++i) {
    // A Ctrl-C that arrives between jobs starts no further file.
    if (TConsoleHost::Interrupted()) break;
    TJobSettings settings = options.Settings;
    settings.Edit1 = options.Inputs[i];
    settings.Edit2 = BatchOutputName(settings.Edit1, options.OutDir);
    const int status = RunOneJob(core, host, options, settings);
    // Status 130 means the job was aborted. The loop still advances i past that file, so it is not
    // counted as not started.
    interrupted = status == 130;
    if (status != 0 && !interrupted) std::fprintf(stderr, "orvalo-cli: failed: %s\n", settings.Edit1.c_str());
    done += status == 0;
    failed += status != 0 && !interrupted;
  }
  // i is the number of files started, e.g. 5 inputs with the third interrupted leaves i at 3 and
  // notStarted at 2.
  const int notStarted = static_cast<int>(count - i);
  PrintSummary(done, failed, interrupted ? 1 : 0, notStarted);
  // A Ctrl-C that lands after the last job still makes the batch report 130.
  if (interrupted || TConsoleHost::Interrupted()) return 130;
  return failed == 0 ? 0 : 1;
}
