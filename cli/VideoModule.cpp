// The video side of orvalo-cli, in a module of its own that the program
// loads only when it needs it: FFmpeg's libraries (and the many libraries
// they bring) then cost a picture job nothing at start-up.
#include <cstdio>

#include "CliJob.h"
#include "OrvaloCore.h"
#include "SegmentCommands.h"

extern "C" __attribute__((visibility("default"))) int OrvaloCliVideo(const TCliOptions* options) {
  if (options->ListCodecs) {
    for (const TCompressorInfo& info : AviCompressors())
      std::printf("%-10s %s\n", info.Name.c_str(), info.Description.c_str());
    return 0;
  }
  if (options->PlanParts > 0) return RunPlan(*options);
  if (options->Join) return RunJoin(*options);
  if (!options->Codec.empty() && !IsCompressorOffered(options->Codec)) {
    std::fprintf(stderr, "orvalo-cli: unknown codec %s (see --list-codecs)\nTry 'orvalo-cli --help'.\n",
                 options->Codec.c_str());
    return 2;
  }
  TConsoleHost host(options->Quiet, options->Settings, CliMaskFolder(*options));
  TOrvaloCore core(host);
  return RunCliJob(core, host, *options);
}
