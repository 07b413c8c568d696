#pragma once
// What the video job needs of its front end beyond the job layer's host:
// the compressor choice, the frame loop's numbers for front ends that
// format their own progress, and the output's rate, sound and range.
#include <vector>

#include "CompressOptions.h"
#include "JobHost.h"
#include "VideoSettings.h"

class IVideoHost : public IJobHost {
 public:
  // The compression choice, once per video job before its first frame:
  // `options` holds the starting values, `offered` the compressors this
  // machine has, `width` x `height` the frame the output is written at (a
  // compressor may refuse some sizes). Returns true with the choice
  // written into `options`, or false when the user cancelled (the writer
  // then keeps the starting values). May be modal; pumps only if the front
  // end's dialog does. The default accepts the starting values unchanged.
  virtual bool ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered,
                                int width, int height) {
    (void)options;
    (void)offered;
    (void)width;
    (void)height;
    return true;
  }

  // After every frame written: `done` frames of `frames` are finished (the
  // count follows the stream's real length once it is known), and the
  // estimate of the time left in seconds. The same numbers also reach the
  // progress places as the job's texts.
  virtual void FrameProgress(int done, int frames, double secondsLeft) {
    (void)done;
    (void)frames;
    (void)secondsLeft;
  }

  // The output's rate, sound and frame range, read once when a video job
  // prepares its output. The default is the plain job: 25 frames per
  // second, no sound, the whole stream.
  virtual TVideoSettings VideoSettings() { return {}; }
};
