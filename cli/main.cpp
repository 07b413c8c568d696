// orvalo-cli: runs Orvalo's jobs without a window.
#include <clocale>
#include <cstdio>
#include <string>

#include "ConsoleHost.h"
#include "OrvaloCore.h"
#include "Options.h"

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

  TConsoleHost host(options.Quiet);
  host.Settings = options.Settings;
  host.Masks = options.MaskDir.empty() ? DefaultMaskFolder() : options.MaskDir;
  if (host.Masks.back() != '/') host.Masks += '/';
  TOrvaloCore core(host);
  core.FThreads = options.Threads;
  host.OnAbort = [&core] { core.BitBtn2Click(); };
  TConsoleHost::InstallInterruptHandler();

  core.BitBtn2Click();
  host.EndProgressLine();

  if (host.Interrupted()) {
    if (!options.Quiet) std::fprintf(stderr, "orvalo-cli: interrupted; wrote what was done to %s\n",
                                     options.Settings.Edit2.c_str());
    return 130;
  }
  if (!host.Messages.empty() || host.Terminated) return 1;
  if (!options.Quiet) std::printf("Wrote %s\n", options.Settings.Edit2.c_str());
  return 0;
}
