#pragma once
// The command line's host: messages go to stderr, Ctrl-C becomes the
// Abort click (delivered from inside a pump, like a window's), and on a
// terminal a progress bar shows tiles done, percentage and time left (for
// a video: frames done, the job's time-left estimate and the current
// frame's tiles). The video compressor is chosen from the options.
#include <chrono>
#include <functional>
#include <string>

#include "JsonProgress.h"
#include "WindowlessHost.h"

// The compressor choice given on the command line; unset values (empty,
// negative) keep the writer's starting options.
struct TVideoChoice {
  std::string Codec;
  int Quality = -1;
  int KeyInt = -1;
  int BitrateKbps = -1;
};

// The window's progress places have no console counterpart (they are
// TWindowlessHost's no-ops): the bars below show the numbers instead.
class TConsoleHost : public TWindowlessHost {
 public:
  // `settings` and `maskFolder` (with a trailing '/') are the job's.
  TConsoleHost(bool quiet, const TJobSettings& settings, const std::string& maskFolder);
  // Called from inside a pump when Ctrl-C was pressed: the Abort click.
  std::function<void()> OnAbort;

  // Runs OnAbort once after Ctrl-C.
  void ProcessMessages() override;
  // "orvalo-cli: <text>" on stderr, the text on one line.
  void ShowMessage(const std::string& text) override;
  // Reaches the JSON lines only.
  void SetL1(const std::string& text) override;
  TJobSettings JobSettings() override { return FSettings; }
  // The next job's settings (a batch's next file); the bar starts afresh.
  void SetJob(const TJobSettings& settings);
  // The output's rate, sound and frame range from the options.
  TVideoSettings VideoSettings() override { return Video; }
  TVideoSettings Video;
  // When set, progress goes there as JSON lines and no bar is drawn.
  TJsonProgress* Json = nullptr;
  std::string MaskFolder() override { return FMaskFolder; }
  void TileProgress(long long done, long long total) override;

  double Now() override;
  std::string TimeToStr(double dateTime) override;
  // Applies VideoChoice to `options`; never cancels, never pumps.
  bool ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered, int width,
                        int height) override;
  // The video job's frame bar: the maximum switches the bar to frames.
  void SetProgressMax(int value) override;
  void FrameProgress(int done, int frames, double secondsLeft) override;
  TVideoChoice VideoChoice;
  // Clears the progress line (before printing anything else).
  void EndProgressLine();

  // Installs the SIGINT handler: the first Ctrl-C aborts the job, a second
  // one ends the program at once.
  static void InstallInterruptHandler();
  // Ctrl-C was pressed (a batch starts no further job).
  static bool Interrupted();

 private:
  TJobSettings FSettings;
  std::string FMaskFolder;
  bool FQuiet;
  bool FTerminal;
  bool FAbortSent = false;
  bool FLineOpen = false;
  bool FVideo = false;       // a video job set the bar's maximum
  int FFramesDone = 0;       // frames finished, for the frame bar
  int FFrames = 0;           // frames of the video, as last known
  int FProgressMax = 0;      // the frame bar's maximum
  double FSecondsLeft = -1;  // the job's estimate; negative: none yet
  int FTilePercent = 0;      // of the current frame
  void DrawFrameLine();
  std::chrono::steady_clock::time_point FJobStart, FLastDraw;
};
