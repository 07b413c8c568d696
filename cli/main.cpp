// orvalo-cli: runs Orvalo's jobs without a window.
#include <clocale>
#include <cstdio>
#include <string>

#include "ConsoleHost.h"
#include "Options.h"
#include "OrvaloCore.h"

namespace {

void ListCodecs() {
  for (const TCompressorInfo& info : AviCompressors())
    std::printf("%-10s %s\n", info.Name.c_str(), info.Description.c_str());
}

bool CodecOffered(const std::string& name) { return name.empty() || IsCompressorOffered(name); }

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

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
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
  if (options.ListCodecs) {
    ListCodecs();
    return 0;
  }
  if (!CodecOffered(options.Codec)) {
    std::fprintf(stderr, "orvalo-cli: unknown codec %s (see --list-codecs)\nTry 'orvalo-cli --help'.\n",
                 options.Codec.c_str());
    return 2;
  }

  std::string masks = options.MaskDir.empty() ? DefaultMaskFolder() : options.MaskDir;
  if (masks.back() != '/') masks += '/';
  TConsoleHost host(options.Quiet, options.Settings, masks);
  host.VideoChoice = {options.Codec, options.Quality, options.KeyInt, options.BitrateKbps};
  TOrvaloCore core(host);
  core.FThreads = options.Threads;
  host.OnAbort = [&core] { core.BitBtn2Click(); };
  TConsoleHost::InstallInterruptHandler();

  core.BitBtn2Click();
  host.EndProgressLine();

  return ExitStatus(core.Outcome(), options);
}
