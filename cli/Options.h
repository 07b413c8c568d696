#pragma once
// Command-line options of orvalo-cli, parsed by one table of option rows.
#include <string>
#include <vector>

#include "Host.h"

struct TCliOptions {
  TJobSettings Settings;   // input, output, eye, gray, cross, level
  std::string MaskDir;     // --masks; empty: the default folder
  int Threads = 0;         // --threads; 0: one per core
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  // Further settings carried by name for layers that add options
  // (e.g. the video road's codec choice): option name -> value.
  std::vector<std::pair<std::string, std::string>> Extra;
};

// Parses argv. Returns "" on success, else a usage error text.
std::string ParseOptions(int argc, char** argv, TCliOptions& out);
// The --help text.
std::string UsageText();
