#pragma once
// The complete core that front ends instantiate: engine, jobs and (once
// the video road is in) the video job.
#include "OrvaloJobs.h"

using TOrvaloCore = TOrvaloJobs;
