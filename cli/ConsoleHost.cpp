/*
 * Implements the command line's host. Messages go to stderr as single lines, and Ctrl-C sets a
 * flag that ProcessMessages turns into one OnAbort call. On a terminal, TileProgress draws a tile
 * bar with a time-left estimate. Once SetProgressMax has marked the job as a video, FrameProgress
 * and TileProgress share one frame line through DrawFrameLine. When Json is set, progress goes to
 * it instead. SetJob resets the per-job state between batch files, and EndProgressLine must run
 * before any other output so the bar's line is cleared first.
 */
#include "ConsoleHost.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "TimeText.h"

namespace {

// Written only by the signal handler, then read by ProcessMessages and Interrupted.
volatile std::sig_atomic_t gInterrupted = 0;

void OnSigInt(int) {
  gInterrupted = 1;
  // Restoring the default action lets a second Ctrl-C end the process at once.
  std::signal(SIGINT, SIG_DFL);
}

std::string Clock(long long seconds) {
  char buf[32];
  // For example, 3725 seconds gives "1:02:05".
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// A bar of 30 places, `done` of `total` of them filled.
std::string Bar(long long done, long long total) {
  const int width = 30;
  // The caller must pass a total above zero. With done 7 of 20, 7*30/20 gives 10 places filled.
  const int filled = static_cast<int>(done * width / total);
  return std::string(filled, '#') + std::string(width - filled, '-');
}

}  // namespace

TConsoleHost::TConsoleHost(bool quiet, const TJobSettings& settings, const std::string& maskFolder)
    : FSettings(settings), FMaskFolder(maskFolder), FQuiet(quiet), FTerminal(isatty(STDERR_FILENO) == 1) {}

void TConsoleHost::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnSigInt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

bool TConsoleHost::Interrupted() { return gInterrupted != 0; }

void TConsoleHost::SetJob(const TJobSettings& settings) {
  EndProgressLine();
  FSettings = settings;
  FVideo = false;
  FFramesDone = FFrames = FProgressMax = FTilePercent = 0;
  FSecondsLeft = -1;
}

void TConsoleHost::SetL1(const std::string& text) {
  if (Json) Json->Stage(text);
}

void TConsoleHost::ProcessMessages() {
  // FAbortSent limits OnAbort to a single call, however often the job pumps afterwards.
  if (gInterrupted && !FAbortSent) {
    FAbortSent = true;
    EndProgressLine();
    if (!FQuiet) std::fprintf(stderr, "orvalo-cli: aborting...\n");
    if (OnAbort) OnAbort();
  }
}

void TConsoleHost::ShowMessage(const std::string& text) {
  EndProgressLine();
  std::string line = text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::fprintf(stderr, "orvalo-cli: %s\n", line.c_str());
}

void TConsoleHost::EndProgressLine() {
  if (!FLineOpen) return;
  // The carriage return plus the ANSI erase-to-end-of-line sequence wipe the bar in place.
  std::fprintf(stderr, "\r\033[K");
  FLineOpen = false;
}

void TConsoleHost::TileProgress(long long done, long long total) {
  if (Json) {
    Json->Tiles(done, total);
    return;
  }
  if (FQuiet || !FTerminal || total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (FVideo) {
    // In a video, the tile count only feeds the current frame's percentage on the frame line,
    // redrawn at most every 100 ms except at a frame's first tile.
    FTilePercent = static_cast<int>(done * 100 / total);
    if (done != 0 && now - FLastDraw < std::chrono::milliseconds(100)) return;
    FLastDraw = now;
    DrawFrameLine();
    return;
  }
  if (done == 0) FJobStart = now;
  // The first and last calls always draw; calls in between are limited to one every 100 ms.
  if (done != 0 && done != total && now - FLastDraw < std::chrono::milliseconds(100)) return;
  FLastDraw = now;
  const std::string bar = Bar(done, total);
  std::string left = "--:--:--";
  const double elapsed = std::chrono::duration<double>(now - FJobStart).count();
  // A linear estimate: 30 s elapsed at 100 of 400 tiles gives 30*300/100 = 90 s, shown as
  // "0:01:30".
  if (done > 0) left = Clock(static_cast<long long>(elapsed * (total - done) / done + 0.5));
  std::fprintf(stderr, "\r[%s] %lld/%lld tiles %3lld%%  left %s\033[K", bar.c_str(), done, total,
               done * 100 / total, left.c_str());
  FLineOpen = true;
  if (done == total) EndProgressLine();
}

bool TConsoleHost::ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>&, int,
                                    int) {
  if (!VideoChoice.Codec.empty()) options.fccHandler = VideoChoice.Codec;
  if (VideoChoice.Quality >= 0) options.dwQuality = VideoChoice.Quality;
  if (VideoChoice.KeyInt > 0) options.dwKeyFrameEvery = VideoChoice.KeyInt;
  // Converts kilobits to bytes per second, e.g. 800 kbps becomes 100000.
  if (VideoChoice.BitrateKbps > 0) options.dwBytesPerSecond = VideoChoice.BitrateKbps * 1000 / 8;
  return true;
}

double TConsoleHost::Now() { return DateTimeNow(); }

std::string TConsoleHost::TimeToStr(double dateTime) { return FormatTimeOfDay(dateTime); }

void TConsoleHost::SetProgressMax(int value) {
  FProgressMax = value;
  // From here on, TileProgress feeds the frame line instead of its own bar.
  FVideo = true;
  if (Json) Json->FrameMax(value);
}

void TConsoleHost::FrameProgress(int done, int frames, double secondsLeft) {
  FFramesDone = done;
  FFrames = frames;
  FSecondsLeft = secondsLeft;
  FTilePercent = 0;
  if (Json)
    Json->Frame(done, frames, secondsLeft);
  else if (!FQuiet && FTerminal)
    DrawFrameLine();
}

void TConsoleHost::DrawFrameLine() {
  // Takes the frame count from FrameProgress if known, else the maximum. The total is raised to at
  // least 1 for Bar's division, and done is capped at it.
  const int frames = FFrames > 0 ? FFrames : FProgressMax;
  const int total = frames > 0 ? frames : 1;
  const int done = FFramesDone < total ? FFramesDone : total;
  const std::string bar = Bar(done, total);
  const std::string left =
      FSecondsLeft < 0 ? std::string("--:--:--") : Clock(static_cast<long long>(FSecondsLeft + 0.5));
  std::fprintf(stderr, "\r[%s] %d/%d frames  left %s  (frame %d: %d%% of tiles)\033[K", bar.c_str(), done,
               frames, left.c_str(), done + 1, FTilePercent);
  FLineOpen = true;
}
