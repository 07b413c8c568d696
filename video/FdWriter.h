#pragma once
// The muxers' output on a plain file descriptor: the safe file that an
// output is written to may have no name to open, so the muxer writes to
// its descriptor through a custom I/O context.
#include "FFmpegPtr.h"

// An I/O context that writes and seeks on `*fd` (which must outlive it);
// null when it cannot be made. Give it to a muxer as its `pb` with
// AVFMT_FLAG_CUSTOM_IO set.
TAvioPtr MakeFdWriter(int* fd);
