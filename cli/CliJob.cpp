#include "CliJob.h"

#include <cstdio>

namespace {

// The exit status for how the job ended, with its closing line.
int ExitStatus(const TJobOutcome& outcome, const TCliOptions& options) {
  switch (outcome.End) {
    case TJobEnd::Completed:
      if (!options.Quiet) std::printf("Wrote %s\n", options.Settings.Edit2.c_str());
      return 0;
    case TJobEnd::Aborted:
      if (!options.Quiet)
        std::fprintf(stderr, "orvalo-cli: interrupted; wrote what was done to %s\n",
                     options.Settings.Edit2.c_str());
      return 130;
    case TJobEnd::NothingToDo:
      std::fprintf(stderr, "orvalo-cli: %s has no video stream; nothing written\n",
                   options.Settings.Edit1.c_str());
      return 1;
    case TJobEnd::None:
    case TJobEnd::Failed:
    case TJobEnd::OutOfMemory:
      break;
  }
  return 1;
}

}  // namespace

std::string CliMaskFolder(const TCliOptions& options) {
  std::string masks = options.MaskDir.empty() ? DefaultMaskFolder() : options.MaskDir;
  if (masks.back() != '/') masks += '/';
  return masks;
}

int RunCliJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options) {
  host.VideoChoice = {options.Codec, options.Quality, options.KeyInt, options.BitrateKbps};
  core.FThreads = options.Threads;
  host.OnAbort = [&core] { core.BitBtn2Click(); };
  TConsoleHost::InstallInterruptHandler();
  core.BitBtn2Click();
  host.EndProgressLine();
  return ExitStatus(core.Outcome(), options);
}
