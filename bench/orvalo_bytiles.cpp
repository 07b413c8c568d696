// orvalo-bytiles: orvalo-cli's jobs, pictures and videos, with every image
// transformed tile by tile on the calling thread (the straightforward form
// of the engine). Same options, same files read and written, same console
// host; only the transform differs. scripts/bench.sh runs it beside
// orvalo-cli, fresh process against fresh process, and compares the bytes.
#include <clocale>
#include <cstdio>
#include <string>

#include "ConsoleHost.h"
#include "Options.h"
#include "OrvaloCore.h"

namespace {

// The core with the tile-by-tile transform switched on.
class TByTilesCore : public TOrvaloCore {
 public:
  explicit TByTilesCore(IVideoHost& host) : TOrvaloCore(host) { FTileByTile = true; }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  TCliOptions options;
  const std::string error = ParseOptions(argc, argv, options);
  if (!error.empty() || options.Help || options.Version || options.ListCodecs) {
    std::fprintf(stderr, "usage: orvalo-bytiles [orvalo-cli options] INPUT OUTPUT\n%s\n", error.c_str());
    return 2;
  }
  std::string masks = options.MaskDir.empty() ? DefaultMaskFolder() : options.MaskDir;
  if (masks.back() != '/') masks += '/';
  TConsoleHost host(options.Quiet, options.Settings, masks);
  host.VideoChoice = {options.Codec, options.Quality, options.KeyInt, options.BitrateKbps};
  TByTilesCore core(host);
  host.OnAbort = [&core] { core.BitBtn2Click(); };
  TConsoleHost::InstallInterruptHandler();
  core.BitBtn2Click();
  host.EndProgressLine();
  return core.Outcome().End == TJobEnd::Completed ? 0 : 1;
}
