#pragma once
// The command line's host: messages go to stderr, Ctrl-C becomes the
// Abort click (delivered from inside a pump, like a window's), and on a
// terminal a progress bar shows tiles done, percentage and time left (for
// a video: frames done, the job's time-left estimate and the current
// frame's tiles). The video compressor is chosen from the options.
#include <chrono>
#include <functional>
#include <string>

#include "HeadlessHost.h"

// The compressor choice given on the command line; unset values (empty,
// negative) keep the writer's starting options.
struct TVideoChoice {
  std::string Codec;
  int Quality = -1;
  int KeyInt = -1;
  int BitrateKbps = -1;
};

class TConsoleHost : public THeadlessHost {
 public:
  TConsoleHost(bool quiet);
  // Called from inside a pump when Ctrl-C was pressed: the Abort click.
  std::function<void()> OnAbort;
  bool Interrupted() const;

  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void TileProgress(long long done, long long total) override;
  // Applies VideoChoice to `options`; never cancels, never pumps.
  bool ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered) override;
  // The video job's frame bar: the maximum switches the bar to frames.
  void SetProgressMax(int value) override;
  void FrameProgress(int done, int frames, double secondsLeft) override;
  TVideoChoice VideoChoice;
  // Clears the progress line (before printing anything else).
  void EndProgressLine();

  // Installs the SIGINT handler: the first Ctrl-C aborts the job, a second
  // one ends the program at once.
  static void InstallInterruptHandler();

 private:
  bool FQuiet;
  bool FTerminal;
  bool FAbortSent = false;
  bool FLineOpen = false;
  bool FVideo = false;       // a video job set the bar's maximum
  int FFramesDone = 0;       // frames finished, for the frame bar
  int FFrames = 0;           // frames of the video, as last known
  double FSecondsLeft = -1;  // the job's estimate; negative: none yet
  int FTilePercent = 0;      // of the current frame
  void DrawFrameLine();
  std::chrono::steady_clock::time_point FJobStart, FLastDraw;
};
