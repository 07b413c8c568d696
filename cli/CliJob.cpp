/*
 * Runs one orvalo-cli job, or a batch of them, on a given core and turns how it ended into an exit
 * status. RunCliJob copies the options into the console host and core. It wires the host's OnAbort
 * to the core's BitBtn2Click and installs the SIGINT handler, then hands off to RunBatch or
 * RunOneJob. RunOneJob points the host at the job's settings and brackets BitBtn2Click with the
 * JSON start and end lines. It then clears the progress bar and lets ExitStatus print the closing
 * line and pick the status.
 */
#include "CliJob.h"

#include <cstdio>

namespace {

// The exit status for how the job ended, with its closing line.
int ExitStatus(const TJobOutcome& outcome, const TCliOptions& options, const TJobSettings& settings) {
  // None and OutOfMemory print nothing here and fall through to status 1.
  switch (outcome.End) {
    case TJobEnd::Completed:
      // With --json, stdout holds the JSON lines alone.
      if (!options.Quiet && !options.Json) std::printf("Wrote %s\n", settings.Edit2.c_str());
      return 0;
    case TJobEnd::Aborted:
      if (!options.Quiet && outcome.Saved)
        std::fprintf(stderr, "orvalo-cli: interrupted; wrote what was done to %s\n", settings.Edit2.c_str());
      else if (!options.Quiet)
        std::fprintf(stderr, "orvalo-cli: interrupted; nothing written\n");
      return 130;
    case TJobEnd::NothingToDo:
      std::fprintf(stderr, "orvalo-cli: %s has no video stream; nothing written\n", settings.Edit1.c_str());
      return 1;
    case TJobEnd::Failed:
      // The window's message names no file; the command line adds which
      // file and why, on a line of its own.
      if (!outcome.Detail.empty()) std::fprintf(stderr, "orvalo-cli: %s\n", outcome.Detail.c_str());
      break;
    case TJobEnd::None:
    case TJobEnd::OutOfMemory:
      break;
  }
  return 1;
}

}  // namespace

std::string CliMaskFolder(const TCliOptions& options) {
  std::string masks = options.MaskDir.empty() ? DefaultMaskFolder() : options.MaskDir;
  // Ensures a mask name can be appended directly, e.g. "masks" becomes "masks/".
  if (masks.back() != '/') masks += '/';
  return masks;
}

int RunOneJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options,
              const TJobSettings& settings) {
  host.SetJob(settings);
  if (host.Json) host.Json->Start(settings.Edit1, settings.Edit2);
  core.BitBtn2Click();
  // Clears any half-drawn bar before the closing line or the JSON end line is printed.
  host.EndProgressLine();
  if (host.Json) host.Json->End(core.Outcome());
  return ExitStatus(core.Outcome(), options, settings);
}

int RunCliJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options) {
  host.VideoChoice = {options.Codec, options.Quality, options.KeyInt, options.BitrateKbps};
  host.Video = options.Video;
  TJsonProgress json;
  // json lives on this stack frame, so host.Json points at it only while this call runs.
  if (options.Json) host.Json = &json;
  core.FThreads = options.Threads;
  // Ctrl-C reaches the core as a second BitBtn2Click, called from inside the host's
  // ProcessMessages while the job is running.
  host.OnAbort = [&core] { core.BitBtn2Click(); };
  TConsoleHost::InstallInterruptHandler();
  if (!options.OutDir.empty()) return RunBatch(core, host, options);
  return RunOneJob(core, host, options, options.Settings);
}
