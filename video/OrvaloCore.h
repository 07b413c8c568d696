#pragma once
// The complete core that front ends instantiate: engine, jobs and the
// video job.
#include "OrvaloVideo.h"

using TOrvaloCore = TOrvaloVideo;
