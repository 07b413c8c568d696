#pragma once
// The split run's commands of orvalo-cli, in its video module.
#include "Options.h"

// --plan K INPUT: the ranges on stdout, one "FIRST-LAST" a line. Returns
// the exit status (1 when the input cannot be counted or has no frames).
int RunPlan(const TCliOptions& options);
// --join OUTPUT SEGMENT...: returns the exit status (1 when the segments do
// not fit or the output cannot be written; the message on stderr).
int RunJoin(const TCliOptions& options);
