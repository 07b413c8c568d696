// Writes the fuzzers' starting corpora, all made by this program's own
// writers and the tests' video maker, one folder per fuzz target:
//
//   orvalo_fuzz_seeds OUTDIR
//
// OUTDIR/{bmp,jpeg,ini,cli,video}/ receive small files; existing files of
// the same names are replaced.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "Settings.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Each byte comes from x, y and the seed, wrapped by the uint8_t conversion: at x=1, y=0, seed 2
// the bytes are 39, 2 and 29.
Bitmap24 Pattern(int width, int height, int seed) {
  Bitmap24 b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 37 + seed), p[1] = uint8_t(y * 53 + x * seed), p[2] = uint8_t((x ^ y) * 29);
    }
  return b;
}

// Binary and truncating, so NUL bytes and \r\n reach the file unchanged and a same-named file is
// replaced.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void Pictures(const fs::path& out) {
  // Each size is written as p0..p2 in both .bmp and .jpg from the pattern seeded by its index. One
  // more 24x24 JPEG passes 95 as the writer's third argument.
  const struct { int w, h; } sizes[] = {{5, 3}, {16, 16}, {33, 7}};
  int i = 0;
  for (const auto& s : sizes) {
    const fs::path name = std::string("p").append(std::to_string(i));
    WriteBmpFile(Pattern(s.w, s.h, i), (out / "bmp" / name).replace_extension(".bmp").string());
    WriteJpegFile(Pattern(s.w, s.h, i), (out / "jpeg" / name).replace_extension(".jpg").string());
    ++i;
  }
  WriteJpegFile(Pattern(24, 24, 9), (out / "jpeg" / "q95.jpg").string(), 95);
}

void Settings(const fs::path& out) {
  TSettings odd;
  odd.FromFile = " /videos/in put.avi ";
  odd.ToFile = "\"quoted\".bmp";
  // Edge values of the ranges the ini fuzzer checks (EyeType -1, Priority 5, Accuratelly 0), with
  // padded and quoted paths and a negative Left.
  odd.EyeType = -1, odd.Priority = 5, odd.DoEye = false, odd.Cross = false, odd.Accuratelly = 0;
  odd.Left = -200, odd.Top = 3000;
  SaveSettingsFile((out / "ini" / "defaults.ini").string(), TSettings{});
  SaveSettingsFile((out / "ini" / "odd.ini").string(), odd);
  // Text that SaveSettingsFile never makes: CRLF ends, a comment, a key in another section, a
  // padded lower-case key, hexadecimal values, a quoted value and a negative Height.
  WriteText(out / "ini" / "hand.ini",
            "; hand-edited\r\n[other]\r\nEyeType=7\r\n[CONF]\r\n  eyetype = 0x0B \r\nPriority=9\r\n"
            "DoGray=yes\r\nAccuratelly=0X3\r\nFromFile='a b'\r\n[Window]\r\nWidth=400\r\nHeight=-1\r\n");
}

void CommandLines(const fs::path& out) {
  const std::vector<std::vector<std::string>> lines = {
      {"in.bmp", "out.jpg"},
      {"--eye", "heart_inv", "--color", "--level=0", "in.jpg", "out.bmp"},
      {"--codec", "ffv1", "--quality", "10000", "--keyint", "15", "--bitrate=900", "in.avi", "out.avi"},
      {"--threads", "3", "--no-cross", "--masks", "/m", "--quiet", "--", "--in", "out"},
      {"--help"},
      {"--list-codecs", "--version"}};
  int i = 0;
  for (const auto& args : lines) {
    std::string bytes;
    // A NUL ends each argument, as the command-line fuzzer splits its input; that fuzzer supplies
    // the program name itself.
    for (const std::string& a : args) {
      bytes += a;
      bytes.push_back('\0');
    }
    WriteText(out / "cli" / std::to_string(i++), bytes);
  }
}

void Videos(const fs::path& out) {
  const fs::path v = out / "video";
  WriteTestVideo((v / "ffv1.avi").string(), {TTestStream{.width = 16, .height = 12, .frames = 3}});
  WriteTestVideo(
      (v / "pal8.nut").string(),
      {TTestStream{
          .codec = "rawvideo", .pixelFormat = AV_PIX_FMT_PAL8, .width = 8, .height = 6, .frames = 2}});
  // The first stream is made with .audio set, so the video stream to be found is not stream 0.
  WriteTestVideo(
      (v / "mpeg4.mkv").string(),
      {TTestStream{.audio = true, .frames = 2},
       TTestStream{.codec = "mpeg4", .pixelFormat = AV_PIX_FMT_YUV420P, .width = 32, .height = 24}});
  WriteTestVideo(
      (v / "mpeg4.mp4").string(),
      {TTestStream{.codec = "mpeg4", .pixelFormat = AV_PIX_FMT_YUV420P, .width = 16, .height = 16}});
  WriteTestVideo(
      (v / "mjpeg.avi").string(),
      {TTestStream{
          .codec = "mjpeg", .pixelFormat = AV_PIX_FMT_YUVJ420P, .width = 16, .height = 16, .frames = 2}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvalo_fuzz_seeds OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  try {
    // The folders come first because every writer below opens files inside them.
    for (const char* sub : {"bmp", "jpeg", "ini", "cli", "video"}) fs::create_directories(out / sub);
    Pictures(out);
    Settings(out);
    CommandLines(out);
    Videos(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvalo_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
