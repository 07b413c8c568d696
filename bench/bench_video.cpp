// Video road benchmark, run by hand (scripts/bench-video.sh).
//
//   bench_video share W H FRAMES   time spent outside the engine (decode,
//                                  convert, copy, encode, write) per frame,
//                                  against the engine's time for one frame
//                                  at the default settings
//   bench_video memory FRAMES W H  a whole video job over a FRAMES-long
//                                  input; prints the process's peak memory
//   bench_video input W H FRAMES PATH   writes a test video (for the
//                                  whole-process runs of scripts/bench.sh)
//   bench_video picture W H PATH   writes a test picture (BMP or JPEG)
//
// Inputs are made here, by the writer itself (MPEG-4 part 2 in AVI).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "OrvaloCore.h"
#include "PictureFiles.h"
#include "TimeText.h"
#include "VideoInput.h"
#include "VideoOutput.h"
#include "WindowlessHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// A host that shows nothing and counts the messages.
class TQuietVideoHost : public TWindowlessHost {
 public:
  TJobSettings Settings;
  int Messages = 0;
  void ProcessMessages() override {}
  void ShowMessage(const std::string&) override { ++Messages; }
  void SetL1(const std::string&) override {}
  TJobSettings JobSettings() override { return Settings; }
  std::string MaskFolder() override { return DefaultMaskFolder(); }
  double Now() override { return DateTimeNow(); }
  std::string TimeToStr(double dateTime) override { return FormatTimeOfDay(dateTime); }
  void SetProgressMax(int) override {}
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A moving picture: gradients, a travelling bar and some noise.
Bitmap24 MakeFrame(int w, int h, int i) {
  Bitmap24 b(w, h);
  uint32_t state = 12345u + uint32_t(i) * 7919u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      const int bar = ((x + 4 * i) / 32) % 2 ? 200 : 40;
      b.SetPixel(x, y,
                 uint32_t((x * 255 / w + (state >> 28)) & 255) | uint32_t((y * 255 / h) & 255) << 8 |
                     uint32_t(bar) << 16);
    }
  return b;
}

bool MakeInput(const std::string& path, int w, int h, int frames) {
  TBitmapInfoHeader format;
  format.biWidth = w;
  format.biHeight = h;
  TVideoOutput out;
  if (!out.Create(path, format) || !out.MakeCompressedStream(TCompressOptions{}) || !out.SetFormat(format))
    return false;
  for (int i = 0; i < frames; ++i)
    if (!out.Write(MakeFrame(w, h, i), i, i % 15 == 0)) return false;
  return out.Close().empty();
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Decode, convert, the two copies into the engine's bitmaps, encode and
// write: everything the job does per frame except the transform.
double OutsidePerFrame(const std::string& input, const std::string& output, int& frames) {
  TVideoInput in;
  TBitmapInfoHeader format;
  if (!in.Open(input) || !in.ReadFormat(0, format)) return -1;
  const auto start = Clock::now();
  TVideoOutput out;
  if (!out.Create(output, format) || !out.MakeCompressedStream(TCompressOptions{}) || !out.SetFormat(format))
    return -1;
  Bitmap24 image(format.biWidth, format.biHeight), src(image.Width(), image.Height()),
      dst(image.Width(), image.Height());
  frames = 0;
  while (in.DecodeNext() == TDecodeResult::Frame) {
    if (!in.ConvertFrame(image)) return -1;
    src.Draw(image);
    dst.Draw(image);
    if (!out.Write(dst, frames, frames % 15 == 0)) return -1;
    ++frames;
  }
  if (!out.Close().empty() || frames == 0) return -1;
  return Seconds(start) / frames;
}

double EnginePerFrame(int w, int h) {
  TQuietVideoHost host;
  TOrvaloCore core(host);
  const Bitmap24 frame = MakeFrame(w, h, 0);
  core.FDstBitmap = std::make_unique<Bitmap24>(w, h);
  core.FDstBitmap->Draw(frame);
  const auto start = Clock::now();
  core.ProcessImage(&frame);
  return Seconds(start);
}

int Share(int w, int h, int frames, const std::string& dir) {
  if (!MakeInput(dir + "in.avi", w, h, frames)) return 1;
  int done = 0;
  const double outside = OutsidePerFrame(dir + "in.avi", dir + "out.avi", done);
  if (outside < 0) return 1;
  const double engine = EnginePerFrame(w, h);
  std::printf(
      "%dx%d: outside the engine %.2f ms/frame (%d frames), engine %.1f ms/frame, "
      "outside share %.3f %%\n",
      w, h, outside * 1e3, done, engine * 1e3, 100.0 * outside / (outside + engine));
  return 0;
}

int Memory(int frames, int w, int h, const std::string& dir) {
  if (!MakeInput(dir + "long.avi", w, h, frames)) return 1;
  TQuietVideoHost host;
  host.Settings.Edit1 = dir + "long.avi";
  host.Settings.Edit2 = dir + "out.avi";
  TOrvaloCore core(host);
  const long before = PeakRssKb();
  const auto start = Clock::now();
  core.BitBtn2Click();
  std::printf(
      "%d frames of %dx%d: job %.1f s, peak RSS before the job %ld KiB, after %ld KiB, "
      "messages %d\n",
      frames, w, h, Seconds(start), before, PeakRssKb(), host.Messages);
  return host.Messages == 0 && core.Outcome().End == TJobEnd::Completed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string dir = std::filesystem::temp_directory_path().string() + "/orvalo-bench-video-" +
                          std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  int rc = 2;
  if (mode == "share" && argc == 5)
    rc = Share(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), dir);
  if (mode == "input" && argc == 6)
    rc = MakeInput(argv[5], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
  if (mode == "picture" && argc == 5) {
    WritePicture(TestPicture(std::atoi(argv[2]), std::atoi(argv[3]), 7), argv[4]);
    rc = 0;
  }
  if (mode == "memory" && argc == 5)
    rc = Memory(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), dir);
  std::filesystem::remove_all(dir);
  if (rc == 2)
    std::fprintf(stderr,
                 "usage: bench_video share W H FRAMES | memory FRAMES W H | input W H FRAMES PATH | picture "
                 "W H PATH\n");
  return rc;
}
