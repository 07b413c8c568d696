#pragma once
// The one narrow interface through which the core (engine, jobs, video)
// reaches its front end: the window, the command-line tool or a test.
//
// The core says what happened; the host decides how to show it. Every call
// comes on the thread that runs the job (the user-interface thread in the
// window). ProcessMessages may run any handler of the front end, including
// the Abort click that sets the core's FCancel; the core always writes
// "pump; if cancelled, stop" with nothing in between.
#include <string>
#include <vector>

// The settings of the next job, as the window's controls hold them.
struct TJobSettings {
  std::string Edit1;       // input file name
  std::string Edit2;       // output file name
  int ComboBox1 = 0;       // eye type 0..11, -1 when nothing is selected
  bool cb1 = true;         // hidden "Orvalo" box, only kept in the settings
  bool cb2 = true;         // "Gray Output"
  bool cb3 = true;         // "Cross Frames"
  int TrackBar2 = 1;       // accuracy level 0..5
};

// One compressor that the video writer can drive, as offered for a choice.
struct TCompressorInfo {
  std::string Name;         // short name: "mpeg4", "mjpeg", "ffv1", ...
  std::string Description;  // one line for a list: "MPEG-4 part 2"
  bool Lossless = false;    // quality and data rate do not apply
};

// The video output's compression options, with the values that the writer
// fills in before the choice: compressor "VIDS" (the writer's default
// compressor), a key frame every 15 frames, quality 5000 of 0..10000, no
// data rate, flags DATARATE | KEYFRAMES | VALID.
struct TCompressOptions {
  std::string fccType = "vids";
  std::string fccHandler = "VIDS";  // a TCompressorInfo::Name, or "VIDS"
  int dwKeyFrameEvery = 15;         // frames; 0 or less: the writer's rule only
  int dwQuality = 5000;             // 0 (smallest) .. 10000 (best)
  int dwBytesPerSecond = 0;         // data rate; 0: none, quality rules
  unsigned dwFlags = 0x0E;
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
  // end's throttle allows. The core never draws itself.
  virtual void PaintBox1Paint() = 0;

  // The current local date and time as days since 30 December 1899.
  virtual double Now() = 0;
  // A time of day (fraction of a day) in the user's long time format.
  virtual std::string TimeToStr(double dateTime) = 0;

  // The settings of the job; read several times during a job, constant
  // within it because the front end locks its inputs while a job runs.
  virtual TJobSettings JobSettings() = 0;
  // The folder that holds the eye mask files, with a trailing '/'.
  virtual std::string MaskFolder() = 0;

  // Progress places, one setter each.
  virtual void SetL1(const std::string& text) = 0;          // engine stage
  virtual void SetLabel1(const std::string& text) = 0;      // time left / "Complete"
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;  // StatusBar1 0..4
  virtual void SetProgressMax(int value) = 0;               // ProgressBar1
  virtual void SetProgressPosition(int value) = 0;
  virtual void SetBitBtn2Caption(const std::string& text) = 0;
  virtual void SetTrayHint(const std::string& text) = 0;
  virtual void SetTrayAnimate(bool on) = 0;
  virtual void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
  // Enables or disables the job's inputs in the order Edit1, SpeedButton1,
  // Edit2, SpeedButton2, ComboBox1, TrackBar2, cb1, cb2, cb3. When enabling,
  // TrackBar2 follows cb3.
  virtual void SetInputsEnabled(bool enabled) = 0;

  // The compression choice, once per video job before its first frame:
  // `options` holds the starting values, `offered` the compressors this
  // machine has. Returns true with the choice written into `options`, or
  // false when the user cancelled (the writer then keeps the starting
  // values). May be modal; pumps only if the front end's dialog does. The
  // default accepts the starting values unchanged.
  virtual bool ChooseCompressor(TCompressOptions& options,
                                const std::vector<TCompressorInfo>& offered) {
    (void)options;
    (void)offered;
    return true;
  }

  // Tiles of the current image committed so far, of `total`. Front ends
  // without a preview (the command line) show it as a progress bar.
  virtual void TileProgress(long long done, long long total) {
    (void)done;
    (void)total;
  }
};
