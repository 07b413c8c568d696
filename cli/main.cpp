// orvalo-cli: runs Orvalo's jobs without a window. Pictures run here; the
// video road (FFmpeg) lives in a module loaded only for videos and the
// video options, so that a picture job starts without it.
#include <dlfcn.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "CliJob.h"
#include "JobKind.h"
#include "OrvaloJobs.h"

namespace {

// Where the video module lies: beside the program (a build tree), else in
// the library folder of an installed tree.
std::string VideoModulePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path dir = ec ? std::filesystem::path(".") : exe.parent_path();
  const std::filesystem::path beside = dir / ORVALO_VIDEO_MODULE;
  if (std::filesystem::exists(beside, ec)) return beside.string();
  return (dir / ".." / ORVALO_INSTALL_LIBDIR / "orvalo" / ORVALO_VIDEO_MODULE).string();
}

int RunVideoModule(const TCliOptions& options) {
  const std::string path = VideoModulePath();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "orvalo-cli: video support cannot be loaded: %s\n", dlerror());
    return 1;
  }
  auto* run = reinterpret_cast<int (*)(const TCliOptions*)>(dlsym(module, "OrvaloCliVideo"));
  if (!run) {
    std::fprintf(stderr, "orvalo-cli: %s is not orvalo-cli's video module\n", path.c_str());
    return 1;
  }
  // The module stays loaded until the program ends.
  return run(&options);
}

bool IsPictureJob(const std::string& input) { return InputKind(input) != TInputKind::Video; }

// Whether the run needs the video road: a video option or command, or an
// input that is not a picture.
bool NeedsVideo(const TCliOptions& options) {
  const TVideoSettings plain;
  const TVideoSettings& v = options.Video;
  if (options.ListCodecs || !options.Codec.empty() || options.Join || options.PlanParts > 0 ||
      v.SourceRate != plain.SourceRate || v.Audio != plain.Audio || v.IsSegment())
    return true;
  if (options.OutDir.empty()) return !IsPictureJob(options.Settings.Edit1);
  for (const std::string& input : options.Inputs)
    if (!IsPictureJob(input)) return true;
  return false;
}

// The exit status once standard output has been flushed: a write error
// there (a full disk, a closed pipe) is a failure of the run, reported
// with the system's reason, even when the job itself went well.
int FinishStdout(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  // The reason is known when this flush failed; an earlier failed write
  // (progress lines) left only the stream's error mark.
  const int error = errno;
  std::fprintf(stderr, "orvalo-cli: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return status == 0 ? 1 : status;
}

int Run(int argc, char** argv) {
  TCliOptions options;
  const std::string error = ParseOptions(argc, argv, options);
  if (!error.empty()) {
    std::fprintf(stderr, "orvalo-cli: %s\nTry 'orvalo-cli --help'.\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("orvalo-cli %s\n", ORVALO_VERSION);
    return 0;
  }
  const TJobSettings& job = options.Settings;
  if (options.OutDir.empty() && !options.Join && options.PlanParts == 0 && !options.ListCodecs &&
      !IsPictureJob(job.Edit1) && NamesPicture(job.Edit2)) {
    std::fprintf(stderr, "orvalo-cli: %s\nTry 'orvalo-cli --help'.\n",
                 VideoIntoPictureName(job.Edit2).c_str());
    return 2;
  }
  if (NeedsVideo(options)) return RunVideoModule(options);

  TConsoleHost host(options.Quiet, options.Settings, CliMaskFolder(options));
  TOrvaloJobs core(host);
  return RunCliJob(core, host, options);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A reader of stdout that goes away (`| head -1`) must not end the job
  // half-way: writes there fail instead, and the job finishes its file.
  std::signal(SIGPIPE, SIG_IGN);
  return FinishStdout(Run(argc, argv));
}
