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

// Runs the job of `options` on `core` (whose host is `host`) and returns
// the exit status: 0 done, 1 failed or nothing to do, 130 interrupted.
int RunCliJob(TOrvaloJobs& core, TConsoleHost& host, const TCliOptions& options);

// The video module's entry point, looked up by name after it is loaded:
// --list-codecs, the --codec check and any job whose input is not a
// picture. Returns the exit status.
extern "C" int OrvaloCliVideo(const TCliOptions* options);
