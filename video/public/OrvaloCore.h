#pragma once
// The complete core that front ends instantiate: engine, jobs and the
// video job, behind the host interfaces of video/VideoHost.h. Compiles
// without the FFmpeg libraries' headers.
//
// A front end constructs it with its host, or derives from it (the window
// is the host and the core at once). Public: the Start/Abort button
// BitBtn2Click, RunJob, the job's outcome, the shared state (FCancel,
// FRunning, FStartTime, FSrcBitmap, FDstBitmap, FThreads) and the named
// steps of the engine and the jobs. Engine internals are protected. Beside
// it: the split of a video job over several runs (SegmentTools.h).
#include "OrvaloVideo.h"
#include "SegmentTools.h"

class TOrvaloCore : public TOrvaloVideo {
 public:
  // `host` must outlive the core.
  explicit TOrvaloCore(IVideoHost& host) : TOrvaloVideo(host) {}
};
