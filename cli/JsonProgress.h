#pragma once
// Progress for scripts: one JSON object per line on standard output, and
// nothing else there. Every line names its "event" and "file":
//   start     a job begins ("output" too)
//   progress  "stage", "frame" (counting from 1 within the job), "frames",
//             "tiles_done", "tiles_total", "seconds_left" (null: unknown);
//             at most four a second
//   frame     a video frame is finished: the same fields
//   end       "outcome" (completed, aborted, failed, nothing to do, out of
//             memory) and "message" (the failure's text, else "")
// A picture counts as frame 1 of 1. Lines are flushed as they are written.
#include <chrono>
#include <string>

#include "JobOutcome.h"

class TJsonProgress {
 public:
  // A job on `input` writing `output` begins.
  void Start(const std::string& input, const std::string& output);
  // The engine's stage text.
  void Stage(const std::string& text);
  // Tiles of the current image.
  void Tiles(long long done, long long total);
  // The video job's frame bar maximum (an absolute frame number).
  void FrameMax(int value);
  // A frame finished: `done` of `frames`, the job's estimate of the time left.
  void Frame(int done, int frames, double secondsLeft);
  // The job ended.
  void End(const TJobOutcome& outcome);

 private:
  void Emit(const char* event);

  std::string FFile, FStage;
  bool FVideo = false;
  int FDone = 0, FFrames = 0, FFrameMax = 0;
  long long FTilesDone = 0, FTilesTotal = 0;
  double FSecondsLeft = -1;
  std::chrono::steady_clock::time_point FStart, FLastLine;
};
