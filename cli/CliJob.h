#pragma once
// One job of orvalo-cli on a given core: the console host wired to it
// (Ctrl-C as the Abort click), the job run, its closing line and exit
// status. Shared by the picture road in the program and the video road in
// its video module.
#include "ConsoleHost.h"
#include "Options.h"
#include "OrvaloJobs.h"

// The eye mask folder the options name (or the default), ending in '/'.
std::string CliMaskFolder(const TCliOptions& options);

// Runs the job of `options` on `core` (whose host is `host`), or its batch
// (RunBatch), and returns the exit status: 0 done, 1 failed or nothing to
// do, 130 interrupted.
int RunCliJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options);
// One job of `settings` with the options' other choices: its JSON start
// and end lines, its closing line, its exit status as RunCliJob's.
int RunOneJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options,
              const TJobSettings& settings);

// The output name of `input` in the folder `dir`, by the window's proposal
// rule: "Orvalo_" + the input's file name; a video's name (any input that
// is not a .bmp or .jpg picture) ends in ".avi" instead of its extension.
std::string BatchOutputName(const std::string& input, const std::string& dir);
// Every input of options.Inputs in turn into options.OutDir. A failed
// input is reported and the batch goes on; Ctrl-C ends the current file as
// a single job does and starts no further one. One summary line on stderr.
// Returns 0 when every file was done, 130 after Ctrl-C, else 1; 2 when
// two inputs would get the same output name, or an output would be one of
// the inputs (nothing is run).
int RunBatch(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options);

// The video module's entry point, looked up by name after it is loaded:
// --list-codecs, the --codec check and any job whose input is not a
// picture. Returns the exit status.
extern "C" int OrvaloCliVideo(const TCliOptions* options);
