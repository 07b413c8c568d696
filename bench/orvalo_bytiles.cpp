// orvalo-bytiles and orvalo-bytiles-video: orvalo-cli's jobs, pictures and
// videos, with every image transformed tile by tile on the calling thread
// (the straightforward form of the engine). Same options, same files read
// and written, same console host and job code; only the transform
// differs. Like orvalo-cli, the picture program does not load FFmpeg.
// scripts/bench-runs.sh runs them beside orvalo-cli, fresh process
// against fresh process, and compares the bytes.
#include <clocale>
#include <cstdio>
#include <string>

#include "CliJob.h"
#if ORVALO_BYTILES_VIDEO
#include "OrvaloCore.h"
using TCore = TOrvaloCore;
using THost = IVideoHost;
#else
using TCore = TOrvaloJobs;
using THost = IJobHost;
#endif

namespace {

// The core with the tile-by-tile transform switched on.
class TByTilesCore : public TCore {
 public:
  explicit TByTilesCore(THost& host) : TCore(host) { FTileByTile = true; }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  TCliOptions options;
  const std::string error = ParseOptions(argc, argv, options);
  if (!error.empty() || options.Help || options.Version || options.ListCodecs) {
    std::fprintf(stderr, "usage: %s [orvalo-cli options] INPUT OUTPUT\n%s\n", argv[0], error.c_str());
    return 2;
  }
  TConsoleHost host(options.Quiet, options.Settings, CliMaskFolder(options));
  TByTilesCore core(host);
  return RunCliJob(core, host, options);
}
