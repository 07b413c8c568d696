#pragma once
// The narrow interface through which the engine reaches its front end.
//
// The engine says what happened; the host decides how to show it. Every
// call comes on the thread that runs the job (the user-interface thread in
// the window). ProcessMessages may run any handler of the front end,
// including the Abort click that sets the engine's FCancel; the engine
// always writes "pump; if cancelled, stop" with nothing in between.
//
// The job layer extends this interface with the files' names and its
// progress places (jobs/JobHost.h), the video layer with the compressor
// choice and the frame progress (video/VideoHost.h).
#include <string>

// The transform's settings for the next job, as the window's controls
// hold them.
struct TEngineSettings {
  int ComboBox1 = 0;  // eye type 0..11, -1 when nothing is selected
  bool cb2 = true;    // "Gray Output"
  bool cb3 = true;    // "Cross Frames"
  int TrackBar2 = 1;  // accuracy level 0..5
};

class IOrvaloHost {
 public:
  virtual ~IOrvaloHost() = default;

  // Handles every pending front-end event, then returns. Handlers that may
  // run inside: Abort (sets FCancel), timers, preview paint, close request.
  virtual void ProcessMessages() = 0;
  // A modal message with an OK button; returns when the user closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // Asks the front end to end once control returns to its loop. The core
  // goes on (and unwinds through FCancel) until then.
  virtual void Terminate() = 0;
  // Preview refresh request: draw the destination bitmap when the front
  // end's throttle allows. The engine never draws itself.
  virtual void PaintBox1Paint() = 0;
  // The job's last image is in the destination bitmap, which is released
  // right after this call: the front end shows it now, whatever its
  // throttle, and may keep a copy of what it shows for after the job.
  // Called at the end of every job that made the bitmap (completed,
  // aborted or failed), before the bitmaps go. Does not pump.
  virtual void ShowFinalPreview() {}
  // The engine's stage text ("Reading Source Image", ...), label l1.
  virtual void SetL1(const std::string& text) = 0;

  // The transform's settings; read several times during a job, constant
  // within it because the front end locks its inputs while a job runs.
  virtual TEngineSettings EngineSettings() = 0;
  // The folder that holds the eye mask files, with a trailing '/'.
  virtual std::string MaskFolder() = 0;

  // Tiles of the current image committed so far, of `total`. Front ends
  // without a preview (the command line) show it as a progress bar.
  virtual void TileProgress(long long done, long long total) {
    (void)done;
    (void)total;
  }
};
