#pragma once
// Command-line options of orvalo-cli, parsed by one table of option rows.
#include <string>
#include <vector>

#include "JobHost.h"
#include "VideoSettings.h"

struct TCliOptions {
  TJobSettings Settings;  // input, output, eye, gray, cross, level
  std::string MaskDir;    // --masks; empty: the default folder
  int Threads = 0;        // --threads; 0: one per core
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  // Video output: the compressor choice (unset values keep the writer's
  // starting options) and --list-codecs.
  std::string Codec;     // --codec; empty: the default compressor
  int Quality = -1;      // --quality 0..10000
  int KeyInt = -1;       // --keyint frames
  int BitrateKbps = -1;  // --bitrate kilobits per second
  bool ListCodecs = false;
  // A batch: every input of Inputs into OutDir, named as the window
  // proposes ("Orvalo_" + the input's name; a video's ends in .avi).
  std::string OutDir;               // --out-dir; empty: no batch
  std::vector<std::string> Inputs;  // the batch's inputs, or --join's segments
  bool Json = false;                // --json: progress as JSON lines on stdout
  TVideoSettings Video;             // --rate, --audio, --frames
  bool Join = false;                // --join OUTPUT SEGMENT...
  int PlanParts = 0;                // --plan K INPUT; 0: no plan
};

// Parses argv. Returns "" on success, else a usage error text.
std::string ParseOptions(int argc, char** argv, TCliOptions& out);
// The --help text.
std::string UsageText();
